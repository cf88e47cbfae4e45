// The oscillator frame that every wavetrove class plugs into: class registration,
// construction, the "dsp" method with its sample-rate tracking, the phase message,
// and the perform loop with the phase accumulator and its wrap.
//
// A class supplies a record (obj, x_f, x_phase, its own fields, x_sifactor, x_twopi,
// x_sr), declared in a header of the class's name (t_peakWave in peakWave~.hpp) so that
// the tests compile against the very same struct, and a shape: a struct deriving from
// shape_base that names its signal inlets (frequency first), holds its per-chunk values
// in `lanes` (one array of `chunk` entries per value, with at least `angle` and
// `exponent`), and computes in stages:
//   sequential(state, lanes, i)             sample by sample, with the phase chain:
//   cycles_subtracted(state, lanes, i, k)   the class's own running state, the second
//                                            after a sample whose wrap took off k cycles
//   shape(lanes, phases, inputs, twopi)     every lane of the chunk at once, no state:
//                                            the cos angle, the exponent and the rest
//   base(lanes, i, cos(angle))  -> double   the first argument of pow
//   output(lanes, i, pow(base, exponent)) -> t_sample
//   cosine_weight(lanes, i)     -> float    optional: what base weighs the cosine by,
//                                            where a +0 leaves base the same for every
//                                            cosine in [-1, 1]
// The perform loop runs each stage over a chunk of samples before the next, so that the
// independent cos and pow calls of a chunk overlap in the CPU. Every lane loop has the
// chunk's fixed length and no branch, so that the compiler can vectorize it; every
// sample is computed exactly as it would be one at a time.
// On x86-64 and 64-bit ARM the last three stages first run on enclosures of cos and
// pow computed in vectors (verified_vectors): base and output must be monotone in their
// double argument for a lane's fixed values, so that both ends of an enclosure bound
// every value between them.
//
// In a host of multichannel signals (Pd 0.54 and later) each further channel is a record
// of its own, run by the same perform routine; a shape starts one with init_channel.
//
// The frame's parts, each in a header of its own under frame/ and all included here:
// phase.hpp (the cycle fraction and the wrap), shape_helpers.hpp (what a shape computes
// with), fp_mode.hpp (the IEEE mode of every perform call), chunk.hpp (the chunk's length),
// lane_tests.hpp (what a chunk's lanes need: cos? pow?), chunk_evaluation.hpp (cos and
// pow, by the library or in verified vectors), dispatch.hpp (the perform routine chosen
// for the processor), channel.hpp (a channel started, its rate followed, its routine
// scheduled), multichannel.hpp (the host's multichannel signals) and instance.hpp (what
// the module keeps per Pd instance).
#pragma once

#include <m_pd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "frame/channel.hpp"
#include "frame/chunk.hpp"
#include "frame/chunk_evaluation.hpp"
#include "frame/dispatch.hpp"
#include "frame/fp_mode.hpp"
#include "frame/instance.hpp"
#include "frame/lane_tests.hpp"
#include "frame/libc_floor.hpp"
#include "frame/multichannel.hpp"
#include "frame/phase.hpp"
#include "frame/shape_helpers.hpp"

static_assert(sizeof(t_float) == 4, "wavetrove needs a host with 32-bit t_float");
static_assert(sizeof(t_sample) == 4, "wavetrove needs a host with 32-bit t_sample");
static_assert(sizeof(t_int) == sizeof(void *), "t_int must hold a pointer");

#ifdef _WIN32
#define WAVETROVE_EXPORT extern "C" __declspec(dllexport)
#else
#define WAVETROVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace wavetrove {

// What a shape without state of its own inherits.
template <class Record>
struct shape_base {
    using record = Record;
    struct state {};
    static void add_methods(t_class *) {}
    static void init(Record &) {}
    // A channel beyond the first, started beside the object's own (channel 0): the
    // class's own fields of the record, which the frame does not know.
    static void init_channel(Record &, const Record &, int) {}
    static state load(const Record &) { return {}; }
    static void store(Record &, const state &) {}
    template <class Lanes>
    static void sequential(state &, Lanes &, int) {}
    template <class Lanes>
    static void cycles_subtracted(state &, Lanes &, int, int) {}
};

// The host keeps every method as a pointer to a function of no arguments.
template <class Function>
t_method as_method(Function *f) {
    return reinterpret_cast<t_method>(f);
}

template <class Shape>
t_class *register_class(const char *name, void *(*create)(t_symbol *, int, t_atom *),
                        void (*dsp_method)(typename Shape::record *, t_signal **),
                        void (*phase_method)(typename Shape::record *, t_float), t_perfroutine perform,
                        const char *banner) {
    using record = typename Shape::record;
    static_assert(std::is_standard_layout_v<record>, "the host sees the record as a C struct");
    static_assert(offsetof(record, obj) == 0, "the host header comes first");
    constexpr int multichannel_flag = 0x10;  // CLASS_MULTICHANNEL of Pd 0.54 and later
    register_instance_record();
    set_multiout = multichannel_host();
    scheduled_perform = perform_for_this_processor<Shape>(perform);
    // Without multichannel signals, registered exactly as by hosts before them.
    t_class *c = set_multiout
                     ? class_new(gensym(name), reinterpret_cast<t_newmethod>(as_method(create)),
                                 as_method(release<Shape>), sizeof(multichannel_object<record>),
                                 multichannel_flag, A_GIMME, A_NULL)
                     : class_new(gensym(name), reinterpret_cast<t_newmethod>(as_method(create)), nullptr,
                                 sizeof(record), 0, A_GIMME, A_NULL);
    class_domainsignalin(c, static_cast<int>(offsetof(record, x_f)));
    class_addmethod(c, as_method(dsp_method), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(c, as_method(phase_method), gensym("ft1"), A_FLOAT, A_NULL);
    Shape::add_methods(c);
    post("%s", banner);
    return c;
}

// Creation arguments set nothing: the first object of the class typed with any says so,
// once a session (a Pd instance). The predefined symbols come from gensym: hosts of
// several instances have them per instance, with no s_signal or s_float to import.
template <class Shape>
void *construct(t_class *c, const t_symbol *typed_as, int argc) {
    if (argc > 0) {
        instance_record &instance = this_instance();
        if (!instance.arguments_hinted) {
            instance.arguments_hinted = true;
            post("%s: creation arguments ignored; send each inlet a float or connect a signal instead, e.g. a float "
                 "440 or [sig~ 440] into the left inlet for 440 Hz",
                 typed_as->s_name);
        }
    }
    auto *x = reinterpret_cast<typename Shape::record *>(pd_new(c));
    t_symbol *signal = gensym("signal");
    for (int inlet = 1; inlet < Shape::inlet_count; ++inlet) inlet_new(&x->obj, &x->obj.ob_pd, signal, signal);
    inlet_new(&x->obj, &x->obj.ob_pd, gensym("float"), gensym("ft1"));
    outlet_new(&x->obj, signal);
    start<Shape>(*x, sys_getsr());
    Shape::init(*x);
    return x;
}

template <class Shape>
void dsp(typename Shape::record *x, t_signal **sp) {
    constexpr std::size_t inlets = Shape::inlet_count;
    if (set_multiout) {
        multichannel_dsp<Shape>(x, sp);
        return;
    }
    if (!follow_rate(x, sp[0]->s_sr)) return;
    std::array<t_sample *, inlets> in;
    for (std::size_t i = 0; i < inlets; ++i) in[i] = sp[i]->s_vec;
    schedule(x, in, sp[inlets]->s_vec, sp[0]->s_n, scheduled_perform);
}

// Every channel jumps to the same phase.
template <class Record>
void set_phase(Record *x, t_float f) {
    constexpr float scale_input = units_per_cycle;
    x->x_phase = f * scale_input;
    for_each_extra_channel(x, [x](Record &channel, int) { channel.x_phase = x->x_phase; });
}

template <class Shape>
using chunk_inputs = std::array<const t_sample *, Shape::inlet_count>;

// Per chunk: first the sequential part, sample by sample (the phase, its wrap and the
// class's own state); then the class computes every sample's cos argument and its
// other values from those, lane by lane, in loops of a fixed length that the compiler
// can vectorize; then the outputs, by the chunk evaluation.
template <class Shape, class Evaluation = chunk_evaluation>
t_int *perform(t_int *w) {
    using record = typename Shape::record;
    using lanes = typename Shape::lanes;
    constexpr int inlets = Shape::inlet_count;
    const ieee_arithmetic mode;
    auto *x = reinterpret_cast<record *>(w[1]);
    const t_sample *in[inlets];
    for (int inlet = 0; inlet < inlets; ++inlet) in[inlet] = reinterpret_cast<const t_sample *>(w[2 + inlet]);
    t_sample *out = reinterpret_cast<t_sample *>(w[2 + inlets]);
    const t_int n = w[3 + inlets];

    float phase = x->x_phase;
    const float si_factor = x->x_sifactor;
    const float twopi = x->x_twopi;
    typename Shape::state state = Shape::load(*x);

    for (t_int start = 0; start < n; start += chunk) {
        const int count = static_cast<int>(std::min<t_int>(chunk, n - start));
        // A chunk shorter than the others is padded, so that every lane loop runs its full length.
        t_sample padded[inlets][chunk];
        chunk_inputs<Shape> src;
        for (std::size_t inlet = 0; inlet < src.size(); ++inlet) {
            if (count == chunk) {
                src[inlet] = in[inlet] + start;
            } else {
                for (int i = 0; i < chunk; ++i) padded[inlet][i] = i < count ? in[inlet][start + i] : 0.0f;
                src[inlet] = padded[inlet];
            }
        }
        lanes l;
        float phases[chunk];
        // Every input of the chunk is read before any output of it is written: the
        // host may hand an inlet and the outlet the same buffer.
        // != rather than <: one instruction less a sample in the chain on AArch64.
        for (int i = 0; i != count; ++i) {
            phases[i] = phase;
            Shape::sequential(state, l, i);
            const float si = src[0][i] * si_factor;
            phase = phase + si;
            if (const int cycles = wrap(phase)) Shape::cycles_subtracted(state, l, i, cycles);
        }
        typename Shape::state padding = state;  // any state will do
        for (int i = count; i < chunk; ++i) {
            phases[i] = phase;
            Shape::sequential(padding, l, i);
        }
        Shape::shape(l, phases, src, twopi);
        Evaluation::template outputs<Shape>(l, count, out + start);
    }

    x->x_phase = phase;
    Shape::store(*x, state);
    return w + inlets + 4;
}

}  // namespace wavetrove
