// The oscillator frame's protocol with the host: class registration, construction, the
// "dsp" method with its sample-rate tracking and the phase message. A class supplies
// its record and its shape (frame/shape.hpp), declared in the class's header
// (t_peakWave and peakWave_shape in peakWave~.hpp), and its five entry points, which
// call the templates below.
//
// The frame's parts, under frame/, one concern a header; each includes only what it
// uses, and none calls up the layers:
//   phase.hpp           the cycle fraction, the modulated phase and the wrap
//   shape.hpp           what a class plugs in, and the compile-time checks of it
//   shape_helpers.hpp   pow where it is needed, the output sample from a double
//   line_cosine.hpp     the line and half-cosine mix of strayWave~ and morphWave~
//   fp_mode.hpp         the IEEE mode of every perform call
//   chunk.hpp           the chunk's length
//   chunk_needs.hpp     what a chunk's lanes need: cos? pow?
//   verified_math.hpp   cos and pow in vectors, with enclosures of the library's results
//   half_angle_sine.hpp peakWave~'s base and its square root enclosed from sin(a/2)
//   library_calls.hpp   a chunk's outputs by the library's calls, and the decision from
//                       enclosures that every evaluation shares
//   vector_evaluation.hpp  a chunk's outputs from cos and pow in verified vectors
//   chunk_evaluation.hpp  the platform's choice of the two
//   libc_floor.hpp      cos and pow bound to the oldest C library that has them
//   perform_loop.hpp    the perform routine: the phase chain, the shape, the outputs
//   dispatch.hpp        the perform routine chosen for the processor
//   channel.hpp         a channel started, its rate followed, its routine scheduled
//   multichannel.hpp    the host's multichannel signals
//   instance.hpp        what a class keeps per Pd instance
#pragma once

#include <m_pd.h>

#include <array>
#include <cstddef>

#include "frame/channel.hpp"
#include "frame/dispatch.hpp"
#include "frame/instance.hpp"
#include "frame/multichannel.hpp"
#include "frame/phase.hpp"
#include "frame/shape.hpp"

static_assert(sizeof(t_float) == 4, "wavetrove needs a host with 32-bit t_float");
static_assert(sizeof(t_sample) == 4, "wavetrove needs a host with 32-bit t_sample");
static_assert(sizeof(t_int) == sizeof(void *), "t_int must hold a pointer");

#ifdef _WIN32
#define WAVETROVE_EXPORT extern "C" __declspec(dllexport)
#else
#define WAVETROVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace wavetrove {

// The perform routine each class schedules, chosen for the processor at its setup and
// only read after: the same for every Pd instance of the process.
template <class Shape>
inline t_perfroutine scheduled_perform = nullptr;

// Pd sets a module up again when it is loaded by another name ([strayWave~] in a help,
// [wavetrove/strayWave~] in a patch), maybe from a second copy of the file: the class is
// then registered already, in the host. Registering it again would replace it; instead the
// new name is made to create the existing class. The host adds the name it is loading by
// to a class whose name ends that name, and "/strayWave~" ends every longer one.
inline bool alias_if_registered(const char *name) {
    const auto existing = reinterpret_cast<t_newmethod>(as_method(zgetfn(&pd_objectmaker, gensym(name))));
    if (!existing) return false;
    // By hand, and no array initialized whole: the module calls none of the C library's
    // string functions, memset included.
    char alias[64];
    std::size_t n = 0;
    alias[n++] = '/';
    for (const char *c = name; *c && n + 1 < sizeof alias; ++c) alias[n++] = *c;
    alias[n] = '\0';
    class_new(gensym(alias), existing, nullptr, sizeof(t_object), CLASS_NOINLET, A_GIMME, A_NULL);
    return true;
}

// Sets c once per process, whichever name the module is loaded by first.
template <class Shape>
void register_class(t_class *&c, const char *name, void *(*create)(t_symbol *, int, t_atom *),
                    void (*dsp_method)(typename Shape::record *, t_signal **),
                    void (*phase_method)(typename Shape::record *, t_float), t_perfroutine perform,
                    const char *banner) {
    if (alias_if_registered(name)) return;
    using record = typename Shape::record;
    static_assert(check_shape<Shape>());
    constexpr int multichannel_flag = 0x10;  // CLASS_MULTICHANNEL of Pd 0.54 and later
    register_instance_record<Shape>();
    set_multiout = multichannel_host();
    scheduled_perform<Shape> = perform_for_this_processor<Shape>(perform);
    // Without multichannel signals, registered exactly as by hosts before them.
    c = set_multiout
            ? class_new(gensym(name), reinterpret_cast<t_newmethod>(as_method(create)),
                        as_method(release<Shape>), sizeof(multichannel_object<record>), multichannel_flag,
                        A_GIMME, A_NULL)
            : class_new(gensym(name), reinterpret_cast<t_newmethod>(as_method(create)), nullptr, sizeof(record), 0,
                        A_GIMME, A_NULL);
    class_domainsignalin(c, static_cast<int>(offsetof(record, x_f)));
    class_addmethod(c, as_method(dsp_method), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(c, as_method(phase_method), gensym("ft1"), A_FLOAT, A_NULL);
    Shape::add_methods(c);
    post("%s", banner);
}

// Creation arguments set nothing: the first object of the class typed with any says so,
// once a session (a Pd instance), and what to send instead; the class's hint finishes
// the line. The predefined symbols come from gensym: hosts of several instances have them
// per instance, with no s_signal or s_float to import.
template <class Shape>
void *construct(t_class *c, const t_symbol *typed_as, int argc) {
    if (argc > 0) {
        instance_record &instance = this_instance<Shape>();
        if (!instance.arguments_hinted) {
            instance.arguments_hinted = true;
            post("%s: creation arguments ignored; send each inlet a float or connect a signal instead, e.g. a float "
                 "440 or [sig~ 440] into the left inlet %s",
                 typed_as->s_name, Shape::hint);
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
        multichannel_dsp<Shape>(x, sp, scheduled_perform<Shape>);
        return;
    }
    if (!follow_rate(x, sp[0]->s_sr)) return;
    std::array<t_sample *, inlets> in;
    for (std::size_t i = 0; i < inlets; ++i) in[i] = sp[i]->s_vec;
    schedule(x, in, sp[inlets]->s_vec, sp[0]->s_n, scheduled_perform<Shape>);
}

// Every channel jumps to the same phase.
template <class Record>
void set_phase(Record *x, t_float f) {
    constexpr float scale_input = units_per_cycle;
    x->x_phase = f * scale_input;
    for_each_extra_channel(x, [x](Record &channel, int) { channel.x_phase = x->x_phase; });
}

}  // namespace wavetrove
