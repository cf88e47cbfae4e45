// strayWave~'s entry points and its "seed" method; its glide is strayWave_shape
// (strayWave~.hpp).
#include "strayWave~.hpp"
#include "oscframe.hpp"

#include <cstring>

// Set at setup and only read after; a Pd class serves every instance of the process.
static t_class *strayWave_class;

using wavetrove::strayWave_shape;

// "seed N": the generator restarts from a state derived from N's bits (either zero as +0),
// the same on every platform, so that a patch can fix its sequence; so do those of the
// further channels, from that state. Nothing else changes.
void strayWave_seed(t_strayWave *x, t_float seed) {
    const float value = seed + 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    x->x_seed = wavetrove::mixed(bits);
    x->x_randval = x->x_seed;
    wavetrove::for_each_extra_channel(
        x, [x](t_strayWave &channel, int c) { channel.x_randval = channel.x_seed = wavetrove::channel_seed(x->x_seed, c); });
}

WAVETROVE_EXPORT void *strayWave_new(t_symbol *s, int argc, t_atom *) {
    return wavetrove::construct<strayWave_shape>(strayWave_class, s, argc);
}

WAVETROVE_EXPORT t_int *strayWave_perform(t_int *w) { return wavetrove::perform<strayWave_shape>(w); }

WAVETROVE_EXPORT void strayWave_dsp(t_strayWave *x, t_signal **sp) {
    wavetrove::dsp<strayWave_shape>(x, sp);
}

WAVETROVE_EXPORT void strayWave_ft1(t_strayWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void strayWave_tilde_setup(void) {
    wavetrove::register_class<strayWave_shape>(
        strayWave_class, "strayWave~", strayWave_new, strayWave_dsp, strayWave_ft1, strayWave_perform,
        "strayWave~: Wanderline (not white noise)\n external by Tamsovik");
}
