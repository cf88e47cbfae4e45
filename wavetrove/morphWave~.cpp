// morphWave~'s entry points; its wave is morphWave_shape (morphWave~.hpp).
#include "morphWave~.hpp"
#include "oscframe.hpp"

// Set at setup and only read after; a Pd class serves every instance of the process.
static t_class *morphWave_class;

using wavetrove::morphWave_shape;

WAVETROVE_EXPORT void *morphWave_new(t_symbol *s, int argc, t_atom *) {
    return wavetrove::construct<morphWave_shape>(morphWave_class, s, argc);
}

WAVETROVE_EXPORT t_int *morphWave_perform(t_int *w) { return wavetrove::perform<morphWave_shape>(w); }

WAVETROVE_EXPORT void morphWave_dsp(t_morphWave *x, t_signal **sp) { wavetrove::dsp<morphWave_shape>(x, sp); }

WAVETROVE_EXPORT void morphWave_ft1(t_morphWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void morphWave_tilde_setup(void) {
    wavetrove::register_class<morphWave_shape>(
        morphWave_class, "morphWave~", morphWave_new, morphWave_dsp, morphWave_ft1, morphWave_perform,
        "morphWave~: Tiderun\n external by Tamsovik");
}
