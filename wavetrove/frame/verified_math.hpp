// cos and pow evaluated lane by lane in plain double arithmetic that the compiler
// vectorizes, each result with an enclosure: an interval that holds what the C
// library's call on the same arguments returns, for any library whose cos and pow are
// within 1 ulp of the exact value. No table of values, no branch, no call: a lane out
// of a kernel's reach gets a NaN, which every later step carries on, and its caller
// makes the library call instead. (A NaN marks it rather than a flag: a bool beside
// doubles keeps GCC from vectorizing the loop for SSE2.)
//
// The polynomial coefficients come from Sollya's fpminimax, and their approximation
// errors are certified by scripts/certify-polynomials.sh; the rounding errors of each
// evaluation are bounded in the comments, in units of u = 2^-53 (half an ulp of 1, the
// most a rounding below 2 in magnitude is off), and their sum, with a margin, is the
// enclosure's half-width.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "bits.hpp"

namespace wavetrove::verified {

using wavetrove::bits_of;
using wavetrove::double_of;

// Adding it to a double of magnitude below 2^51 rounds the sum to a whole number, which
// the sum's low bits hold in two's complement; taking it off again leaves that number.
constexpr double round_shift = 0x1.8p52;
constexpr std::uint64_t round_shift_bits = 0x4338000000000000u;

// Both NaN beyond the kernel's reach: |x| > 2^20, infinities, NaN.
struct cos_enclosure {
    double lo, hi;
};

// cos(x) = -(-1)^k sin(r) with k the whole number nearest x/pi - 1/2 and
// r = x - (2k + 1) pi/2 in [-pi/2, pi/2], reduced in three parts of pi/2 (Cody and
// Waite) and sin(r) = r + r^3 S(r^2), odd minimax on |r| <= pi/2 + 2^-20.
// Bound, for |x| <= 2^20 (so |2k + 1| < 2^20):
//   reduction: (2k + 1) times the first two parts is exact (parts of 31 and 32
//     significant bits), the third
//     product and the three subtractions (each below 2 in magnitude) round by at most
//     u each, and the parts miss pi/2 by less than 2^-120: 3u + 2^-100 in r, hence in
//     sin(r); k taken from a rounded x/pi - 1/2 leaves |r| <= pi/2 + 2^-31.
//   polynomial: 2^-61.8 (certified); its evaluation: |r^3 S| <= 0.58, computed with a
//     relative error below 5u, and the last addition: 4u.
// That is 7u + 2^-61 <= 2^-50. The library adds 1 ulp <= 2^-52 |cos x|, and the two
// roundings of c -/+ half-width at most u |c| + 2^-60 more: the half-width is taken
// as 2^-50 (1 + 2^-8) + 1.6 * 2^-52 |c|.
[[gnu::always_inline]] inline cos_enclosure enclose_cos(double x) {
    constexpr double reach = 0x1p20;
    constexpr double inv_pi = 0x1.45f306dc9c883p-2;
    constexpr double half_pi_1 = 0x1.921fb544p0, half_pi_2 = 0x1.0b4611a6p-34, half_pi_3 = 0x1.3198a2e037073p-69;
    constexpr double s3 = -0x1.5555555555555p-3, s5 = 0x1.11111111110c2p-7, s7 = -0x1.a01a01a014684p-13,
                     s9 = 0x1.71de3a526f50fp-19, s11 = -0x1.ae6454be4b784p-26, s13 = 0x1.6123c7b18c097p-33,
                     s15 = -0x1.ae4233449344cp-41, s17 = 0x1.88111a92c5031p-49;
    const bool held = std::fabs(x) <= reach;
    const double v = held ? x : 0.0;
    const double shifted = (v * inv_pi - 0.5) + round_shift;
    const double k = shifted - round_shift;
    const double odd = k + k + 1.0;
    const double r = ((v - odd * half_pi_1) - odd * half_pi_2) - odd * half_pi_3;
    const double z = r * r;
    const double tail =
        s3 + z * (s5 + z * (s7 + z * (s9 + z * (s11 + z * (s13 + z * (s15 + z * s17))))));
    const double sine = r + (r * z) * tail;
    // k even: -sin(r); the sign flip is exact.
    const std::uint64_t k_even = (bits_of(shifted) & 1u) ^ 1u;
    const double c = double_of(bits_of(sine) ^ (k_even << 63));
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const double half_width = held ? 0x1.01p-50 + 0x1.9ap-52 * std::fabs(c) : none;
    return {c - half_width, c + half_width};
}

// pow(b[i], p[i]) = 2^(p log2 b) into [lo[i], hi[i]], both NaN out of the kernel's
// reach, for a base known to lie in [b, b (1 + rho[i])]. b = 2^k m with
// m in [sqrt(1/2), sqrt 2), log2 m = s L(s^2) with s = (m - 1)/(m + 1), |s| <= 0.1716;
// then p log2 b = p k + p log2 m = n + f with n whole and |f| <= 1/2 + 2^-43, and 2^f
// by a minimax polynomial scaled by 2^n. p is a float's value.
// Reach: 2^-1022 <= b, finite, and |p log2 b| <= 1020, so that every intermediate and
// the result are normal doubles; and beyond 1024 either way (infinities included) with
// |p| rho <= 1, where the exponent is off by far less than 24 and the result lies in
// [0, 2^-1000] or [2^1000, infinity], as any library's within 1 ulp does.
// Bound (in the exponent, then relative to the result):
//   l = s L(s^2): s to within 2u (m - 1 is exact), L(s^2) certified to 2^-55.9 (0.14u)
//     and evaluated to within 1.1u, the product 1u: l within 4.24u relative; p l rounds
//     by 1u more, and p k is exact (24-bit p, 11-bit k). The whole part: p k - n is
//     exact; adding p l rounds by at most u (|p k - n| + |p l|). So the exponent is
//     within 6.24u |p l| + u |p k - n| + u, and |p k - n| <= |p l| + 1: 7.24u |p l| + 2u.
//   2^f: certified to 2^-57.2 (0.06u), evaluated to within 4u; 2^-n scaling is exact.
// With ln 2 < 0.7: 0.7 (7.24u |p l| + 2u) + 4.06u < 5.07u |p l| + 5.46u, which
// 2^-49 (|p l| + 1) = 16u (|p l| + 1) bounds about three times over. A base spread rho
// moves the exponent by at most |p| rho / ln 2, the result by |p| rho (rho as the frame
// rounds it may be u rho short, which the 2^-9 below covers). The library adds 1 ulp
// <= 2^-52, the two roundings of value -/+ margin 2^-52 more. Summed as exponents,
// e^t - 1 <= t (1 + 2^-9) for t <= 2^-10: the bound is taken only that far.
//
// In three loops over the lanes, each a short chain: one loop of the whole would be
// bound by its latency, each lane waiting on the one before.
template <int lanes>
[[gnu::always_inline]] inline void enclose_pow(const double *b, const double *rho, const double *p, double *lo,
                                               double *hi) {
    constexpr double e1 = 0x1.62e42fefa39efp-1, e2 = 0x1.ebfbdff82c5a6p-3, e3 = 0x1.c6b08d704a12cp-5,
                     e4 = 0x1.3b2ab6fb9fda6p-7, e5 = 0x1.5d87fe789e97p-10, e6 = 0x1.4309130f6cbf1p-13,
                     e7 = 0x1.ffcbfc66856bap-17, e8 = 0x1.62bfc659643d8p-20, e9 = 0x1.b52522bd716efp-24,
                     e10 = 0x1.e61d434683ca5p-28, e11 = 0x1.e9731555ff567p-32;
    constexpr double l1 = 0x1.71547652b82fep1, l3 = 0x1.ec709dc3a062ap-1, l5 = 0x1.2776c50ebd14p-1,
                     l7 = 0x1.a61763075bcfcp-2, l9 = 0x1.484aeba26e2acp-2, l11 = 0x1.0ca421b0a7637p-2,
                     l13 = 0x1.c3f12e7e64fc9p-3, l15 = 0x1.b9ff14972449ap-3;
    constexpr double largest = 1.7976931348623157e308;
    // m is b with its exponent taken down by k, chosen so that m >= sqrt(1/2).
    constexpr std::uint64_t below_sqrt_half = 0x3fe6a09e667f3bcdu;
    constexpr std::uint64_t exponent_bias = 0x4000000000000000u;  // 1024 << 52
    // Every condition on its own select, NaN for a base out of range: a select on two
    // conditions at once does not vectorize for SSE2.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    double y[lanes], fraction_part[lanes], shifted[lanes], f[lanes];
    for (int i = 0; i < lanes; ++i) {
        const bool in_range = b[i] >= 0x1p-1022 && b[i] <= largest;
        const std::uint64_t bits = bits_of(in_range ? b[i] : 1.0);
        const std::uint64_t biased_k = (bits - below_sqrt_half + exponent_bias) >> 52;  // k + 1024
        const double k = double_of(round_shift_bits | biased_k) - (round_shift + 1024.0);
        const double m = double_of(bits - ((biased_k << 52) - exponent_bias));
        const double s = (m - 1.0) / (m + 1.0);
        const double w = s * s;
        const double log2_m =
            s * (l1 + w * (l3 + w * (l5 + w * (l7 + w * (l9 + w * (l11 + w * (l13 + w * l15)))))));
        const double whole_part = p[i] * k;
        fraction_part[i] = p[i] * log2_m;
        y[i] = in_range ? whole_part + fraction_part[i] : none;
        shifted[i] = (std::fabs(y[i]) <= 1020.0 ? y[i] : 0.0) + round_shift;
        f[i] = (whole_part - (shifted[i] - round_shift)) + fraction_part[i];
    }
    for (int i = 0; i < lanes; ++i) {
        const double x = f[i];
        f[i] = 1.0 + x * (e1 + x * (e2 + x * (e3 + x * (e4 + x * (e5 + x * (e6 + x * (e7 + x * (e8 + x * (e9 + x * (e10 + x * e11))))))))));
    }
    for (int i = 0; i < lanes; ++i) {
        const bool reached = std::fabs(y[i]) <= 1020.0;
        const double scale = double_of((bits_of(shifted[i]) - round_shift_bits + 1023u) << 52);
        const double spread = 0x1p-49 * (std::fabs(fraction_part[i]) + 1.0) + std::fabs(p[i]) * rho[i] + 0x1p-51;
        const double value = f[i] * scale;
        const double margin = value * (spread * (1.0 + 0x1p-9));
        const double near_lo = spread <= 0x1p-10 ? value - margin : none;
        const double near_hi = spread <= 0x1p-10 ? value + margin : none;
        const double far_lo = y[i] < -1024.0 ? 0.0 : y[i] > 1024.0 ? 0x1p1000 : none;
        const double far_hi = y[i] < -1024.0 ? 0x1p-1000 : y[i] > 1024.0 ? inf : none;
        const bool narrow_base = std::fabs(p[i]) * rho[i] <= 1.0;
        lo[i] = reached ? near_lo : narrow_base ? far_lo : none;
        hi[i] = reached ? near_hi : narrow_base ? far_hi : none;
    }
}

// pow(b, 1/2) and pow(b, 2) by way of the correctly rounded square root and square,
// for a base known to lie in [lo_b[i], hi_b[i]]; both ends NaN out of reach and for any
// other power p[i]. A library within 1 ulp of the exact value t (the spacing of t's
// binade) returns a double within two steps of s, t correctly rounded: |t - s| is at
// most half that ulp, and only below a power of two are the steps narrower, half as
// wide. Rounding to nearest is monotone, so s of lo_b two steps down and s of hi_b two
// steps up hold every base between. Reach: every s a normal, finite double, whose
// neighbours are a step of its bits away (2^-1022 <= b finite for the root,
// 2^-511 <= b <= 2^511 for the square).
template <int lanes>
[[gnu::always_inline]] inline void enclose_root_or_square(const double *lo_b, const double *hi_b, const double *p,
                                                          double *lo, double *hi) {
    constexpr double largest = 1.7976931348623157e308;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // One condition to a select, as in enclose_pow.
    for (int i = 0; i < lanes; ++i) {
        const bool root = p[i] == 0.5;
        const double least = root ? 0x1p-1022 : 0x1p-511, most = root ? largest : 0x1p511;
        const double from = root ? std::sqrt(lo_b[i]) : lo_b[i] * lo_b[i];
        const double to = root ? std::sqrt(hi_b[i]) : hi_b[i] * hi_b[i];
        const double below = lo_b[i] >= least ? double_of(bits_of(from) - 2u) : none;
        const double above = lo_b[i] >= least ? double_of(bits_of(to) + 2u) : none;
        const double held_lo = hi_b[i] <= most ? below : none, held_hi = hi_b[i] <= most ? above : none;
        const bool taken = root || p[i] == 2.0;
        lo[i] = taken ? held_lo : none;
        hi[i] = taken ? held_hi : none;
    }
}
}  // namespace wavetrove::verified
