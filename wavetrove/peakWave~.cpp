// peakWave~: a raised-cosine bump per half-cycle, raised to a signal-rate power,
// negative over the first half of the cycle and positive over the second.
#include "peakWave~.hpp"
#include "oscframe.hpp"

// Set at setup and only read after; a Pd class serves every instance of the process.
static t_class *peakWave_class;

namespace {

using wavetrove::chunk;

struct bump_wave : wavetrove::shape_base<t_peakWave> {
    enum inlet { frequency, phase_mod, power, inlet_count };

    struct lanes {
        double angle[chunk];
        double exponent[chunk];
        float sign[chunk];
    };

    static void shape(lanes &l, const float *phase, const wavetrove::chunk_inputs<bump_wave> &in, float twopi) {
        for (int i = 0; i < chunk; ++i) {
            const float phase_wrap = wavetrove::modulated_phase(phase[i], in[phase_mod][i]);
            l.sign[i] = phase_wrap > 0.5f ? 1.0f : -1.0f;
            // "double" as in twice: two bumps to the cycle.
            const float phase_double = phase_wrap + phase_wrap;
            const float wrap_double = wavetrove::cycle_fraction(phase_double);
            l.angle[i] = static_cast<double>(wrap_double * twopi);
            l.exponent[i] = static_cast<double>(in[power][i]);
        }
    }

    static double base(const lanes &, int, double cosine) { return 0.5 - 0.5 * cosine; }

    static t_sample output(const lanes &l, int i, double raised) {
        return wavetrove::to_sample(raised * static_cast<double>(l.sign[i]));
    }
};

}  // namespace

WAVETROVE_EXPORT void *peakWave_new(t_symbol *s, int argc, t_atom *) {
    return wavetrove::construct<bump_wave>(peakWave_class, s, argc);
}

WAVETROVE_EXPORT t_int *peakWave_perform(t_int *w) { return wavetrove::perform<bump_wave>(w); }

WAVETROVE_EXPORT void peakWave_dsp(t_peakWave *x, t_signal **sp) {
    wavetrove::dsp<bump_wave>(x, sp);
}

WAVETROVE_EXPORT void peakWave_ft1(t_peakWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void peakWave_tilde_setup(void) {
    peakWave_class = wavetrove::register_class<bump_wave>(
        "peakWave~", peakWave_new, peakWave_dsp, peakWave_ft1, peakWave_perform,
        "peakWave~: Crestbow\n external by Tamsovik");
}
