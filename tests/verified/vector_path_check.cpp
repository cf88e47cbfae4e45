// The proof of the vector path, as a program:
//   vector_path_check cos STRIDE THREADS       the cos enclosure of every STRIDE-th
//       float (1: all 2^32) holds the library's cos and its neighbours 1 ulp either
//       way, in the baseline build and the AVX2 build; beyond reach it is NaN
//   vector_path_check pow COUNT                 the pow enclosure of COUNT
//       drawn (base, base spread, power) holds the library's pow at both ends of the
//       base's enclosure, and 1 ulp more either way; special values among them
//   vector_path_check pipeline SAMPLES THREADS  every class's perform routines, from
//       the library calls alone to the AVX2 build, over SAMPLES samples per class and
//       per input family (typical, preset-like, nasty, special values), half the blocks
//       with the host flushing subnormals: every sample bitwise the same
// Prints what it checked and exits non-zero on any failure.
#include "vector_path_check.hpp"
#include "wavetrove_classes.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <xmmintrin.h>

namespace check {

void set_host_flush_to_zero(bool on) { _mm_setcsr(on ? 0x9fc0u : 0x1f80u); }

const char *family_name(family f) {
    switch (f) {
    case family::typical: return "typical";
    case family::preset: return "preset";
    case family::nasty: return "nasty";
    case family::specials: return "specials";
    }
    return "";
}

float inputs::special() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    static const float values[] = {0.0f,   -0.0f,  1.0f,   -1.0f,  0.5f,    2.0f,   3.0f,   -3.0f,
                                   1e-40f, -1e-40f, 1e-30f, 1e30f, -1e30f,  100.0f, -100.0f, 1000.0f,
                                   inf,    -inf,   std::numeric_limits<float>::quiet_NaN(), 0x1p21f, -0x1p21f};
    return values[rng_() % (sizeof values / sizeof values[0])];
}

// Per block (typical, preset) or per sample (nasty, specials).
float inputs::draw(role r, bool per_block) {
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * unit_(rng_); };
    auto pick = [&](std::initializer_list<float> v) { return *(v.begin() + rng_() % v.size()); };
    switch (family_) {
    case family::typical:
        switch (r) {
        case role::frequency: return uniform(20.0f, 2000.0f);
        case role::phase_mod: return per_block && rng_() % 2 ? 0.0f : uniform(0.0f, 1.0f);
        case role::power: return uniform(0.25f, 4.0f);
        case role::xfade: return uniform(0.0f, 1.0f);
        case role::breakpoint: return uniform(0.05f, 0.95f);
        }
        break;
    case family::preset:
        switch (r) {
        case role::frequency: return pick({55.0f, 110.0f, 220.0f, 440.0f, 1000.0f, 3520.0f, 0.0f});
        case role::phase_mod: return pick({0.0f, 0.25f, 0.5f});
        case role::power: return pick({0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f});
        case role::xfade: return pick({0.0f, 0.25f, 0.5f, 1.0f});
        case role::breakpoint: return pick({0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
        }
        break;
    case family::nasty:
        if (rng_() % 100 < 3) return special();
        switch (r) {
        case role::frequency: return rng_() % 8 == 0 ? 0.0f : uniform(-100000.0f, 100000.0f);
        case role::phase_mod: return uniform(-4.0f, 4.0f);
        case role::power: return uniform(-100.0f, 100.0f);
        case role::xfade: return uniform(-2.0f, 3.0f);
        case role::breakpoint: return uniform(-1.0f, 2.0f);
        }
        break;
    case family::specials:
        if (rng_() % 2) return special();
        family_ = family::typical;
        const float v = draw(r, false);
        family_ = family::specials;
        return v;
    }
    return 0.0f;
}

void inputs::block(const std::vector<role> &roles, int n, std::vector<std::vector<t_sample>> &in) {
    const bool per_block = family_ == family::typical || family_ == family::preset;
    held_.resize(roles.size());
    for (std::size_t k = 0; k < roles.size(); ++k) {
        // Held from block to block mostly, as a patch's controls are.
        if (held_[k] != held_[k] || rng_() % 8 == 0) held_[k] = draw(roles[k], true);
        in[k].resize(static_cast<std::size_t>(n));
        for (auto &v : in[k]) v = per_block ? held_[k] : draw(roles[k], false);
    }
}

float inputs::phase_message() {
    if (rng_() % 64 != 0) return std::numeric_limits<float>::quiet_NaN();
    if (family_ == family::typical || family_ == family::preset) return unit_(rng_);
    static const float cycles[] = {-2.5f, 0.3f, 1e6f, 1.0f, 0.0f, -0.0f, 7.75f};
    return cycles[rng_() % (sizeof cycles / sizeof cycles[0])];
}

void compare(const routines::class_routines &c, const std::vector<role> &roles, family f, long samples,
             std::uint32_t seed, tally &t) {
    std::vector<t_perfroutine> routines{c.library, c.vectors, c.counted};
    if (c.avx2) routines.push_back(c.avx2);
    std::vector<unsigned char> start(c.record_size);
    c.init(start.data());
    std::vector<std::vector<unsigned char>> rec(routines.size(), start);
    std::vector<std::vector<t_sample>> in(roles.size()), out(routines.size());
    inputs gen(f, seed);
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    std::uniform_int_distribution<int> length(1, 300);
    const long before = routines::counted_vectors::library_lanes;
    long done = 0;
    while (done < samples) {
        const int n = rng() % 4 == 0 ? length(rng) : 64;
        gen.block(roles, n, in);
        const float cycles = gen.phase_message();
        const bool ftz = gen.flush_to_zero();
        for (std::size_t v = 0; v < routines.size(); ++v) {
            if (cycles == cycles) c.set_phase(rec[v].data(), cycles);
            out[v].assign(static_cast<std::size_t>(n), 0.0f);
            std::vector<t_int> w{0, reinterpret_cast<t_int>(rec[v].data())};
            for (auto &inlet : in) w.push_back(reinterpret_cast<t_int>(inlet.data()));
            w.push_back(reinterpret_cast<t_int>(out[v].data()));
            w.push_back(n);
            set_host_flush_to_zero(ftz);
            routines[v](w.data());
            set_host_flush_to_zero(false);
        }
        for (std::size_t v = 1; v < routines.size(); ++v) {
            for (int i = 0; i < n; ++i) {
                if (std::memcmp(&out[0][i], &out[v][i], sizeof(t_sample)) == 0) continue;
                if (t.mismatches++ == 0) {
                    char text[200];
                    std::snprintf(text, sizeof text, "%s %s, routine %zu, sample %d of a block of %d: %a instead of %a",
                                  c.name, family_name(f), v, i, n, static_cast<double>(out[v][i]),
                                  static_cast<double>(out[0][i]));
                    t.first_mismatch = text;
                }
            }
            if (rec[v] != rec[0] && t.mismatches++ == 0) t.first_mismatch = std::string(c.name) + ": the records differ after a block";
        }
        done += n;
    }
    t.samples += done;
    t.library_lanes += routines::counted_vectors::library_lanes - before;
}

}  // namespace check

namespace {

using namespace check;

constexpr int batch = 256;

void enclose_batch(const double *x, double *lo, double *hi) {
    for (int i = 0; i < batch; ++i) {
        const auto c = wavetrove::verified::enclose_cos(x[i]);
        lo[i] = c.lo;
        hi[i] = c.hi;
    }
}

__attribute__((target("avx2"), flatten)) void enclose_batch_avx2(const double *x, double *lo, double *hi) {
    enclose_batch(x, lo, hi);
}

struct cos_result {
    unsigned long long checked = 0, held = 0, failures = 0;
    double widest_use = 0.0;  // the largest |library - midpoint| / half-width
    std::string first_failure;
};

// Floats b, b + stride, ... below 2^32, from `first`.
void sweep_cos(std::uint64_t first, std::uint64_t stride, std::uint64_t step, bool avx2, cos_result &r) {
    double x[batch], lo[batch], hi[batch];
    for (std::uint64_t start = first; start < (1ull << 32); start += step) {
        int n = 0;
        for (std::uint64_t b = start; n < batch; b += stride, ++n) {
            const auto bits = static_cast<std::uint32_t>(b < (1ull << 32) ? b : 0);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            x[n] = static_cast<double>(f);
        }
        if (avx2) {
            enclose_batch_avx2(x, lo, hi);
        } else {
            enclose_batch(x, lo, hi);
        }
        for (int i = 0; i < batch; ++i) {
            if (start + static_cast<std::uint64_t>(i) * stride >= (1ull << 32)) break;
            ++r.checked;
            const bool in_reach = std::fabs(x[i]) <= 0x1p20;
            const double c = std::cos(x[i]);
            bool ok;
            if (!in_reach) {
                ok = lo[i] != lo[i] && hi[i] != hi[i];
            } else {
                ++r.held;
                const double below = std::nextafter(c, -2.0), above = std::nextafter(c, 2.0);
                ok = lo[i] <= below && above <= hi[i];
                const double mid = 0.5 * (lo[i] + hi[i]), half = 0.5 * (hi[i] - lo[i]);
                r.widest_use = std::max(r.widest_use, std::fabs(c - mid) / half);
            }
            if (!ok && r.failures++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text, "cos(%a) = %a outside [%a, %a] (%s build)", x[i], c, lo[i], hi[i],
                              avx2 ? "AVX2" : "baseline");
                r.first_failure = text;
            }
        }
    }
}

int run_cos(std::uint64_t stride, int threads) {
    int status = 0;
    for (const bool avx2 : {false, true}) {
        if (avx2 && !routines::has_avx2()) {
            std::printf("cos: no AVX2 on this processor, its build not checked\n");
            continue;
        }
        std::vector<cos_result> results(static_cast<std::size_t>(threads));
        std::vector<std::thread> pool;
        const std::uint64_t step = stride * batch * static_cast<std::uint64_t>(threads);
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(sweep_cos, static_cast<std::uint64_t>(t) * stride * batch, stride, step, avx2,
                              std::ref(results[static_cast<std::size_t>(t)]));
        for (auto &p : pool) p.join();
        cos_result all;
        for (const auto &r : results) {
            all.checked += r.checked;
            all.held += r.held;
            all.failures += r.failures;
            all.widest_use = std::max(all.widest_use, r.widest_use);
            if (all.first_failure.empty()) all.first_failure = r.first_failure;
        }
        std::printf("cos, %s build: %llu floats (every %llu-th), %llu within reach; %llu failures; the library's "
                    "value uses at most %.3f of the half-width\n",
                    avx2 ? "AVX2" : "baseline", all.checked, static_cast<unsigned long long>(stride), all.held,
                    all.failures, all.widest_use);
        if (all.failures) {
            std::printf("  first: %s\n", all.first_failure.c_str());
            status = 1;
        }
    }
    return status;
}

int run_pow(long count) {
    std::mt19937_64 rng(20261223);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double special_bases[] = {0.0, -0.0, -1.0, -0.5, 1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0),
                                    0x1p-1022, 0x1p-1030, 0x1p-1074, std::numeric_limits<double>::max(), inf, -inf,
                                    nan, 2.0, 0.5};
    const float special_powers[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -2.0f, 3.0f, 1e-40f, -1e-40f, 1e30f,
                                    -1e30f, 100.0f, -100.0f, 1023.0f, 1075.0f, std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    long held = 0, failures = 0;
    std::string first;
    for (long k = 0; k < count; ++k) {
        const int kind = static_cast<int>(rng() % 8);
        double lo = kind == 0 ? special_bases[rng() % std::size(special_bases)]
                              : std::ldexp(1.0 + unit(rng), static_cast<int>(rng() % 2100) - 1050);
        if (kind == 1) lo = std::nextafter(1.0, rng() % 2 ? 0.0 : 2.0) + (unit(rng) - 0.5) * 0x1p-30;
        const double hi = rng() % 2 ? lo : lo * (1.0 + std::ldexp(unit(rng), -20 - static_cast<int>(rng() % 40)));
        float p;
        switch (rng() % 4) {
        case 0: p = special_powers[rng() % std::size(special_powers)]; break;
        case 1: p = static_cast<float>(-100.0 + 200.0 * unit(rng)); break;
        case 2: p = static_cast<float>(-4.0 + 8.0 * unit(rng)); break;
        default: p = static_cast<float>((1010.0 + 40.0 * (unit(rng) - 0.5)) / std::log2(lo)); break;
        }
        const double power = static_cast<double>(p);
        // As the frame calls it, with the powers raise() takes without pow left out.
        if (power == 0.0 || power == 1.0) continue;
        const double spread = (hi - lo) / lo;
        double from, to;
        wavetrove::verified::enclose_pow<1>(&lo, &spread, &power, &from, &to);
        if (from != from) continue;
        ++held;
        bool ok = true;
        for (const double b : {lo, hi}) {
            // pow of a positive base is never negative, whatever the library.
            const double r = std::pow(b, power);
            ok = ok && from <= std::max(std::nextafter(r, -inf), 0.0) && std::nextafter(r, inf) <= to;
        }
        if (!ok && failures++ == 0) {
            char text[200];
            std::snprintf(text, sizeof text, "pow([%a, %a], %a) = [%a, %a] outside [%a, %a]", lo, hi, power,
                          std::pow(lo, power), std::pow(hi, power), from, to);
            first = text;
        }
    }
    std::printf("pow: %ld drawn (base, spread, power), %ld within reach; %ld failures\n", count, held, failures);
    if (failures) std::printf("  first: %s\n", first.c_str());
    return failures ? 1 : 0;
}

// How the values of an inlet are drawn, by its name in the class table.
role role_of(const wavetrove_classes::class_info &c, const char *inlet) {
    static const struct {
        const char *name;
        role drawn_as;
    } named[] = {{"frequency", role::frequency}, {"phase_mod", role::phase_mod}, {"xfade", role::xfade},
                 {"breakpoint", role::breakpoint}, {"power", role::power},    {"rise_power", role::power},
                 {"fall_power", role::power}};
    for (const auto &n : named)
        if (std::strcmp(inlet, n.name) == 0) return n.drawn_as;
    throw std::invalid_argument(std::string(c.name) + ": no way to draw the values of its inlet " + inlet);
}

int run_pipeline(long samples, int threads) {
    int status = 0;
    struct checked {
        const routines::class_routines &routines;
        std::vector<role> roles;  // of the signal inlets, in order
    };
    std::vector<checked> classes;
    for (const auto &c : wavetrove_classes::all) {
        std::vector<role> roles;
        for (std::size_t i = 0; i < c.signal_inlets; ++i) roles.push_back(role_of(c, c.inlets[i].name));
        classes.push_back({routines::of(c.module), roles});
    }
    std::printf("pipeline: %s\n", routines::has_avx2() ? "library calls, vector path, its AVX2 build"
                                             : "library calls, vector path (no AVX2 on this processor)");
    for (const auto &c : classes) {
        for (const family f : families) {
            std::vector<tally> tallies(static_cast<std::size_t>(threads));
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&, t] {
                    compare(c.routines, c.roles, f, samples / threads, static_cast<std::uint32_t>(1000 * t + 17),
                            tallies[static_cast<std::size_t>(t)]);
                });
            for (auto &p : pool) p.join();
            tally all;
            for (const auto &t : tallies) {
                all.samples += t.samples;
                all.library_lanes += t.library_lanes;
                all.mismatches += t.mismatches;
                if (all.first_mismatch.empty()) all.first_mismatch = t.first_mismatch;
            }
            std::printf("  %-9s %-8s %12ld samples, %10ld to the library (%.2e), %ld mismatches\n", c.routines.name,
                        family_name(f), all.samples, all.library_lanes,
                        static_cast<double>(all.library_lanes) / static_cast<double>(all.samples), all.mismatches);
            if (all.mismatches) {
                std::printf("    first: %s\n", all.first_mismatch.c_str());
                status = 1;
            }
        }
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "cos" && argc == 4) return run_cos(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]));
    if (what == "pow" && argc == 3) return run_pow(std::atol(argv[2]));
    if (what == "pipeline" && argc == 4) {
        try {
            return run_pipeline(std::atol(argv[2]), std::atoi(argv[3]));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vector_path_check: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: %s cos STRIDE THREADS | pow COUNT | pipeline SAMPLES THREADS\n", argv[0]);
    return 2;
}
