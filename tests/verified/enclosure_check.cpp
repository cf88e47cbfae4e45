// The vector path's enclosures against true values (MPFR's, true_values.hpp; on Windows
// the C library's, library_values.cpp), as a program:
//   enclosure_check cos STRIDE THREADS   the cos enclosure of every STRIDE-th float
//       (1: all 2^32), and of the edges of its reach, holds every double within 1 ulp of
//       the true cosine, and the C library's cosine, in the baseline build and the AVX2
//       build; beyond reach it is NaN. Also how far the enclosure's middle lies from the
//       true value, by |cos x|
//   enclosure_check pow COUNT THREADS    the pow enclosure of COUNT drawn (base
//       enclosure, power), in both builds, holds every double within 1 ulp of the true
//       pow, and the C library's pow, at either end of the base's enclosure; the draws
//       favour the hard cases; for powers 1/2 and 2 the enclosure of the square root or
//       the square the same way, and for any other power it is NaN
//   enclosure_check half_angle STRIDE THREADS   the half-angle sine's enclosures of
//       every STRIDE-th float angle in [0, 2pi_f] (1: all 1,086,918,620), in the
//       baseline build, the AVX2 build and the AVX2 build with fused multiply-adds:
//       the base's holds 0.5 - 0.5 c for every double c within 1 ulp of the true cosine,
//       the root's (where in reach) every double within 1 ulp of the square root of
//       each such base, both the C library's values too; and the kernel's largest
//       relative error, within the 2^-43.6 its bound takes
// Prints what it checked, and how much of the enclosures the true values take, and
// exits non-zero on any failure.
#include "true_values.hpp"
#include "frame/half_angle_sine.hpp"
#include "frame/verified_math.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#if !defined(_WIN32)
#include <thread>
#endif
#include <vector>

namespace {

// The kernels' second build, for processors with AVX2, as the modules make it on x86-64;
// elsewhere there is none to check, and the functions below stay unused.
#if defined(__x86_64__)
bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
bool has_fma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#define AVX2_BUILD __attribute__((target("avx2"), flatten))
#define FMA_BUILD __attribute__((target("avx2,fma"), flatten))
#else
bool has_avx2() { return false; }
bool has_fma() { return false; }
#define AVX2_BUILD
#define FMA_BUILD
#endif

constexpr int batch = 256;
constexpr double inf = std::numeric_limits<double>::infinity();

void enclose_cos_batch(const double *x, double *lo, double *hi) {
    for (int i = 0; i < batch; ++i) {
        const auto c = wavetrove::verified::enclose_cos(x[i]);
        lo[i] = c.lo;
        hi[i] = c.hi;
    }
}

AVX2_BUILD void enclose_cos_batch_avx2(const double *x, double *lo, double *hi) {
    enclose_cos_batch(x, lo, hi);
}

void enclose_pow_batch(const double *b, const double *rho, const double *p, double *lo, double *hi) {
    wavetrove::verified::enclose_pow<batch>(b, rho, p, lo, hi);
}

AVX2_BUILD void enclose_pow_batch_avx2(const double *b, const double *rho,
                                                                     const double *p, double *lo, double *hi) {
    enclose_pow_batch(b, rho, p, lo, hi);
}

void enclose_root_or_square_batch(const double *lo_b, const double *hi_b, const double *p, double *lo, double *hi) {
    wavetrove::verified::enclose_root_or_square<batch>(lo_b, hi_b, p, lo, hi);
}

AVX2_BUILD void enclose_root_or_square_batch_avx2(const double *lo_b,
                                                                                const double *hi_b, const double *p,
                                                                                double *lo, double *hi) {
    enclose_root_or_square_batch(lo_b, hi_b, p, lo, hi);
}

template <bool fused>
void enclose_half_angle_batch(const double *a, wavetrove::verified::half_angle_enclosure *e) {
    for (int i = 0; i < batch; ++i) e[i] = wavetrove::verified::enclose_half_angle<fused>(a[i]);
}

AVX2_BUILD void enclose_half_angle_batch_avx2(const double *a, wavetrove::verified::half_angle_enclosure *e) {
    enclose_half_angle_batch<false>(a, e);
}

FMA_BUILD void enclose_half_angle_batch_fma(const double *a, wavetrove::verified::half_angle_enclosure *e) {
    enclose_half_angle_batch<true>(a, e);
}

// What one thread found; merged after.
struct findings {
    unsigned long long checked = 0, held = 0, failures = 0;
    unsigned long long held_in[5] = {};  // by family, where the cases come in families
    unsigned long long roots_or_squares = 0, roots_or_squares_held = 0;
    // The largest distance of a faithful value from the enclosure's midpoint, over its
    // half-width: for an exact argument, for a base known only within a spread, and in
    // the enclosure of the square root or the square.
    double widest_use[3] = {0.0, 0.0, 0.0};
    // How far the cos enclosure's middle lies from the true value at most, in units of
    // 2^-53, where |cos x| is below 2^-8 and where it is not.
    double cos_error[2] = {0.0, 0.0};
    // The half-angle sine's largest relative error, by build.
    long double largest_error[3] = {0.0L, 0.0L, 0.0L};
    std::string first_failure;

    enum use { exact_argument, spread_argument, root_or_square, unmeasured };
    // [lo, hi] must hold every value of `f`.
    bool holds(double lo, double hi, const truth::faithful &f, use measured) {
        const bool ok = lo <= f.lowest && f.highest <= hi;
        // In long double, whose wider exponent keeps the halves of the least normal
        // doubles exact.
        using wide = long double;
        const wide mid = wide(0.5) * lo + wide(0.5) * hi, half = wide(0.5) * hi - wide(0.5) * lo;
        if (ok && measured != unmeasured)
            widest_use[measured] = std::max(
                widest_use[measured], static_cast<double>(std::max(mid - f.lowest, f.highest - mid) / half));
        return ok;
    }
    // And the C library's own value, which should be one of them.
    static bool holds_library(double lo, double hi, double value) { return lo <= value && value <= hi; }
    void fail(const std::string &text) {
        if (failures++ == 0) first_failure = text;
    }
    void merge(const findings &o) {
        checked += o.checked;
        held += o.held;
        failures += o.failures;
        for (int f = 0; f < 5; ++f) held_in[f] += o.held_in[f];
        roots_or_squares += o.roots_or_squares;
        roots_or_squares_held += o.roots_or_squares_held;
        for (int u = 0; u < 3; ++u) widest_use[u] = std::max(widest_use[u], o.widest_use[u]);
        for (int k = 0; k < 2; ++k) cos_error[k] = std::max(cos_error[k], o.cos_error[k]);
        for (int b = 0; b < 3; ++b) largest_error[b] = std::max(largest_error[b], o.largest_error[b]);
        if (first_failure.empty()) first_failure = o.first_failure;
    }
    bool report(const char *what) const {
        std::printf("%s: %llu checked, %llu within reach; %llu failures; a faithful value uses at most %.3f of the "
                    "half-width",
                    what, checked, held, failures, widest_use[exact_argument]);
        if (widest_use[spread_argument] > 0.0)
            std::printf(" (%.3f with a spread base)", widest_use[spread_argument]);
        std::printf("\n");
        if (cos_error[1] > 0.0)
            std::printf("  the enclosure's middle lies at most %.3f * 2^-53 from the true value (%.3f where |cos x| "
                        "< 2^-8)\n",
                        cos_error[1], cos_error[0]);
        if (roots_or_squares)
            std::printf("  powers 1/2 and 2: %llu drawn, %llu within the reach of the square root's or the square's "
                        "enclosure, where a faithful value uses at most %.3f of its half-width (exact bases)\n",
                        roots_or_squares, roots_or_squares_held, widest_use[root_or_square]);
        if (failures) std::printf("  first: %s\n", first_failure.c_str());
        return failures == 0;
    }
};

// Runs `work(thread, findings)` on each thread (one after another on Windows, where the
// runtime of mingw's win32 threads has no std::thread); their findings merged.
template <class Work>
findings on_threads(int threads, Work work) {
    std::vector<findings> found(static_cast<std::size_t>(threads));
#if defined(_WIN32)
    for (int t = 0; t < threads; ++t) work(t, found[static_cast<std::size_t>(t)]);
#else
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work, t, std::ref(found[static_cast<std::size_t>(t)]));
    for (auto &p : pool) p.join();
#endif
    findings all;
    for (const auto &f : found) all.merge(f);
    return all;
}

// The cos kernel's reach: |x| <= 2pi_f, the float nearest 2pi.
constexpr float cos_reach = 6.2831855f;

// The floats next to the edges of the cos kernel's reach and of its reduction's cases
// (0, pi/2, pi, 3pi/2 and 2pi_f), of either sign, a few steps either way.
std::vector<std::uint32_t> cos_edges() {
    std::vector<std::uint32_t> bits;
    for (const float edge : {0.0f, 1.5707964f, 3.1415927f, 4.712389f, cos_reach}) {
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            const std::uint32_t b = wavetrove::bits_of(edge);
            for (std::uint32_t k = 0; k < 9; ++k)
                if (b + k >= 4u) bits.push_back((b + k - 4u) | sign);
        }
    }
    return bits;
}

// Floats first, first + stride, ... below 2^32, batch after batch `step` apart, then
// (the first thread) the edges.
void sweep_cos(std::uint64_t first, std::uint64_t stride, std::uint64_t step, findings &r) {
    const bool avx2 = has_avx2();
    const std::vector<std::uint32_t> edges = first == 0 ? cos_edges() : std::vector<std::uint32_t>{};
    double x[batch], lo[2][batch], hi[2][batch];
    const auto check = [&](int n) {
        std::fill(x + n, x + batch, 0.0);
        enclose_cos_batch(x, lo[0], hi[0]);
        if (avx2) enclose_cos_batch_avx2(x, lo[1], hi[1]);
        for (int i = 0; i < n; ++i) {
            ++r.checked;
            const bool in_reach = std::fabs(x[i]) <= static_cast<double>(cos_reach);
            const truth::faithful c = in_reach ? truth::cos_of(x[i]) : truth::faithful{};
            r.held += in_reach;
            if (in_reach) {
                const double error = truth::cos_error(x[i], lo[0][i], hi[0][i]);
                double &largest = r.cos_error[std::fabs(c.lowest) < 0x1p-8 ? 0 : 1];
                largest = std::max(largest, std::fabs(error) * 0x1p53);
            }
            for (int build = 0; build < (avx2 ? 2 : 1); ++build) {
                const bool ok = in_reach ? r.holds(lo[build][i], hi[build][i], c, findings::exact_argument) &&
                                               r.holds_library(lo[build][i], hi[build][i], std::cos(x[i]))
                                         : lo[build][i] != lo[build][i] && hi[build][i] != hi[build][i];
                if (ok) continue;
                char text[200];
                std::snprintf(text, sizeof text, "cos(%a) in [%a, %a], not within [%a, %a] (%s build)", x[i],
                              c.lowest, c.highest, lo[build][i], hi[build][i], build ? "AVX2" : "baseline");
                r.fail(text);
            }
        }
    };
    const auto value = [](std::uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    };
    for (std::uint64_t start = first; start < (1ull << 32); start += step) {
        int n = 0;
        for (std::uint64_t b = start; n < batch && b < (1ull << 32); b += stride, ++n)
            x[n] = value(static_cast<std::uint32_t>(b));
        check(n);
    }
    for (std::size_t done = 0; done < edges.size(); done += batch) {
        const int n = static_cast<int>(std::min<std::size_t>(batch, edges.size() - done));
        for (int i = 0; i < n; ++i) x[i] = value(edges[done + static_cast<std::size_t>(i)]);
        check(n);
    }
}

bool run_cos(std::uint64_t stride, int threads) {
    if (!has_avx2()) std::printf("cos: no AVX2 on this processor, its build not checked\n");
    const std::uint64_t step = stride * batch * static_cast<std::uint64_t>(threads);
    char what[80];
    std::snprintf(what, sizeof what, "cos, every %llu-th float", static_cast<unsigned long long>(stride));
    return on_threads(threads, [&](int t, findings &r) {
                sweep_cos(static_cast<std::uint64_t>(t) * stride * batch, stride, step, r);
            }).report(what);
}

// The bits of 2pi_f, the last angle, and of pi_f.
constexpr std::uint64_t twopi_f_bits = 0x40c90fdbu, pi_f_bits = 0x40490fdbu;

// Angles first, first + stride, ... up to the bits `last`, batch after batch `step`
// apart: in each build, the base's and the root's enclosures against every value a
// faithful library may give, and the kernel's value against the true half-angle sine.
void sweep_half_angle(std::uint64_t first, std::uint64_t last, std::uint64_t stride, std::uint64_t step,
                      findings &r) {
    using wavetrove::verified::half_angle_enclosure;
    const bool avx2 = has_avx2(), fma = has_fma();
    const char *names[] = {"baseline", "AVX2", "AVX2 with FMA"};
    double a[batch];
    half_angle_enclosure e[3][batch];
    for (std::uint64_t start = first; start <= last; start += step) {
        int n = 0;
        for (std::uint64_t b = start; n < batch && b <= last; b += stride, ++n) {
            const auto bits = static_cast<std::uint32_t>(b);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            a[n] = static_cast<double>(f);
        }
        std::fill(a + n, a + batch, 0.0);
        enclose_half_angle_batch<false>(a, e[0]);
        if (avx2) enclose_half_angle_batch_avx2(a, e[1]);
        if (fma) enclose_half_angle_batch_fma(a, e[2]);
        for (int i = 0; i < n; ++i) {
            ++r.checked;
            const truth::faithful c = truth::cos_of(a[i]);
            // The base falls as the cosine rises.
            const double base_least = 0.5 - 0.5 * c.highest, base_most = 0.5 - 0.5 * c.lowest;
            const double library_base = 0.5 - 0.5 * std::cos(a[i]);
            const long double s = truth::sin_of(a[i] * 0.5);
            const bool reachable = base_least > 0.0;
            const truth::faithful least = reachable ? truth::sqrt_of(base_least) : truth::faithful{},
                                  most = reachable ? truth::sqrt_of(base_most) : truth::faithful{};
            bool reached = false;
            for (int build = 0; build < 3; ++build) {
                if ((build == 1 && !avx2) || (build == 2 && !fma)) continue;
                const half_angle_enclosure &x = e[build][i];
                // The kernel's value, the root's midpoint where held.
                const long double root = 0.5L * x.root_lo + 0.5L * x.root_hi;
                const bool held = x.root_lo == x.root_lo;
                if (held && s != 0.0L)
                    r.largest_error[build] = std::max(r.largest_error[build], std::fabs(root - s) / std::fabs(s));
                bool ok = x.base_lo <= base_least && base_most <= x.base_hi &&
                          r.holds_library(x.base_lo, x.base_hi, library_base);
                if (held) {
                    reached = true;
                    ok = ok && reachable && r.holds(x.root_lo, x.root_hi, {least.lowest, most.highest},
                                                    findings::exact_argument) &&
                         r.holds_library(x.root_lo, x.root_hi, std::pow(library_base, 0.5));
                }
                if (ok) continue;
                char text[300];
                std::snprintf(text, sizeof text,
                              "angle %a: base in [%a, %a], root in [%a, %a]; enclosures [%a, %a] and [%a, %a] "
                              "(%s build)",
                              a[i], base_least, base_most, least.lowest, most.highest, x.base_lo, x.base_hi,
                              x.root_lo, x.root_hi, names[build]);
                r.fail(text);
            }
            r.held += reached;
        }
    }
    // A NaN angle: NaN everywhere.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const half_angle_enclosure x = wavetrove::verified::enclose_half_angle(nan);
    if (first == 0 && !(x.root_lo != x.root_lo && x.root_hi != x.root_hi && x.base_lo != x.base_lo &&
                        x.base_hi != x.base_hi))
        r.fail("a NaN angle has an enclosure");
}

bool run_half_angle(std::uint64_t stride, int threads) {
    if (!has_avx2()) std::printf("half angle: no AVX2 on this processor, its builds not checked\n");
    else if (!has_fma()) std::printf("half angle: no FMA on this processor, its build not checked\n");
    const std::uint64_t step = stride * batch * static_cast<std::uint64_t>(threads);
    char what[120];
    std::snprintf(what, sizeof what, "half-angle sine, every %llu-th float angle in [0, 2pi_f] (held: the root's reach)",
                  static_cast<unsigned long long>(stride));
    findings all = on_threads(threads, [&](int t, findings &r) {
        sweep_half_angle(static_cast<std::uint64_t>(t) * stride * batch, twopi_f_bits, stride, step, r);
    });
    // A sample takes every angle where the kernel's ways meet too: around pi, at the top
    // (2pi_f and the negative r above 2 pi) and at the root's reach (2^-15).
    if (stride > 1) {
        findings edges;
        for (const std::uint64_t middle : {pi_f_bits, twopi_f_bits, std::uint64_t{0x38000000u}})
            sweep_half_angle(middle - 4096u, std::min(middle + 4096u, twopi_f_bits), 1, batch, edges);
        all.merge(edges);
    }
    bool ok = all.report(what);
    const long double bound = std::exp2(-43.6L);
    std::printf("  largest relative error of the kernel (bound taken: 2^-43.6):");
    const char *builds[] = {"baseline", "AVX2", "AVX2 with FMA"};
    const bool built[] = {true, has_avx2(), has_fma()};
    for (int b = 0; b < 3; ++b)
        if (built[b]) std::printf(" 2^%.3f %s", std::log2(static_cast<double>(all.largest_error[b])), builds[b]);
    std::printf("\n");
    for (const long double e : all.largest_error)
        if (e > bound) {
            std::printf("  FAILED: beyond the bound\n");
            ok = false;
        }
    return ok;
}

// A pow lane as the frame makes it: the base's enclosure [lo, hi] and a float power.
struct pow_case {
    double lo, hi;
    float power;
    int family;  // of pow_cases::family_names
};

// Drawn mostly where an enclosure is hardest to get right: bases 1 -/+ k 2^-52 with the
// largest powers in reach and just beyond, the powers with cheaper exact forms, tiny
// and huge powers, results near 2^-1074, 2^-1022 and 2^1024 and the edges of reach,
// and base enclosures as wide as the kernel takes (|p| rho near 2^-10, and near 1 for
// results beyond reach), as well as anywhere (exact powers of two and the edges of the
// kernel's reduction among them) and special values; and the powers 1/2 and 2 over
// every base, the edges of their enclosure's reach among them.
class pow_cases {
public:
    explicit pow_cases(std::uint64_t seed) : rng_(seed) {}
    static constexpr const char *family_names[] = {"anywhere", "near one", "chosen powers", "edge results",
                                                   "roots and squares"};

    pow_case next() {
        pow_case c{};
        c.family = static_cast<int>(rng_() % 5);
        switch (c.family) {
        case 0: {  // anywhere
            c.lo = rng_() % 8 == 0 ? pick(special_bases) : anywhere();
            c.power = rng_() % 4 == 0   ? pick(special_powers)
                      : rng_() % 2 == 0 ? static_cast<float>(uniform(-100.0, 100.0))
                                        : static_cast<float>(uniform(-4.0, 4.0));
            break;
        }
        case 1: {  // near one, the largest powers in reach and beyond
            c.lo = near_one();
            c.power = rng_() % 16 == 0 ? pick(huge_powers)
                                       : static_cast<float>(uniform(-1040.0, 1040.0) / std::log2(c.lo));
            break;
        }
        case 2: {  // the powers with cheaper exact forms, tiny and huge ones
            c.power = pick(chosen_powers);
            c.lo = rng_() % 2 ? anywhere() : near_one();
            break;
        }
        case 4: {  // 1/2 and 2, over every base and at the edges of their reach
            c.power = rng_() % 2 ? 0.5f : 2.0f;
            switch (rng_() % 4) {
            case 0: c.lo = anywhere(); break;
            case 1: c.lo = near_one(); break;
            case 2: c.lo = rng_() % 4 == 0 ? pick(special_bases) : pick(root_or_square_edges); break;
            default: {
                // A few steps either side of an edge.
                const double edge = pick(root_or_square_edges);
                const auto steps = static_cast<std::uint64_t>(rng_() % 9) - 4u;  // -4 to 4, modulo 2^64
                c.lo = wavetrove::double_of(wavetrove::bits_of(edge) + steps);
                break;
            }
            }
            break;
        }
        default: {  // results near the edges of the doubles and of the kernel's reach
            const double target = pick(edges) + uniform(-3.0, 3.0);
            const double magnitude = std::exp2(uniform(0.0, 24.0));
            c.power = static_cast<float>(rng_() % 2 ? magnitude : -magnitude);
            c.lo = std::exp2(target / static_cast<double>(c.power));
            break;
        }
        }
        c.hi = spread_above(c.lo, std::fabs(static_cast<double>(c.power)));
        return c;
    }

private:
    double uniform(double from, double to) { return from + (to - from) * unit_(rng_); }
    template <class T, std::size_t n>
    T pick(const T (&values)[n]) {
        return values[rng_() % n];
    }
    // Over every exponent, some exact powers of two and some next to sqrt 2 times one,
    // where the kernel's reduction takes the next power.
    double anywhere() {
        const int exponent = static_cast<int>(rng_() % 2100) - 1050;
        switch (rng_() % 4) {
        case 0: return std::ldexp(1.0, exponent);
        case 1: return std::ldexp(0x1.6a09e667f3bcdp0 * (1.0 + uniform(-0x1p-44, 0x1p-44)), exponent);
        default: return std::ldexp(1.0 + unit_(rng_), exponent);
        }
    }
    double near_one() {
        const double k = std::floor(std::exp2(uniform(0.0, 20.0)));
        return rng_() % 2 ? 1.0 + k * 0x1p-52 : 1.0 - k * 0x1p-52;
    }
    // The upper end of a base's enclosure.
    double spread_above(double lo, double power) {
        switch (rng_() % 5) {
        case 0:
        case 1: return lo;
        case 2: return lo * (1.0 + std::ldexp(unit_(rng_), -20 - static_cast<int>(rng_() % 40)));
        default: {
            // |p| rho about the kernel's limit for results in reach (2^-10), or for
            // results beyond it (1).
            const double product = rng_() % 2 ? uniform(0.5, 1.1) * 0x1p-10 : std::exp2(uniform(-2.0, 0.2));
            const double rho = power > 0.0 && power < inf ? product / power : product * 0x1p-10;
            return lo * (1.0 + rho);
        }
        }
    }

    static constexpr double special_bases[] = {0.0,
                                               -0.0,
                                               -1.0,
                                               -0.5,
                                               1.0,
                                               0x1.0000000000001p0,
                                               0x1.fffffffffffffp-1,
                                               0x1p-1022,
                                               0x1p-1030,
                                               0x1p-1074,
                                               std::numeric_limits<double>::max(),
                                               inf,
                                               -inf,
                                               std::numeric_limits<double>::quiet_NaN(),
                                               2.0,
                                               0.5};
    static constexpr float special_powers[] = {0.0f,   -0.0f,   1.0f,    -1.0f,   0.5f,  2.0f,
                                               -2.0f,  3.0f,    1e-40f,  -1e-40f, 1e30f, -1e30f,
                                               100.0f, -100.0f, 1023.0f, 1075.0f, std::numeric_limits<float>::infinity(),
                                               -std::numeric_limits<float>::infinity(),
                                               std::numeric_limits<float>::quiet_NaN()};
    static constexpr float huge_powers[] = {0x1p60f, -0x1p60f, 1e30f, -1e30f, std::numeric_limits<float>::max(),
                                            -std::numeric_limits<float>::max()};
    static constexpr float chosen_powers[] = {0.5f,     -0.5f,    -1.0f,    2.0f,     -2.0f,
                                              0x1p-149f, -0x1p-149f, 1e-40f,  -1e-40f, 0x1p-126f,
                                              -0x1p-126f, 1e-30f,   -1e-30f,  1e30f,   -1e30f,
                                              std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity()};
    static constexpr double edges[] = {-1074.0, -1022.0, -1020.0, 1020.0, 1024.0, 0.0};
    // Where the square root's or the square's enclosure begins and ends, and where its
    // results cross from subnormal to normal or to infinity.
    static constexpr double root_or_square_edges[] = {0x1p-1022, 0x1p-1021, 0x1p-511, 0x1p-512, 0x1p511,
                                                      0x1p512, 0x1.6a09e667f3bcdp511, 0x1.6a09e667f3bcdp-512,
                                                      std::numeric_limits<double>::max(), 0x1p-1074, 1.0};

    std::mt19937_64 rng_;
    std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

// The enclosure of the square root or the square, as the frame takes it for a chunk
// whose powers are all 1/2 or 2 (and 0 or 1): for those powers every faithful value at
// either end of the base's enclosure, or NaN at both ends; NaN for any other power.
void check_root_or_square(const pow_case &c, const double (&from)[2][batch], const double (&to)[2][batch], int i,
                          bool avx2, findings &r) {
    const double power = static_cast<double>(c.power);
    const bool taken = power == 0.5 || power == 2.0;
    r.roots_or_squares += taken;
    const bool held = from[0][i] == from[0][i];
    r.roots_or_squares_held += taken && held;
    char text[300];
    for (int build = 0; build < (avx2 ? 2 : 1); ++build) {
        const char *name = build ? "AVX2" : "baseline";
        const bool lo_nan = from[build][i] != from[build][i], hi_nan = to[build][i] != to[build][i];
        if (lo_nan != hi_nan || lo_nan == held || (!taken && !lo_nan)) {
            std::snprintf(text, sizeof text, "root or square of [%a, %a] to the power %a: [%a, %a] (%s build)", c.lo,
                          c.hi, power, from[build][i], to[build][i], name);
            r.fail(text);
            continue;
        }
        if (!held) continue;
        for (const double b : {c.lo, c.hi}) {
            const truth::faithful t = truth::pow_of(b, power);
            const auto use = c.lo == c.hi ? findings::root_or_square : findings::unmeasured;
            if (r.holds(from[build][i], to[build][i], t, use) &&
                r.holds_library(from[build][i], to[build][i], std::pow(b, power)))
                continue;
            std::snprintf(text, sizeof text,
                          "root or square of [%a, %a] to the power %a: at %a in [%a, %a], not within [%a, %a] (%s "
                          "build)",
                          c.lo, c.hi, power, b, t.lowest, t.highest, from[build][i], to[build][i], name);
            r.fail(text);
        }
    }
}

void draw_pow(long count, std::uint64_t seed, findings &r) {
    const bool avx2 = has_avx2();
    pow_cases cases(seed);
    pow_case c[batch];
    double lo[batch], hi[batch], spread[batch], power[batch], from[2][batch], to[2][batch];
    double root_from[2][batch], root_to[2][batch];
    for (long done = 0; done < count; done += batch) {
        const int n = static_cast<int>(std::min<long>(batch, count - done));
        for (int i = 0; i < batch; ++i) {
            c[i] = i < n ? cases.next() : pow_case{1.0, 1.0, 2.0f};
            lo[i] = c[i].lo;
            hi[i] = c[i].hi;
            spread[i] = (c[i].hi - c[i].lo) / c[i].lo;  // as the frame takes it
            power[i] = static_cast<double>(c[i].power);
        }
        enclose_pow_batch(lo, spread, power, from[0], to[0]);
        if (avx2) enclose_pow_batch_avx2(lo, spread, power, from[1], to[1]);
        enclose_root_or_square_batch(lo, hi, power, root_from[0], root_to[0]);
        if (avx2) enclose_root_or_square_batch_avx2(lo, hi, power, root_from[1], root_to[1]);
        for (int i = 0; i < n; ++i) {
            ++r.checked;
            // The frame takes powers 0 and 1 without pow.
            if (power[i] == 0.0 || power[i] == 1.0) continue;
            check_root_or_square(c[i], root_from, root_to, i, avx2, r);
            const bool held = from[0][i] == from[0][i];
            if (!held) {
                if (avx2 && from[1][i] == from[1][i]) r.fail("the AVX2 build holds where the baseline does not");
                continue;
            }
            ++r.held;
            ++r.held_in[c[i].family];
            const truth::faithful at_lo = truth::pow_of(c[i].lo, power[i]), at_hi = truth::pow_of(c[i].hi, power[i]);
            // Beyond reach the enclosure is [0, 2^-1000] or [2^1000, infinity].
            const auto use = from[0][i] == 0.0 || to[0][i] == inf ? findings::unmeasured
                             : c[i].hi == c[i].lo                 ? findings::exact_argument
                                                                  : findings::spread_argument;
            for (int build = 0; build < (avx2 ? 2 : 1); ++build) {
                if (r.holds(from[build][i], to[build][i], at_lo, use) &&
                    r.holds(from[build][i], to[build][i], at_hi, use) &&
                    r.holds_library(from[build][i], to[build][i], std::pow(c[i].lo, power[i])) &&
                    r.holds_library(from[build][i], to[build][i], std::pow(c[i].hi, power[i])))
                    continue;
                char text[300];
                std::snprintf(text, sizeof text,
                              "pow([%a, %a], %a) in [%a, %a] and [%a, %a], not within [%a, %a] (%s build)", c[i].lo,
                              c[i].hi, power[i], at_lo.lowest, at_lo.highest, at_hi.lowest, at_hi.highest,
                              from[build][i], to[build][i], build ? "AVX2" : "baseline");
                r.fail(text);
            }
        }
    }
}

bool run_pow(long count, int threads) {
    if (!has_avx2()) std::printf("pow: no AVX2 on this processor, its build not checked\n");
    const findings all = on_threads(threads, [&](int t, findings &r) {
        draw_pow(count / threads, 20261223u + 7919u * static_cast<std::uint64_t>(t), r);
    });
    const bool ok = all.report("pow, drawn");
    std::printf("  within reach by family:");
    for (int f = 0; f < 5; ++f) std::printf("%s %s %llu", f ? "," : "", pow_cases::family_names[f], all.held_in[f]);
    std::printf("\n");
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (argc == 4) {
        std::printf("against %s\n", truth::source);
        const int threads = std::max(1, std::atoi(argv[3]));
        if (what == "cos") return run_cos(std::max(1ull, std::strtoull(argv[2], nullptr, 10)), threads) ? 0 : 1;
        if (what == "pow") return run_pow(std::atol(argv[2]), threads) ? 0 : 1;
        if (what == "half_angle")
            return run_half_angle(std::max(1ull, std::strtoull(argv[2], nullptr, 10)), threads) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s cos STRIDE THREADS | pow COUNT THREADS | half_angle STRIDE THREADS\n", argv[0]);
    return 2;
}
