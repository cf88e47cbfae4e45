// What a chunk's computed lanes need, asked by the chunk evaluations before they choose their way:
// whether cos can be left out (cosine_ignored) and whether any lane takes pow
// (takes_pow), whether the shape encloses its own base (encloses_base), and the loop
// that runs over those lanes. Relies on the shape's lanes (angle, exponent),
// cosine_weight and enclose_base.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "chunk.hpp"

namespace wavetrove {

// Calls f(i) for every computed lane of a chunk: in a full chunk (most are) by a loop of
// the chunk's fixed length, which vectorizes with no remainder to take care of.
template <class Function>
[[gnu::always_inline]] inline void for_each_computed_lane(int count, Function &&f) {
    if (count == chunk) {
        for (int i = 0; i < chunk; ++i) f(i);
    } else {
        for (int i = 0; i < count; ++i) f(i);
    }
}

// Whether the shape weighs its cosine (has cosine_weight): only a shape that does can
// leave cos out. For any other the way is not compiled at all: its bases from a constant
// cosine could be constant, a fill that becomes a call to bzero on Darwin.
template <class Shape, class = void>
struct weighs_cosine : std::false_type {};
template <class Shape>
struct weighs_cosine<Shape, std::void_t<decltype(Shape::cosine_weight(std::declval<const typename Shape::lanes &>(), 0))>>
    : std::true_type {};

// Whether the shape encloses its base, and the base's square root, itself
// (enclose_base<fused>(lanes, i), a verified::half_angle_enclosure): then the vector
// path takes those in place of the cos enclosure and base().
template <class Shape, class = void>
struct encloses_base : std::false_type {};
template <class Shape>
struct encloses_base<Shape, std::void_t<decltype(Shape::template enclose_base<false>(
                                std::declval<const typename Shape::lanes &>(), 0))>> : std::true_type {};

// Whether every computed lane of the chunk weighs its cosine by +0 (the shape's
// cosine_weight says why that leaves its base the same for every cosine in [-1, 1]) and
// has a finite angle, whose cos lies in [-1, 1]: then the chunk's bases are exact
// without cos. An infinite or NaN angle has a NaN cos, which base() carries on.
template <class Shape>
[[gnu::always_inline]] inline bool cosine_ignored(const typename Shape::lanes &l, int count) {
    if constexpr (!weighs_cosine<Shape>::value) {
        return false;
    } else {
        // Most chunks weigh their cosine, and the first lane tells: without vector units
        // (32-bit ARM) the loops over the chunk would cost every such chunk.
        const float first_weight = Shape::cosine_weight(l, 0);
        std::uint32_t first_weight_bits;
        std::memcpy(&first_weight_bits, &first_weight, sizeof first_weight_bits);
        if (first_weight_bits != 0u) return false;
        // Two loops of one width each, so that both vectorize.
        std::uint32_t weighed = 0;
        for_each_computed_lane(count, [&](int i) {
            const float weight = Shape::cosine_weight(l, i);
            std::uint32_t weight_bits;
            std::memcpy(&weight_bits, &weight, sizeof weight_bits);
            weighed |= weight_bits;
        });
        // An angle times 0 is a zero for a finite angle and NaN for the others: ORed, the
        // bits of the products have no more than the sign set for a chunk of finite
        // angles alone. In integers: a comparison of doubles reduced to an integer does
        // not vectorize for SSE2.
        std::uint64_t beyond = 0;
        for_each_computed_lane(count, [&](int i) {
            const double zero_if_finite = l.angle[i] * 0.0;
            std::uint64_t bits;
            std::memcpy(&bits, &zero_if_finite, sizeof bits);
            beyond |= bits;
        });
        return (weighed | (beyond << 1)) == 0;
    }
}

// The cosine base() is given where cosine_ignored holds: any in [-1, 1] will do.
constexpr double ignored_cosine = 1.0;

// Whether a computed lane of the chunk has a power other than 0 and 1, which raise()
// takes to pow. p * (p - 1) is a zero for those two alone (p comes from a float, so the
// product cannot underflow to zero): ORed, the products' bits have more than the sign set
// where some lane takes pow. ORing bits vectorizes where a comparison of doubles reduced
// to an integer would not (SSE2).
template <class Lanes>
[[gnu::always_inline]] inline bool takes_pow(const Lanes &l, int count) {
    // A chunk that takes pow mostly does so from its first lane on: no loop for it.
    if (l.exponent[0] != 0.0 && l.exponent[0] != 1.0) return true;
    std::uint64_t taken = 0;
    for_each_computed_lane(count, [&](int i) {
        const double p = l.exponent[i];
        const double zero_for_none = p * (p - 1.0);
        std::uint64_t bits;
        std::memcpy(&bits, &zero_for_none, sizeof bits);
        taken |= bits;
    });
    return (taken << 1) != 0;
}

}  // namespace wavetrove
