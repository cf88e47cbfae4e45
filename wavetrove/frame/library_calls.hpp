// A chunk's outputs by the C library's cos and pow (library_calls), and what every
// evaluation shares: the lanes that enclosures leave undecided computed by those calls
// (undecided_by_library), and the outputs decided from enclosures of the bases and their
// powers (outputs_from_enclosures). Relies on the shape's lanes (angle, exponent), base
// and output, on chunk_needs.hpp and on verified_math.hpp's root and square enclosure.
#pragma once

#include <m_pd.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "bits.hpp"
#include "chunk.hpp"
#include "chunk_needs.hpp"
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

}  // namespace wavetrove
