// The half-angle sine s = sin(a/2) for an angle a that is a float in [0, 2pi_f] (2pi_f
// the float nearest 2 pi, a little above it) or NaN, evaluated in plain double
// arithmetic that the compiler vectorizes, and from it two enclosures of what the C
// library's calls give for the same angle, for any library whose cos and pow are within
// 1 ulp of the exact value:
//   base = 0.5 - 0.5 cos(a)     which is s^2, for every power
//   pow(base, 1/2)              which is |s|, the power 1/2 taken without the base
// Both NaN out of reach, as in verified_math.hpp.
//
// The kernel: r = min(a, (2pi_hi - a) + 2pi_lo), which is a for a <= pi and 2pi - a
// above (2pi_hi - a is exact by Sterbenz there; 2pi_hi + 2pi_lo is 2 pi to 2^-104); the
// min keeps a NaN angle, and above 2 pi it leaves a tiny negative r, whose sine has the
// sign of sin(a/2). Then sin(r/2) = r P(r^2), P of degree 6: an odd minimax polynomial
// of degree 13 from Sollya's fpminimax, relative error 2^-43.85 on [2^-60, pi + 2^-20]
// (certified by scripts/certify-polynomials.sh). Its whole error, evaluation and
// reduction included, is not bounded by hand: the angles are a finite set, and the
// exhaustive check of every float angle in [0, 2pi_f] against MPFR
// (tests/verified/enclosure_check.cpp, half_angle) finds at most 2^-43.86 relative,
// the polynomial's own, with and without fused multiply-adds; the bounds below take
// d = 2^-43.6, which the check holds the kernel to.
//
// The root, the power 1/2: the library's cos is c = cos a + g, |g| <= 2^-52; 0.5 c is
// exact and the base b = (s^2 - g/2)(1 + e), |e| <= 2^-53; pow(b, 1/2) =
// sqrt(b)(1 + t), |t| <= 2^-52. So the library's root is |s| (1 + L) with
// |L| <= 2^-54/s^2 + 2^-54 + 2^-52 (to first order; the rest is below 2^-70 for
// |s| >= 2^-16). The kernel's s~ is within d |s|, so [s~ (1 - E), s~ (1 + E)] holds it
// where E >= (d + L)(1 + 2d). With inv = 2^-2k for s~ in [2^k, 2^(k+1)), inv >= 1/s~^2,
// so 1/s^2 <= (1 + d)^2 / s~^2 <= (1 + 2^-42) inv; and E = 1.5 * 2^-44 + 2^-54 inv
// covers d + 2^-51.7 + 2^-54 inv (1 + 2^-42) with room (0.17 * 2^-44) for the roundings
// of s~ E and of s~ -/+ s~ E (2^-53 s~ each). Reach: s~ >= 2^-16, where the half-width
// is below 2^-22 relative; nearer the zero crossings the library decides.
//
// The base, for every other power: q = fl(s~ s~) is s^2 (1 + 2d + d^2)(1 + 2^-53) at
// most and as much below, and the library's base is s^2 (1 -/+ 2^-53) -/+ 2^-53 (1 + 2^-53).
// So [q - (q F + A), q + (q F + A)] with F = 2^-42 (2d + 2^-52 is 1.32 * 2^-43, the rest
// room for the three roundings, 2^-53 q each) and A = 2^-53 (1 + 2^-10) holds it; A is
// taken as 2^-52, so that a cos that rounds to 1 may be off by a step above too (1 +
// 2^-52, a base of -2^-53), as the check under Windows, a step either way of the C
// runtime's values, asks. Reach: every angle of the set; a NaN angle gives NaN ends.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "verified_math.hpp"

namespace wavetrove::verified {

struct half_angle_enclosure {
    double root_lo, root_hi;  // of pow(base, 1/2), NaN out of reach
    double base_lo, base_hi;  // of the base 0.5 - 0.5 cos(a)
};

// `fused`: every step of P's evaluation a fused multiply-add, the order the exhaustive
// check was also run in; only where the processor has them (dispatch.hpp).
template <bool fused = false>
[[gnu::always_inline]] inline half_angle_enclosure enclose_half_angle(double a) {
    constexpr double twopi_f = 0x1.921fb6p2;  // the float nearest 2 pi
    constexpr double twopi_hi = 0x1.921fb54442d18p2, twopi_lo = 0x1.1a62633145c07p-52;
    constexpr double c1 = 0x1.ffffffffffdcep-2, c3 = -0x1.5555555540b9bp-6, c5 = 0x1.111111090f0b6p-12,
                     c7 = -0x1.a019fce97948ap-20, c9 = 0x1.71dce5acd183p-28, c11 = -0x1.ae00fd6ec85a3p-37,
                     c13 = 0x1.52ace8fef8eb8p-46;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // A min rather than a select: GCC turned a select here into branches around two
    // evaluations of the polynomial.
    const double r = std::min(a, (twopi_hi - a) + twopi_lo);
    const double z = r * r;
    const auto step = [](double c, double x, double p) {
        if constexpr (fused) {
            return std::fma(x, p, c);
        } else {
            return c + x * p;
        }
    };
    const double p = step(c1, z, step(c3, z, step(c5, z, step(c7, z, step(c9, z, step(c11, z, c13))))));
    const double s = r * p;
    // 2^-2k from the exponent field e = k + 1023 of s: the field 3069 - 2e.
    const std::uint64_t field = bits_of(s) & 0x7ff0000000000000u;
    const double inv = double_of((std::uint64_t{3069} << 52) - 2u * field);
    const double half_width = s * (0x1.8p-44 + 0x1p-54 * inv);
    // One condition to a select, as in verified_math.hpp; beyond 2pi_f nothing is proven
    // (no angle lies below 0: the cycle fraction is never negative).
    const double held = a <= twopi_f ? s : none;
    const double reached = held >= 0x1p-16 ? held : none;
    const double q = s * s;
    const double base_half_width = q * 0x1p-42 + 0x1p-52;
    const double base = a <= twopi_f ? q : none;
    return {reached - half_width, reached + half_width, base - base_half_width, base + base_half_width};
}

}  // namespace wavetrove::verified
