// peakWave~: a raised-cosine bump per half-cycle, raised to a signal-rate power,
// negative over the first half of the cycle and positive over the second. Per sample,
// with u the modulated phase brought into the cycle:
//   sign  = u > 0.5 ? +1 : -1
//   angle = frac(2u) * 2pi                  (single precision, widened)
//   out   = sign * pow(0.5 - 0.5 cos(angle), power)   (double, rounded once)
// The record as the host lays it out, and the shape the frame runs; the tests include
// both.
#pragma once

#include <m_pd.h>

#include "frame/half_angle_sine.hpp"
#include "frame/phase.hpp"
#include "frame/shape.hpp"
#include "frame/shape_helpers.hpp"

typedef struct _peakWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_sifactor;  // sample increment: phase units per sample for 1 Hz
    float x_twopi;
    float x_sr;
} t_peakWave;

namespace wavetrove {

struct peakWave_shape : shape_base<t_peakWave> {
    enum inlet { frequency, phase_mod, power, inlet_count };
    static constexpr const char *hint =
        "for a 440 Hz square wave (then 0.5 into the power, the 3rd inlet, for an inverted sine)";

    struct lanes {
        double angle[chunk];
        double exponent[chunk];
        float sign[chunk];
    };

    static void shape(lanes &l, const float *phase, const chunk_inputs<peakWave_shape> &in, float twopi) {
        for (int i = 0; i < chunk; ++i) {
            const float phase_wrap = modulated_phase(phase[i], in[phase_mod][i]);
            l.sign[i] = phase_wrap > 0.5f ? 1.0f : -1.0f;
            // "double" as in twice: two bumps to the cycle.
            const float phase_double = phase_wrap + phase_wrap;
            const float wrap_double = cycle_fraction(phase_double);
            l.angle[i] = static_cast<double>(wrap_double * twopi);
            l.exponent[i] = static_cast<double>(in[power][i]);
        }
    }

    static double base(const lanes &, int, double cosine) { return 0.5 - 0.5 * cosine; }

    // The base is sin^2(angle/2) and its square root |sin(angle/2)|, whose enclosures the
    // half-angle sine gives without a cos (the angle is a float in [0, 2pi_f] or NaN).
    template <bool fused>
    static verified::half_angle_enclosure enclose_base(const lanes &l, int i) {
        return verified::enclose_half_angle<fused>(l.angle[i]);
    }

    static t_sample output(const lanes &l, int i, double raised) {
        return to_sample(raised * static_cast<double>(l.sign[i]));
    }

    // output() of any raised value of at least 2^-126 that rounds to `rounded`: the sign
    // taken after the rounding is the same, exact.
    static t_sample output_of_rounded(const lanes &l, int i, float rounded) { return rounded * l.sign[i]; }
};

}  // namespace wavetrove
