// The phase in closed form against the sequential loop, as a program: the perform
// loop's phases, its sequential calls and its wraps (sample and cycles) bit for bit
// those of one sample after another, in the baseline build and in an AVX2 build:
//   - every start phase in [2048, 8192] with the advances +-(75 + 2^-12), which ties in
//     [4096, 8192), and +-440 Hz at 48 kHz;
//   - every advance in [64, 128), in [2^-25, 2^-24) and every subnormal one, both signs,
//     each from a start phase drawn over the bit patterns of [0, 8192];
//   - random and adversarial blocks: starts and advances of every magnitude and the
//     special values, ties, frequencies held, changing in one lane, changing in every
//     lane, blocks of any length carried on from one to the next.
// 512 samples a case. With STRIDE, every STRIDE-th case of each family alone.
// Prints what it checked and exits non-zero on any difference.
//
// usage: phase_run_check STRIDE THREADS
#include "frame/bits.hpp"
#include "phase_probe.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using wavetrove::bits_of;
using wavetrove::float_of;

constexpr int samples = 512;

bool has_avx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

struct tested {
    const char *name;
    t_perfroutine routine;
};

std::vector<tested> routines_tested() {
    std::vector<tested> r{{"baseline", probe::perform<probe::every_run>}};
#if defined(__x86_64__)
    if (has_avx2()) r.push_back({"AVX2", probe::perform_avx2<probe::every_run>});
#endif
    return r;
}

// A counter-based draw: the same for a case on every run.
std::uint64_t hashed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

struct draws {
    std::uint64_t state;
    std::uint32_t next() { return static_cast<std::uint32_t>(hashed(state++) >> 32); }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((std::uint64_t{next()} * n) >> 32); }
    // A phase in [0, 8192], uniform over the bit patterns: every binade alike.
    float phase_in_cycle() { return float_of(below(bits_of(8192.0f) + 1u)); }
};

// One case: blocks of these lengths from the record `start`, each sample's frequency.
struct block_case {
    probe::record start;
    std::vector<int> lengths;
    std::vector<t_sample> frequency;  // every block's, one after another
};

block_case held(float start, float si) {
    return {probe::at(start), {samples}, std::vector<t_sample>(samples, si)};
}

float special_phase(draws &d) {
    const float v[] = {0.0f,     -0.0f,   8192.0f, float_of(bits_of(8192.0f) - 1u), float_of(bits_of(8192.0f) + 1u),
                       4096.0f,  2048.0f, 1.0f,    float_of(1u),                 0x1p-126f,
                       -1.0f,    -8192.0f, 12288.0f, 1e30f, -1e30f,
                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
    return v[d.below(sizeof v / sizeof v[0])];
}

// (m + f/8) u for the unit u of the exponent field e: ties (f = 4) and the fractions
// around them, which round differently on a grid of half the spacing.
float aimed_advance(draws &d, std::uint32_t e, std::uint32_t m) {
    const float u = float_of((e - 23u) << 23);
    return (static_cast<float>(m) + static_cast<float>(d.below(8)) * 0.125f) * u;
}

// An advance of any magnitude and sign, now and then a special one or a tie.
float any_advance(draws &d) {
    const std::uint32_t sign = d.next() & 0x80000000u;
    switch (d.below(6)) {
        case 0: return float_of(sign | d.below(bits_of(8192.0f)));             // within a cycle
        case 1: return float_of(sign | d.below(bits_of(1000.0f) - bits_of(1.0f)) + bits_of(1.0f));
        case 2: return float_of(sign | d.below(0x7f800000u));                // any finite
        case 3: {
            const float v = aimed_advance(d, 100u + d.below(40u), d.below(1u << 16));
            return sign ? -v : v;
        }
        case 4: {
            const float v[] = {0.0f, 8192.0f, 16384.0f, 4096.0f, float_of(1u), 0x1p-24f, 0x1p-12f, 75.0f + 0x1p-12f,
                               std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
            const float x = v[d.below(sizeof v / sizeof v[0])];
            return sign ? -x : x;
        }
        default: return float_of(sign | d.below(bits_of(64.0f)));  // small
    }
}

block_case adversarial(std::uint64_t c) {
    draws d{hashed(c) ^ 0x5bd1e995u};
    block_case k;
    const std::uint32_t kind = d.below(5);
    float si = any_advance(d);
    if (kind == 3) {
        // A binade's own steps, few units or many, from within a block's reach of one of
        // its ends: runs that end on 2^k or 2^(k+1) exactly, and real steps onto them.
        const std::uint32_t e = 100u + d.below(40u);
        const std::uint32_t m = d.below(4) ? d.below(9) : d.below(1u << 16);
        const std::uint32_t reach = std::min(1u << 23, (m + 1u) * samples);
        const bool down = d.below(2);
        k.start = probe::at(float_of(down ? (e << 23) + d.below(reach) : ((e + 1u) << 23) - d.below(reach)));
        si = down ? -aimed_advance(d, e, m) : aimed_advance(d, e, m);
    } else {
        k.start = probe::at(kind == 0 ? special_phase(d) : kind == 1 ? float_of(d.next()) : d.phase_in_cycle());
    }
    int total = 0;
    while (total < samples) {
        const int n = d.below(3) == 0 ? probe::chunk * static_cast<int>(1u + d.below(4)) : 1 + static_cast<int>(d.below(300));
        k.lengths.push_back(n);
        total += n;
    }
    for (int at = 0; at < total; at += probe::chunk) {
        // Per chunk: the advance held, changed, changed in one lane, or changing every sample.
        const std::uint32_t how = d.below(8);
        if (how == 0) si = any_advance(d);
        const int lane = static_cast<int>(d.below(probe::chunk));
        for (int i = 0; i < probe::chunk && at + i < total; ++i) {
            float v = si;
            if (how == 1 && i == lane) v = d.below(2) ? any_advance(d) : float_of(bits_of(si) ^ 1u);
            if (how == 2) v = any_advance(d);
            if (how == 3 && i == lane) v = -si;  // +0 against -0 among them
            k.frequency.push_back(v);
        }
    }
    return k;
}

struct family {
    const char *name;
    std::uint64_t cases;
    block_case (*make)(std::uint64_t);
};

const float tie = 75.0f + 0x1p-12f;
const float f440 = static_cast<float>(440.0 * 8192.0 / 48000.0);

const family families[] = {
    {"every start in [2048, 8192], advance +-(75 + 2^-12) and +-440 Hz",
     (std::uint64_t{bits_of(8192.0f) - bits_of(2048.0f)} + 1u) * 4u,
     [](std::uint64_t c) {
         const float si[] = {tie, -tie, f440, -f440};
         return held(float_of(bits_of(2048.0f) + static_cast<std::uint32_t>(c / 4)), si[c % 4]);
     }},
    {"every advance in [64, 128), both signs", std::uint64_t{bits_of(128.0f) - bits_of(64.0f)} * 2u,
     [](std::uint64_t c) {
         draws d{hashed(c) ^ 1u};
         return held(d.phase_in_cycle(), float_of((bits_of(64.0f) + static_cast<std::uint32_t>(c / 2)) |
                                                    static_cast<std::uint32_t>(c % 2) << 31));
     }},
    {"every advance in [2^-25, 2^-24), both signs", std::uint64_t{bits_of(0x1p-24f) - bits_of(0x1p-25f)} * 2u,
     [](std::uint64_t c) {
         draws d{hashed(c) ^ 2u};
         return held(d.phase_in_cycle(), float_of((bits_of(0x1p-25f) + static_cast<std::uint32_t>(c / 2)) |
                                                    static_cast<std::uint32_t>(c % 2) << 31));
     }},
    {"every subnormal advance, both signs", std::uint64_t{bits_of(0x1p-126f) - 1u} * 2u,
     [](std::uint64_t c) {
         draws d{hashed(c) ^ 3u};
         return held(d.phase_in_cycle(),
                     float_of((1u + static_cast<std::uint32_t>(c / 2)) | static_cast<std::uint32_t>(c % 2) << 31));
     }},
    {"random and adversarial blocks", std::uint64_t{1} << 24, adversarial},
};

struct outcome {
    std::atomic<std::uint64_t> samples{0}, in_runs{0}, differences{0};
    std::mutex lock;
    std::string first;
};

// The case through the sequential loop and each routine tested: every output and the
// record after every block the same.
void check_case(const block_case &k, const std::vector<tested> &routines, outcome &o, std::uint64_t c) {
    std::vector<t_sample> want(k.frequency.size()), got(k.frequency.size());
    probe::record x = k.start;
    std::vector<probe::record> after;
    int at = 0;
    for (const int n : k.lengths) {
        probe::run(probe::perform<0>, x, k.frequency.data() + at, want.data() + at, n);
        after.push_back(x);
        at += n;
    }
    for (const tested &r : routines) {
        probe::record y = k.start;
        at = 0;
        bool same = true;
        for (std::size_t b = 0; b < k.lengths.size(); ++b) {
            const int n = k.lengths[b];
            probe::run(r.routine, y, k.frequency.data() + at, got.data() + at, n);
            const probe::record &e = after[b];
            same = same && bits_of(y.x_phase) == bits_of(e.x_phase) && y.x_calls == e.x_calls && y.x_wraps == e.x_wraps;
            at += n;
        }
        for (int i = 0; i < at; ++i) same = same && bits_of(got[static_cast<std::size_t>(i)]) == bits_of(want[static_cast<std::size_t>(i)]);
        if (r.routine == routines.front().routine) {
            o.samples += static_cast<std::uint64_t>(at);
            o.in_runs += y.x_in_runs;
        }
        if (!same && o.differences++ == 0) {
            int i = 0;
            while (i < at && bits_of(got[static_cast<std::size_t>(i)]) == bits_of(want[static_cast<std::size_t>(i)])) ++i;
            char text[200];
            std::snprintf(text, sizeof text, "case %llu, %s: start %a, advance %a, first difference at sample %d",
                          static_cast<unsigned long long>(c), r.name, static_cast<double>(k.start.x_phase),
                          static_cast<double>(k.frequency[0]), i);
            const std::lock_guard<std::mutex> hold(o.lock);
            o.first = text;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STRIDE THREADS\n", argv[0]);
        return 2;
    }
    const std::uint64_t stride = std::max(1ull, std::strtoull(argv[1], nullptr, 10));
    const int threads = std::max(1, std::atoi(argv[2]));
    const std::vector<tested> routines = routines_tested();
    std::printf("phase in closed form against the sequential loop (%s%s), every %llu-th case:\n",
                routines.front().name, routines.size() > 1 ? " and AVX2 builds" : " build",
                static_cast<unsigned long long>(stride));
    bool failed = false;
    for (const family &f : families) {
        outcome o;
        std::atomic<std::uint64_t> next{0};
        const std::uint64_t cases = (f.cases + stride - 1) / stride;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (std::uint64_t c; (c = next.fetch_add(256)) < cases;)
                    for (std::uint64_t k = c; k < std::min(cases, c + 256); ++k) check_case(f.make(k * stride), routines, o, k * stride);
            });
        for (auto &t : pool) t.join();
        std::printf("  %-66s %14llu samples, %5.1f %% in closed form, %llu differ%s\n", f.name,
                    static_cast<unsigned long long>(o.samples.load()),
                    100.0 * static_cast<double>(o.in_runs.load()) / static_cast<double>(std::max<std::uint64_t>(1, o.samples.load())),
                    static_cast<unsigned long long>(o.differences.load()), o.differences ? "" : "");
        if (o.differences) {
            std::printf("    %s\n", o.first.c_str());
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
