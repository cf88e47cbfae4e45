// morphWave~: each cycle rises from -1 to +1 up to a movable breakpoint b and falls back
// to -1; each segment crossfades a straight line with a half-cosine and is bent by its
// own power. Per sample, with u the modulated phase brought into the cycle and m the
// xfade (both segments computed, the sample's own selected):
//   rising (u < b):  tri = u / b,                 cos_phase = tri * 0.5 + 0.5, power = rise_power
//   falling:         tri = (1 - b - (u - b)) / (1 - b), cos_phase = (u - b) / (1 - b) * 0.5,
//                                                                              power = fall_power
//   base = tri * m + (cos(cos_phase * 2pi) * 0.5 + 0.5) * (1 - m)   (the mix in double)
//   out  = pow(base, power) * 2 - 1                                  (double, rounded once)
// The record as the host lays it out, and the shape the frame runs; the tests include
// both.
#pragma once

#include <m_pd.h>

#include "frame/line_cosine.hpp"
#include "frame/phase.hpp"
#include "frame/shape.hpp"
#include "frame/shape_helpers.hpp"

typedef struct _morphWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_sifactor;  // sample increment: phase units per sample for 1 Hz
    float x_twopi;
    float x_sr;
} t_morphWave;

namespace wavetrove {

struct morphWave_shape : shape_base<t_morphWave>, line_cosine_base {
    enum inlet { frequency, phase_mod, xfade, breakpoint, rise_power, fall_power, inlet_count };
    // Both powers start at 0, which holds +1: the hint names them.
    static constexpr const char *hint =
        "and 1 into both powers (the 5th and 6th inlets) for a 440 Hz falling saw; with 1 into xfade (3rd) and 0.5 "
        "into breakpoint (4th) too, a triangle";

    struct lanes {
        double angle[chunk];
        double exponent[chunk];
        float line_share[chunk];
        float invert_xfade[chunk];
    };

    static void shape(lanes &l, const float *phase, const chunk_inputs<morphWave_shape> &in, float twopi) {
        for (int i = 0; i < chunk; ++i) {
            const float breakpoint_local = in[breakpoint][i];
            const float xfade_local = in[xfade][i];
            // Every input read before anything is chosen: a read after the choice would keep
            // the loop from vectorizing.
            const float rise_power_local = in[rise_power][i];
            const float fall_power_local = in[fall_power][i];
            const float invert_xfade = 1.0f - xfade_local;

            const float modulated = modulated_phase(phase[i], in[phase_mod][i]);
            // A breakpoint of 1 leaves the falling segment no length: the cycle's end is its start.
            const float phase_wrap = modulated == 1.0f && breakpoint_local == 1.0f ? 0.0f : modulated;

            const float rise_tri = phase_wrap / breakpoint_local;
            const float rise_cos = rising_cos_phase(rise_tri);
            const float invert_brk = 1.0f - breakpoint_local;
            const float past_breakpoint = phase_wrap - breakpoint_local;
            const float fall_cos = (past_breakpoint / invert_brk) * 0.5f;
            const float fall_tri = (invert_brk - past_breakpoint) / invert_brk;

            const bool rising = phase_wrap < breakpoint_local;
            const float tri_phase = rising ? rise_tri : fall_tri;
            const float cos_phase = rising ? rise_cos : fall_cos;
            // Both powers summed with the other segment's at 0 are this segment's own: the
            // sum would only turn -0 into +0, and pow raises to either zero alike.
            const float power_add = rising ? rise_power_local : fall_power_local;
            l.angle[i] = static_cast<double>(cos_phase * twopi);
            l.exponent[i] = static_cast<double>(power_add);
            l.line_share[i] = tri_phase * xfade_local;
            l.invert_xfade[i] = invert_xfade;
        }
    }

    // base and cosine_weight: line_cosine_base.

    static t_sample output(const lanes &, int, double raised) { return to_sample(raised * 2.0 - 1.0); }
};

}  // namespace wavetrove
