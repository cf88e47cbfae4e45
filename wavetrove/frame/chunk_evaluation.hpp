// The evaluation of cos and pow for a chunk's lanes, in two strategies of one
// interface: library_calls, the C library's cos and pow on every lane, and (x86-64 and
// 64-bit ARM) verified_vectors, cos and pow in vectors with enclosures of the library's
// results (verified_math.hpp, or the shape's own enclosure of its base), the library
// called only for the lanes they leave undecided; vector_evaluation<true> is the same
// with the shape's own enclosure in fused multiply-adds. chunk_evaluation is the
// platform's choice. Both leave cos out of a chunk whose every lane weighs it by +0
// (cosine_ignored), and then take powers of 1/2 and 2 by the enclosures of the square
// root and the square. Relies on the shape's lanes (angle, exponent), base, output and
// its optional hooks, and on chunk_needs.hpp.
#pragma once

#include <m_pd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "chunk.hpp"
#include "chunk_needs.hpp"
#include "half_angle_sine.hpp"
#include "libc_floor.hpp"
#include "shape_helpers.hpp"
#include "verified_math.hpp"

namespace wavetrove {

// The lanes of a chunk left undecided (decided[i] 0) computed by the library's calls, as
// library_calls does, with `curve` for their values; their bases from `exact_bases`
// where those are exact, else by cos and base(). Returns their number.
template <class Shape>
[[gnu::always_inline]] inline int undecided_by_library(const typename Shape::lanes &l, int count,
                                                       const std::uint32_t *decided, const double *exact_bases,
                                                       double *curve, t_sample *out) {
    // Mostly every lane is decided: a sum that vectorizes, before the list of the others,
    // which does not.
    std::uint32_t left = 0;
    for (int i = 0; i < count; ++i) left += decided[i] ^ 1u;
    if (left == 0) return 0;

    int undecided[chunk];
    int calls = 0;
    for (int i = 0; i < count; ++i) {
        undecided[calls] = i;
        calls += decided[i] ? 0 : 1;
    }
    if (exact_bases) {
        for (int j = 0; j < calls; ++j) curve[j] = exact_bases[undecided[j]];
    } else {
        for (int j = 0; j < calls; ++j) curve[j] = std::cos(l.angle[undecided[j]]);
        for (int j = 0; j < calls; ++j) curve[j] = Shape::base(l, undecided[j], curve[j]);
    }
    for (int j = 0; j < calls; ++j) curve[j] = raise(curve[j], l.exponent[undecided[j]]);
    for (int j = 0; j < calls; ++j) out[undecided[j]] = Shape::output(l, undecided[j], curve[j]);
    return calls;
}

// A chunk's outputs from enclosures of its bases (exact ones: the same array twice) and,
// where pow is taken, of their powers (where it is not, raised_lo and raised_hi point at
// the bases): a lane whose two ends give the same output float is decided; every other
// lane is computed by the library's calls, as library_calls does, with `curve` for their
// values. Returns the number of lanes so computed.
template <class Shape>
[[gnu::always_inline]] inline int outputs_from_enclosures(const typename Shape::lanes &l, int count,
                                                          const double *base_lo, const double *base_hi,
                                                          bool exact_bases, bool pow_taken, const double *raised_lo,
                                                          const double *raised_hi, double *curve, t_sample *out) {
    std::uint32_t decided[chunk];
    auto decide = [&](int i) {
        const double power = l.exponent[i];
        // The powers raise() takes without pow: 0 gives 1 whatever the base, 1 the base.
        const bool none = power == 0.0, base_itself = power == 1.0;
        constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
        // Every value read before any is chosen: a read on one way alone keeps the loop
        // from vectorizing for AArch64.
        const double raised_lo_i = raised_lo[i], raised_hi_i = raised_hi[i];
        const double base_lo_i = base_lo[i], base_hi_i = base_hi[i];
        const double pow_lo_i = pow_taken ? raised_lo_i : unknown, pow_hi_i = pow_taken ? raised_hi_i : unknown;
        const double lo = none ? 1.0 : base_itself ? base_lo_i : pow_lo_i;
        const double hi = none ? 1.0 : base_itself ? base_hi_i : pow_hi_i;
        const t_sample out_lo = Shape::output(l, i, lo), out_hi = Shape::output(l, i, hi);
        // A NaN output is undecided too: it may stand for a lane out of reach. In bits,
        // one condition to a select: two at once keep the loop from vectorizing.
        const std::uint32_t lo_bits = verified::bits_of(out_lo);
        const std::uint32_t nan = (lo_bits & 0x7fffffffu) > 0x7f800000u ? 1u : 0u;
        decided[i] = ((lo_bits ^ verified::bits_of(out_hi)) | nan) == 0u ? 1u : 0u;
        return out_lo;
    };
    // Straight into the outlet: a copy loop becomes a call to memcpy on Darwin.
    for (int i = 0; i < count; ++i) out[i] = decide(i);
    return undecided_by_library<Shape>(l, count, decided, exact_bases ? base_lo : nullptr, curve, out);
}

// A chunk's outputs from its lanes, by the library's cos and pow on every lane: every
// cos (none where cosine_ignored holds), the pow bases, every pow and the outputs; but
// where cosine_ignored holds and the first lane's power is 1/2 or 2, the exact bases'
// powers are enclosed as the square root's or the square's, and pow is called only for
// the lanes the enclosures leave undecided. Returns the number of lanes computed by the
// library's calls.
struct library_calls {
    template <class Shape>
    [[gnu::always_inline]] static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        double curve[chunk];
        if (cosine_ignored<Shape>(l, count)) {
            if (!takes_pow(l, count)) {
                outputs_without_calls<Shape>(l, count, out);
                return count;
            }
            if (first_root_or_square(l)) return outputs_by_root_or_square<Shape>(l, count, out);
            for (int i = 0; i < chunk; ++i) curve[i] = Shape::base(l, i, ignored_cosine);
        } else {
            // One loop for the padding too: a fill loop of its own becomes a call to
            // memset_pattern16 on Darwin.
            for (int i = 0; i < chunk; ++i) curve[i] = i < count ? std::cos(l.angle[i]) : 1.0;
            for (int i = 0; i < chunk; ++i) curve[i] = Shape::base(l, i, curve[i]);
        }
        return outputs_from_bases<Shape>(l, count, curve, out);
    }

    // A chunk's powers are mostly one held value, which the first lane tells.
    template <class Lanes>
    [[gnu::always_inline]] static bool first_root_or_square(const Lanes &l) {
        return l.exponent[0] == 0.5 || l.exponent[0] == 2.0;
    }

    // Where cosine_ignored holds: the exact bases' powers enclosed as the square root's or
    // the square's, and pow called only for the lanes the enclosures leave undecided.
    // Returns their number.
    template <class Shape>
    [[gnu::always_inline]] static int outputs_by_root_or_square(const typename Shape::lanes &l, int count,
                                                                t_sample *out) {
        double bases[chunk], pow_lo[chunk], pow_hi[chunk], curve[chunk];
        for (int i = 0; i < chunk; ++i) bases[i] = Shape::base(l, i, ignored_cosine);
        verified::enclose_root_or_square<chunk>(bases, bases, l.exponent, pow_lo, pow_hi);
        return outputs_from_enclosures<Shape>(l, count, bases, bases, true, true, pow_lo, pow_hi, curve, out);
    }

    // Where cosine_ignored holds and no lane takes pow: each output straight from its
    // exact base, in one pass.
    template <class Shape>
    [[gnu::always_inline]] static void outputs_without_calls(const typename Shape::lanes &l, int count,
                                                             t_sample *out) {
        const auto sample = [&l](int i) {
            const double base = Shape::base(l, i, ignored_cosine);
            return Shape::output(l, i, l.exponent[i] == 0.0 ? 1.0 : base);
        };
        for_each_computed_lane(count, [&](int i) { out[i] = sample(i); });
    }

    // The rest from every lane's base, in `curve`.
    template <class Shape>
    [[gnu::always_inline]] static int outputs_from_bases(const typename Shape::lanes &l, int count, double *curve,
                                                         t_sample *out) {
        if (takes_pow(l, count)) {
            for (int i = 0; i < count; ++i) curve[i] = raise(curve[i], l.exponent[i]);
        } else {
            // Powers 0 and 1 alone, in a loop without a call, which vectorizes.
            for (int i = 0; i < chunk; ++i) curve[i] = l.exponent[i] == 0.0 ? 1.0 : curve[i];
        }
        for_each_computed_lane(count, [&](int i) { out[i] = Shape::output(l, i, curve[i]); });
        return count;
    }
};

// 32-bit ARM has no vector unit for doubles (VFPv3-D16): there the enclosures would cost
// more than the calls.
#if defined(__x86_64__) || defined(__aarch64__)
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
using chunk_evaluation = verified_vectors;
#else
using chunk_evaluation = library_calls;
#endif

}  // namespace wavetrove
