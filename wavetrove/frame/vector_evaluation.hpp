// A chunk's outputs from cos and pow evaluated in vectors with enclosures of the
// library's results (x86-64 and 64-bit ARM): verified_vectors, and vector_evaluation<true>,
// the same with the shape's own enclosure in fused multiply-adds. Relies on the shape's
// lanes, base, output and its optional hooks, on verified_math.hpp, half_angle_sine.hpp
// and on library_calls.hpp for the lanes left undecided.
#pragma once

#include <m_pd.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "chunk.hpp"
#include "chunk_needs.hpp"
#include "half_angle_sine.hpp"
#include "library_calls.hpp"
#include "verified_math.hpp"

namespace wavetrove {

// A chunk's outputs from cos and pow evaluated in vectors, every lane with an enclosure
// of what the library's calls would give (verified_math.hpp). Both ends of the cos
// enclosure go through the class's own base, which is monotone in the cosine; both ends
// of the pow enclosure through its own output, monotone in the power. A lane whose two
// output floats are the same is decided; every other lane is computed by the library
// calls, exactly as library_calls does. A chunk where most lanes of a sample cannot be
// decided (a cos argument out of reach, a base spread wider than its power allows) goes
// to library_calls whole. Where cosine_ignored holds, the bases are exact, an enclosure
// of no width, and no cos is evaluated; where every sampled power that takes pow is 1/2
// or 2, pow's enclosure is that of the square root or the square. A shape that encloses
// its own base (encloses_base) gives the bases' enclosures in place of cos and base(),
// and where the first lane's power is 1/2 the outputs straight from its roots'
// (outputs_from_roots). `fused`: the shape's own enclosure evaluated with fused
// multiply-adds, for processors that have them (dispatch.hpp). Returns the number of
// lanes computed by the library.
template <bool fused>
struct vector_evaluation {
    template <class Shape>
    [[gnu::always_inline]] static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        if constexpr (encloses_base<Shape>::value) {
            if (l.exponent[0] == 0.5) return outputs_from_roots<Shape>(l, count, out);
            // Power 0 raises every base, NaN too, to 1: where every lane's power is a zero,
            // no base is needed. The zeros' bits shifted past the sign, ORed, are 0.
            if (l.exponent[0] == 0.0) {
                std::uint64_t powers = 0;
                for_each_computed_lane(count, [&](int i) { powers |= verified::bits_of(l.exponent[i]) << 1; });
                if (powers == 0) {
                    for_each_computed_lane(count, [&](int i) { out[i] = Shape::output(l, i, 1.0); });
                    return 0;
                }
            }
        }
        // The base's enclosure from the cosine's, ordered (base may fall as the cosine
        // rises), or the shape's own.
        const auto enclose_base = [&l](int i, double &lo, double &hi) {
            if constexpr (encloses_base<Shape>::value) {
                const verified::half_angle_enclosure e = Shape::template enclose_base<fused>(l, i);
                lo = e.base_lo;
                hi = e.base_hi;
            } else {
                const verified::cos_enclosure c = verified::enclose_cos(l.angle[i]);
                const double from_lo = Shape::base(l, i, c.lo), from_hi = Shape::base(l, i, c.hi);
                lo = from_lo < from_hi ? from_lo : from_hi;
                hi = from_lo < from_hi ? from_hi : from_lo;
            }
        };
        // Whether a lane is likely to be left to the library: a cos argument out of reach,
        // a base spread wider than its power allows, or a power beyond pow's reach
        // (|p log2 b| estimated from b's exponent field, 1 to 2046 for a normal b, so that
        // |log2 b| < |field - 1023| + 1). Only a guess for the chunk: every lane is
        // decided, or not, by its own enclosures.
        const auto hopeless = [&l](int i, double lo, double hi) {
            const double power = l.exponent[i];
            const bool narrow = (hi - lo) * std::fabs(power) < 0x1p-24 * lo;
            const auto field = static_cast<double>(static_cast<int>((verified::bits_of(lo) >> 52) & 0x7ffu));
            const bool reached = power == 1.0 || std::fabs(power) * (std::fabs(field - 1023.0) + 1.0) <= 1000.0;
            return power != 0.0 && !(narrow && reached);
        };
        // The powers of eight lanes spread over the chunk: where none takes pow, pow's
        // enclosure is left out, and a lane with such a power that the sample missed goes
        // to the library.
        int powers = 0, roots_or_squares = 0;
        const auto sample_power = [&](int i) {
            const double power = l.exponent[i];
            powers += power != 0.0 && power != 1.0;
            roots_or_squares += power == 0.5 || power == 2.0;
        };
        double base_lo[chunk], base_hi[chunk];
        const bool exact_bases = cosine_ignored<Shape>(l, count);
        if (exact_bases) {
            if (!takes_pow(l, count)) {
                library_calls::outputs_without_calls<Shape>(l, count, out);
                return 0;
            }
            if (library_calls::first_root_or_square(l)) return library_calls::outputs_by_root_or_square<Shape>(l, count, out);
            // Both ends in one loop: a copy loop of its own becomes a call to memcpy on Darwin.
            for (int i = 0; i < chunk; ++i) base_lo[i] = base_hi[i] = Shape::base(l, i, ignored_cosine);
            for (int k = 0; k < 8; ++k) sample_power(k * count / 8);
            // Exact bases and no sampled lane that takes pow: nothing left to enclose, and
            // pow called only for the lanes the sample missed.
            if (powers == 0) {
                library_calls::outputs_from_bases<Shape>(l, count, base_lo, out);
                return 0;
            }
        } else {
            // Two lanes tried first, the first and the middle one: where both are hopeless,
            // as in a parked object (a new one with nothing connected), the chunk goes to
            // the library whole for the cost of two enclosures.
            int first_hopeless = 0;
            for (const int i : {0, count / 2}) {
                double lo, hi;
                enclose_base(i, lo, hi);
                first_hopeless += hopeless(i, lo, hi);
            }
            if (first_hopeless == 2) return library_calls::outputs<Shape>(l, count, out);
            for (int i = 0; i < chunk; ++i) enclose_base(i, base_lo[i], base_hi[i]);
            // Then the eight lanes, likewise.
            int hopeless_lanes = 0;
            for (int k = 0; k < 8; ++k) {
                const int i = k * count / 8;
                hopeless_lanes += hopeless(i, base_lo[i], base_hi[i]);
                sample_power(i);
            }
            if (hopeless_lanes > 4) return library_calls::outputs<Shape>(l, count, out);
        }

        double spread[chunk], pow_lo[chunk], pow_hi[chunk];
        const bool pow_taken = powers > 0;
        // Where pow is not taken these point at the bases, read and then not chosen: a
        // read only where pow is taken would keep the loop below from vectorizing.
        const double *raised_lo = base_lo, *raised_hi = base_hi;
        if (pow_taken) {
            // Where every sampled power that takes pow is 1/2 or 2, the enclosures of the
            // square root and the square: narrower, for less.
            if (roots_or_squares == powers) {
                verified::enclose_root_or_square<chunk>(base_lo, base_hi, l.exponent, pow_lo, pow_hi);
            } else {
                for (int i = 0; i < chunk; ++i) spread[i] = (base_hi[i] - base_lo[i]) / base_lo[i];
                verified::enclose_pow<chunk>(base_lo, spread, l.exponent, pow_lo, pow_hi);
            }
            raised_lo = pow_lo;
            raised_hi = pow_hi;
        }
        return outputs_from_enclosures<Shape>(l, count, base_lo, base_hi, exact_bases, pow_taken, raised_lo,
                                              raised_hi, spread, out);
    }

    // Where the shape encloses its bases' square roots and the first lane's power is 1/2:
    // each output from its root's enclosure, in one pass of two conversions, the sign
    // (output_of_rounded) and a flag, a lane decided where its power is 1/2, its root in
    // reach (at least 2^-17: every value between the ends is a normal float's) and both
    // ends round to the same float; the library computes the others. Where the first
    // and the middle lane are both out of reach (an object parked at a zero crossing),
    // the chunk goes to library_calls whole.
    template <class Shape>
    [[gnu::always_inline]] static int outputs_from_roots(const typename Shape::lanes &l, int count, t_sample *out) {
        const auto out_of_reach = [&l](int i) {
            const verified::half_angle_enclosure e = Shape::template enclose_base<fused>(l, i);
            return e.root_lo != e.root_lo;
        };
        // The middle lane only where the first is out of reach: most chunks pay for one.
        if (out_of_reach(0) && out_of_reach(count / 2)) return library_calls::outputs<Shape>(l, count, out);
        std::uint32_t decided[chunk];
        const auto decide = [&](int i) {
            const verified::half_angle_enclosure e = Shape::template enclose_base<fused>(l, i);
            const float lo = static_cast<float>(e.root_lo), hi = static_cast<float>(e.root_hi);
            // In bits, as in outputs_from_enclosures: a NaN end is undecided.
            const std::uint32_t lo_bits = verified::bits_of(lo);
            const std::uint32_t nan = (lo_bits & 0x7fffffffu) > 0x7f800000u ? 1u : 0u;
            const std::uint32_t other_power = l.exponent[i] == 0.5 ? 0u : 1u;
            decided[i] = ((lo_bits ^ verified::bits_of(hi)) | nan | other_power) == 0u ? 1u : 0u;
            return Shape::output_of_rounded(l, i, lo);
        };
        for (int i = 0; i < count; ++i) out[i] = decide(i);
        double curve[chunk];
        return undecided_by_library<Shape>(l, count, decided, nullptr, curve, out);
    }
};
using verified_vectors = vector_evaluation<false>;

}  // namespace wavetrove
