// A second peakWave~ whose every sample is 0.25: the class under the same name and entry
// points, for loading beside the real module.
#include "peakWave~.hpp"
#include "oscframe.hpp"

static t_class *peakWave_class;

namespace {
struct quarter_shape : wavetrove::peakWave_shape {
    static t_sample output(const lanes &, int, double) { return 0.25f; }
};
}  // namespace

WAVETROVE_EXPORT void *peakWave_new(t_symbol *s, int argc, t_atom *) {
    return wavetrove::construct<quarter_shape>(peakWave_class, s, argc);
}

WAVETROVE_EXPORT t_int *peakWave_perform(t_int *w) { return wavetrove::perform<quarter_shape>(w); }

WAVETROVE_EXPORT void peakWave_dsp(t_peakWave *x, t_signal **sp) { wavetrove::dsp<quarter_shape>(x, sp); }

WAVETROVE_EXPORT void peakWave_ft1(t_peakWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void peakWave_tilde_setup(void) {
    wavetrove::register_class<quarter_shape>(
        peakWave_class, "peakWave~", peakWave_new, peakWave_dsp, peakWave_ft1, peakWave_perform,
        "peakWave~: Crestbow\n external by Tamsovik");
}
