// What a class plugs into the frame: its shape. A shape is a struct deriving from
// shape_base<Record> that names its signal inlets (frequency first, then `inlet_count`),
// ends the creation-argument hint with what to send for the object to sound (`hint`),
// holds its per-chunk values in `lanes` (an array of `chunk` entries per value, with at
// least `angle` and `exponent` for cos and pow; each angle a float's value, for which
// alone the vector path's cos kernel is proven), and computes in stages:
//   sequential(state, lanes, i)             sample by sample, with the phase chain:
//   cycles_subtracted(state, lanes, i, k)   the class's own running state, the second
//                                            after a sample whose wrap took off k cycles
//   run_without_wrap(state, lanes, i, n)    what n calls of sequential from lane i on
//                                            would do, where none of the n samples wraps
//                                            (the phase in closed form): shape_base's
//                                            does nothing, as its sequential does; a shape
//                                            with state of its own writes its own
//   shape(lanes, phases, inputs, twopi)     every lane of the chunk at once, no state:
//                                            the cos angle, the exponent and the rest
//   base(lanes, i, cos(angle))  -> double   the first argument of pow
//   output(lanes, i, pow(base, exponent)) -> t_sample
//   cosine_weight(lanes, i)     -> float    optional: what base weighs the cosine by,
//                                            where a +0 leaves base the same for every
//                                            cosine in [-1, 1] (line_cosine.hpp)
//   enclose_base<fused>(lanes, i)            optional: enclosures of the base and its
//                                            square root without cos (chunk_needs.hpp),
//   output_of_rounded(lanes, i, float)       with output() of any raised value of at
//                                            least 2^-126 from its rounding to float
// base and output must be monotone in their double argument for a lane's fixed values:
// the vector path runs them on both ends of an enclosure. check_shape states what C++
// can check of this at compile time. Relies on the host's header and the chunk.
#pragma once

#include <m_pd.h>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "chunk.hpp"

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
    template <class Lanes>
    static void run_without_wrap(state &, Lanes &, int, int) {}
};

// Whether the shape's run_without_wrap takes its own state: shape_base's takes only its
// own empty one.
template <class Shape, class = void>
struct runs_without_wrap : std::false_type {};
template <class Shape>
struct runs_without_wrap<Shape, std::void_t<decltype(Shape::run_without_wrap(std::declval<typename Shape::state &>(),
                                                                              std::declval<typename Shape::lanes &>(),
                                                                              0, 0))>> : std::true_type {};

// The host keeps every method as a pointer to a function of no arguments.
template <class Function>
t_method as_method(Function *f) {
    return reinterpret_cast<t_method>(f);
}

// A chunk's input vectors, one per signal inlet.
template <class Shape>
using chunk_inputs = std::array<const t_sample *, Shape::inlet_count>;

// The record as the host and the frame use it, and the hooks the perform loop calls.
template <class Shape>
constexpr bool check_shape() {
    using record = typename Shape::record;
    using lanes = typename Shape::lanes;
    static_assert(std::is_base_of_v<shape_base<record>, Shape>, "a shape derives from shape_base<its record>");
    static_assert(std::is_standard_layout_v<record>, "the host sees the record as a C struct");
    static_assert(offsetof(record, obj) == 0, "the host header comes first");
    static_assert(offsetof(record, x_f) < offsetof(record, x_phase) &&
                      offsetof(record, x_phase) < offsetof(record, x_sifactor) &&
                      offsetof(record, x_sifactor) < offsetof(record, x_twopi) &&
                      offsetof(record, x_twopi) < offsetof(record, x_sr),
                  "the frame's fields in their order: x_f, x_phase, the class's own, x_sifactor, x_twopi, x_sr");
    static_assert(std::is_same_v<decltype(record::x_f), t_float> && std::is_same_v<decltype(record::x_phase), float> &&
                      std::is_same_v<decltype(record::x_sifactor), float> &&
                      std::is_same_v<decltype(record::x_twopi), float> && std::is_same_v<decltype(record::x_sr), float>,
                  "the frame's fields are single precision");
    // The host moves a multichannel object's further records with resizebytes.
    static_assert(std::is_trivially_copyable_v<record>, "records are copied as bytes");
    static_assert(Shape::inlet_count >= 1, "the frequency inlet comes first");
    static_assert(std::is_convertible_v<decltype(Shape::hint), const char *>,
                  "hint ends the line that says what to send instead of creation arguments");
    static_assert(std::is_same_v<decltype(lanes::angle), double[chunk]> &&
                      std::is_same_v<decltype(lanes::exponent), double[chunk]>,
                  "lanes hold a chunk's cos angles and pow exponents as doubles");
    using state = typename Shape::state;
    static_assert(std::is_same_v<decltype(Shape::load(std::declval<const record &>())), state> &&
                      std::is_same_v<decltype(Shape::store(std::declval<record &>(), std::declval<const state &>())), void>,
                  "load and store carry the class's state between blocks");
    static_assert(runs_without_wrap<Shape>::value,
                  "a shape with state of its own has run_without_wrap(state, lanes, i, n), the same as n sequential calls");
    static_assert(std::is_same_v<decltype(Shape::shape(std::declval<lanes &>(), std::declval<const float *>(),
                                                       std::declval<const chunk_inputs<Shape> &>(), 0.0f)),
                                 void>,
                  "shape(lanes, phases, inputs, twopi) fills the lanes");
    static_assert(std::is_same_v<decltype(Shape::base(std::declval<const lanes &>(), 0, 0.0)), double>,
                  "base(lanes, i, cosine) is pow's base, a double");
    static_assert(std::is_same_v<decltype(Shape::output(std::declval<const lanes &>(), 0, 0.0)), t_sample>,
                  "output(lanes, i, raised) is the sample");
    return true;
}

}  // namespace wavetrove
