// peakWave~'s entry points; its wave is peakWave_shape (peakWave~.hpp).
#include "peakWave~.hpp"
#include "oscframe.hpp"

// Set at setup and only read after; a Pd class serves every instance of the process.
static t_class *peakWave_class;

using wavetrove::peakWave_shape;

WAVETROVE_EXPORT void *peakWave_new(t_symbol *s, int argc, t_atom *) {
    return wavetrove::construct<peakWave_shape>(peakWave_class, s, argc);
}

WAVETROVE_EXPORT t_int *peakWave_perform(t_int *w) { return wavetrove::perform<peakWave_shape>(w); }

WAVETROVE_EXPORT void peakWave_dsp(t_peakWave *x, t_signal **sp) { wavetrove::dsp<peakWave_shape>(x, sp); }

WAVETROVE_EXPORT void peakWave_ft1(t_peakWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void peakWave_tilde_setup(void) {
    wavetrove::register_class<peakWave_shape>(
        peakWave_class, "peakWave~", peakWave_new, peakWave_dsp, peakWave_ft1, peakWave_perform,
        "peakWave~: Crestbow\n external by Tamsovik");
}
