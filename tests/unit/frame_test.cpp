// The frame in process: its phase arithmetic (cycle fraction, accumulator wrap), its
// rounding of the output, and the perform loop's protocol with a shape, on a toy one.
#include "frame/bits.hpp"
#include "oscframe.hpp"
#include "peakWave~.hpp"
#include "reference_harness.hpp"
#include "strayWave~.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

using reference::wrap_by_loops;
using wavetrove::chunk;
using wavetrove::cycle_fraction;

bool same_bits(float a, float b) { return wavetrove::bits_of(a) == wavetrove::bits_of(b); }

TEST(CycleFraction, BringsValuesIntoOneCycle) {
    const struct {
        float v, expected;
    } cases[] = {{0.25f, 0.25f}, {2.75f, 0.75f},  {1.0f, 0.0f},   {0.0f, 1.0f},     {-0.0f, 1.0f},
                 {-0.25f, 0.75f}, {-1.0f, 1.0f}, {-1.25f, 0.75f}, {-0x1p-25f, 1.0f}, {-0x1p-30f, 1.0f},
                 {-16777215.0f, 1.0f}, {16777216.0f, 0.0f}, {2147483520.0f, 0.0f}};
    for (const auto &c : cases) EXPECT_TRUE(same_bits(cycle_fraction(c.v), c.expected)) << c.v;
}

TEST(CycleFraction, IsDefinedBeyondTheIntegerRange) {
    // Such floats are whole numbers: no fraction left. Infinities and NaN have none.
    EXPECT_EQ(cycle_fraction(2147483648.0f), 0.0f);
    EXPECT_EQ(cycle_fraction(-2147483648.0f), 0.0f);
    EXPECT_EQ(cycle_fraction(3.0e38f), 0.0f);
    EXPECT_TRUE(std::isnan(cycle_fraction(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(cycle_fraction(-std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(cycle_fraction(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Wrap, MatchesTheLoopsAtTheBoundaries) {
    const float boundaries[] = {0.0f, 8192.0f, 16384.0f, 24576.0f, 0x1p24f, 0x1p30f};
    for (float b : boundaries) {
        for (float sign : {1.0f, -1.0f}) {
            float p = sign * b;
            for (int i = 0; i < 40; ++i) p = std::nextafter(p, -std::numeric_limits<float>::infinity());
            for (int i = 0; i < 80; ++i, p = std::nextafter(p, std::numeric_limits<float>::infinity())) {
                float fast = p;
                float slow = p;
                const int fast_cycles = wavetrove::wrap(fast);
                const int slow_cycles = wrap_by_loops(slow);
                ASSERT_TRUE(same_bits(fast, slow)) << p << " wraps to " << fast << ", loops give " << slow;
                ASSERT_EQ(fast_cycles, slow_cycles) << p;
            }
        }
    }
}

TEST(Wrap, MatchesTheLoopsBelowWhereTheyStopEnding) {
    // Up to 2^37 + 32768 the loops end, after as many as 2^24 passes.
    float p = 0x1p37f;
    for (int i = 0; i < 3; ++i) p = std::nextafter(p, 0.0f);
    for (; p < 0x1p37f + 32768.0f; p = std::nextafter(p, std::numeric_limits<float>::infinity())) {
        for (float signed_p : {p, -p}) {
            float fast = signed_p;
            float slow = signed_p;
            ASSERT_EQ(wavetrove::wrap(fast), wrap_by_loops(slow)) << signed_p;
            ASSERT_TRUE(same_bits(fast, slow)) << signed_p;
        }
    }
}

TEST(Wrap, MatchesTheLoopsOverEveryMagnitude) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-30.0f, 24.0f);  // the loops take up to 2^11 passes
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 200000; ++i) {
        float p = unit(rng) * std::exp2(exponent(rng));
        float fast = p;
        float slow = p;
        const int fast_cycles = wavetrove::wrap(fast);
        ASSERT_EQ(fast_cycles, wrap_by_loops(slow)) << p;
        ASSERT_TRUE(same_bits(fast, slow)) << p;
    }
}

TEST(Wrap, IsTheExactRemainderWhereTheLoopsWouldTakeLong) {
    // Above 2^24 the loops take millions of passes; the exact remainder stands in for them.
    auto by_remainder = [](float p) {
        const float rest = std::fmod(p, 8192.0f);
        if (p > 0.0f) return rest == 0.0f ? 8192.0f : rest;
        return rest == 0.0f ? 0.0f : rest + 8192.0f;
    };
    std::vector<float> phases;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> exponent(24.0f, 37.0f);
    for (int i = 0; i < 200000; ++i) phases.push_back(std::exp2(exponent(rng)));
    for (float b : {0x1p35f, 0x1p36f}) {  // where the rounding of whole cycles changes its means
        float p = b;
        for (int i = 0; i < 40; ++i) p = std::nextafter(p, 0.0f);
        for (int i = 0; i < 80; ++i, p = std::nextafter(p, std::numeric_limits<float>::infinity())) phases.push_back(p);
    }
    for (float magnitude : phases) {
        for (float p : {magnitude, -magnitude}) {
            float fast = p;
            EXPECT_EQ(wavetrove::wrap(fast), p > 0.0f ? 2 : 0) << p;
            ASSERT_TRUE(same_bits(fast, by_remainder(p))) << p << " wraps to " << fast;
        }
    }
}

TEST(Wrap, SpecialValues) {
    const struct {
        float p, expected;
        int cycles;
    } cases[] = {
        {8192.0f, 8192.0f, 0},  {8192.5f, 0.5f, 1},    {-0.5f, 8191.5f, 0},  {0.0f, 0.0f, 0},
        {-0x1p-30f, 8192.0f, 0},  // rounds up to a whole cycle, as one addition does
        {-8192.0f, 0.0f, 0},    {-16384.0f, 0.0f, 0}, {16384.0f, 8192.0f, 1}, {16384.5f, 0.5f, 2},
        // Where the loops never end: every float there is a whole number of cycles.
        {0x1p38f, 8192.0f, 2},  {-0x1p38f, 0.0f, 0},  {std::numeric_limits<float>::infinity(), 8192.0f, 2},
        {-std::numeric_limits<float>::infinity(), 0.0f, 0},
    };
    for (const auto &c : cases) {
        float p = c.p;
        EXPECT_EQ(wavetrove::wrap(p), c.cycles) << c.p;
        EXPECT_TRUE(same_bits(p, c.expected)) << c.p << " wraps to " << p;
    }
    // A NaN phase starts the cycle again, counting no cycle.
    for (float nan : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(wavetrove::wrap(nan), 0);
        EXPECT_TRUE(same_bits(nan, 0.0f));
    }
}

TEST(ToSample, RoundsToNearestAndZeroesBelowTheSmallestNormal) {
    const struct {
        double result;
        float expected;
    } cases[] = {{0.1, 0.1f},           {-1.0, -1.0f},      {0x1p-126, 0x1p-126f}, {-0x1p-126, -0x1p-126f},
                 {0x1p-126 - 0x1p-151, 0.0f}, {-0x1p-130, -0.0f}, {1e-300, 0.0f},        {-0.0, -0.0f},
                 {1e39, std::numeric_limits<float>::infinity()}};
    for (const auto &c : cases) EXPECT_TRUE(same_bits(wavetrove::to_sample(c.result), c.expected)) << c.result;
    EXPECT_TRUE(std::isnan(wavetrove::to_sample(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Raise, SkipsPowOnlyWhereExact) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(wavetrove::raise(nan, 0.0), 1.0);
    EXPECT_EQ(wavetrove::raise(0.0, -0.0), 1.0);
    EXPECT_TRUE(std::signbit(wavetrove::raise(-0.0, 1.0)));
    EXPECT_EQ(wavetrove::raise(0.3, 2.5), std::pow(0.3, 2.5));
}

// A toy class for the perform loop, driven without a module: its hooks log what they
// are called with, so that the order of the stages, the phase chain and the handling of
// a chunk's padding show.
struct toy_record {
    t_object obj;
    t_float x_f;
    float x_phase;
    std::uint32_t x_calls;  // sequential calls for real samples
    std::uint32_t x_cycles;  // cycles the wrap took off
    float x_sifactor;
    float x_twopi;
    float x_sr;
};

struct hook_call {
    char hook;  // s sequential, w cycles_subtracted, h shape, b base, o output
    int lane;
    double value;  // the state, the cycles, the lane's input, the cosine, pow's result
    bool operator==(const hook_call &other) const {
        return hook == other.hook && lane == other.lane && value == other.value;
    }
};

std::ostream &operator<<(std::ostream &os, const hook_call &c) {
    return os << c.hook << "[" << c.lane << "] " << c.value;
}

std::vector<hook_call> hook_calls;
float shape_twopi;

struct toy_shape : wavetrove::shape_base<toy_record> {
    enum inlet { frequency, exponent, inlet_count };
    static constexpr const char *hint = "";

    struct state {
        std::uint32_t calls, cycles;
    };

    struct lanes {
        double angle[chunk];
        double exponent[chunk];
    };

    static state load(const toy_record &x) { return {x.x_calls, x.x_cycles}; }
    static void store(toy_record &x, const state &s) {
        x.x_calls = s.calls;
        x.x_cycles = s.cycles;
    }
    static void sequential(state &s, lanes &, int i) { hook_calls.push_back({'s', i, static_cast<double>(s.calls++)}); }
    static void run_without_wrap(state &s, lanes &l, int from, int n) {
        for (int i = from; i < from + n; ++i) sequential(s, l, i);
    }
    static void cycles_subtracted(state &s, lanes &, int i, int cycles) {
        s.cycles += static_cast<std::uint32_t>(cycles);
        hook_calls.push_back({'w', i, static_cast<double>(cycles)});
    }
    static void shape(lanes &l, const float *phases, const wavetrove::chunk_inputs<toy_shape> &in, float twopi) {
        shape_twopi = twopi;
        for (int i = 0; i < chunk; ++i) {
            l.angle[i] = static_cast<double>(phases[i]);
            l.exponent[i] = static_cast<double>(in[exponent][i]);
            hook_calls.push_back({'h', i, l.exponent[i]});
        }
    }
    static double base(const lanes &, int i, double cosine) {
        hook_calls.push_back({'b', i, cosine});
        return cosine + 2.0;
    }
    static t_sample output(const lanes &, int i, double raised) {
        hook_calls.push_back({'o', i, raised});
        return static_cast<t_sample>(raised);
    }
};

// A shape whose base weighs the cosine by a lane's own weight, and which notes every
// cosine its base is given.
struct weighed_shape : wavetrove::shape_base<toy_record> {
    enum inlet { frequency, inlet_count };
    struct lanes {
        double angle[chunk];
        double exponent[chunk];
        float weight[chunk];
    };
    static inline std::vector<double> cosines;
    static double base(const lanes &l, int i, double cosine) {
        cosines.push_back(cosine);
        return 0.5 + cosine * 0.25 * static_cast<double>(l.weight[i]);
    }
    static float cosine_weight(const lanes &l, int i) { return l.weight[i]; }
    static t_sample output(const lanes &, int, double raised) { return wavetrove::to_sample(raised); }
};

// cos is left out only where every lane of the block weighs it by +0 and has a finite
// angle (the padding's lanes do not count); the samples are those of cos on every lane.
TEST(Evaluation, LeavesCosOutOnlyWhereEveryLaneWeighsItByPlusZero) {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        int count;
        float odd_weight;  // lane 3's weight; every other lane's is +0
        double odd_angle;  // lane 3's angle
        bool cos_left_out;
    } cases[] = {
        {"every weight +0", chunk, 0.0f, 0.5, true},
        {"a short block, the padding's weights 1", 5, 0.0f, 0.5, true},
        {"one weight -0", chunk, -0.0f, 0.5, false},
        {"one weight the least subnormal", chunk, 0x1p-149f, 0.5, false},
        {"one angle infinite", chunk, 0.0f, inf, false},
        {"one angle NaN", chunk, 0.0f, nan, false},
    };
    for (const auto &c : cases) {
        weighed_shape::lanes l;
        for (int i = 0; i < chunk; ++i) {
            l.angle[i] = i == 3 ? c.odd_angle : 0.5 + i;
            l.exponent[i] = i % 3 == 0 ? 1.0 : 2.5;
            l.weight[i] = i == 3 ? c.odd_weight : i < c.count ? 0.0f : 1.0f;
        }
        std::vector<t_sample> expected;
        for (int i = 0; i < c.count; ++i)
            expected.push_back(weighed_shape::output(
                l, i, wavetrove::raise(weighed_shape::base(l, i, std::cos(l.angle[i])), l.exponent[i])));
        const auto check = [&](const char *evaluation, auto outputs) {
            weighed_shape::cosines.clear();
            std::vector<t_sample> out(chunk);
            outputs(out.data());
            const bool left_out = std::all_of(weighed_shape::cosines.begin(), weighed_shape::cosines.end(),
                                              [](double cosine) { return cosine == wavetrove::ignored_cosine; });
            EXPECT_EQ(left_out, c.cos_left_out) << evaluation << ", " << c.name;
            for (int i = 0; i < c.count; ++i)
                EXPECT_TRUE(same_bits(out[i], expected[i])) << evaluation << ", " << c.name << ", lane " << i;
        };
        check("library calls",
              [&](t_sample *out) { wavetrove::library_calls::outputs<weighed_shape>(l, c.count, out); });
#if defined(__x86_64__) || defined(__aarch64__)
        check("vector path",
              [&](t_sample *out) { wavetrove::verified_vectors::outputs<weighed_shape>(l, c.count, out); });
#endif
    }
}

#if defined(__x86_64__)
// The build each processor is given, from its CPUID and XCR0 bits: AVX2 only with AVX,
// the system saving the YMM state and AVX2 itself; FMA only on top of those, so that a
// processor (or a hypervisor) offering AVX2 without FMA gets the AVX2 build without it.
TEST(Dispatch, ChoosesTheBuildFromTheProcessorsBits) {
    using wavetrove::routine_build;
    constexpr unsigned osxsave = bit_OSXSAVE, avx = bit_AVX, fma = 1u << 12, avx2 = bit_AVX2;
    constexpr unsigned xmm_ymm = 6u;
    const struct {
        const char *name;
        wavetrove::processor_bits bits;
        routine_build expected;
    } cases[] = {
        {"nothing", {0u, 0u, 0u}, routine_build::baseline},
        {"AVX2 and FMA", {osxsave | avx | fma, xmm_ymm, avx2}, routine_build::avx2_fma},
        {"AVX2 without FMA", {osxsave | avx, xmm_ymm, avx2}, routine_build::avx2},
        {"FMA without AVX2", {osxsave | avx | fma, xmm_ymm, 0u}, routine_build::baseline},
        {"no AVX", {osxsave | fma, xmm_ymm, avx2}, routine_build::baseline},
        {"YMM state not saved", {osxsave | avx | fma, 2u, avx2}, routine_build::baseline},
        {"XMM state not saved", {osxsave | avx | fma, 4u, avx2}, routine_build::baseline},
        {"no OSXSAVE", {avx | fma, xmm_ymm, avx2}, routine_build::baseline},
        {"every other bit set", {~0u, ~0u, ~0u}, routine_build::avx2_fma},
        {"every bit but FMA", {~fma, ~0u, ~0u}, routine_build::avx2},
    };
    for (const auto &c : cases) EXPECT_EQ(wavetrove::build_for(c.bits), c.expected) << c.name;
}

// On the processor the test runs on (natively, and under qemu's models without AVX2 and
// without FMA): the bits read as the compiler's own detection reads them, and the routine
// scheduled accordingly, the FMA build only for a shape that has one.
TEST(Dispatch, SchedulesThisProcessorsBuild) {
    using wavetrove::routine_build;
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2"), fma = avx2 && __builtin_cpu_supports("fma");
    const routine_build expected = fma ? routine_build::avx2_fma : avx2 ? routine_build::avx2 : routine_build::baseline;
    EXPECT_EQ(wavetrove::build_for(wavetrove::this_processor()), expected);
    const t_perfroutine baseline = wavetrove::perform<wavetrove::peakWave_shape>;
    const t_perfroutine peak = wavetrove::perform_for_this_processor<wavetrove::peakWave_shape>(baseline);
    EXPECT_EQ(peak, fma    ? wavetrove::perform_avx2_fma<wavetrove::peakWave_shape>
                    : avx2 ? wavetrove::perform_avx2<wavetrove::peakWave_shape>
                           : baseline);
    const t_perfroutine stray_baseline = wavetrove::perform<wavetrove::strayWave_shape>;
    EXPECT_EQ(wavetrove::perform_for_this_processor<wavetrove::strayWave_shape>(stray_baseline),
              avx2 ? wavetrove::perform_avx2<wavetrove::strayWave_shape> : stray_baseline);
}
#endif

// Per chunk: the sequential hook for every lane in turn, each real sample's followed by
// its phase advance (the wrap's hook where it took off cycles), the padding's on a copy of
// the state, which the real state does not see; then the shape over every lane, with the padding's inputs 0; then, by the
// library's calls, cos, the base for every lane (1 for the padding's cosine), pow and the output for the real samples
// only. Nothing past the block is read or written. The same with a frequency held, whose
// phases come in closed form between the wraps.
TEST(Perform, RunsTheShapesHooksInOrderAndLeavesThePaddingOut) {
    const float changing[] = {1000.0f, 7000.0f, 9000.0f, 0.0f, -3000.0f, 17000.0f, 300.0f, 20000.0f};
    const float held[] = {300.0f, 300.0f, 300.0f, 300.0f, 300.0f, 300.0f, 300.0f, 300.0f};
    constexpr float beyond = 99999.0f;  // past the block in every buffer
    for (const float *frequencies : {changing, held})
    for (const int n : {0, 1, chunk - 1, chunk, 2 * chunk + 3}) {
        toy_record x{};
        x.x_phase = 5000.0f;
        x.x_sifactor = 1.0f;  // the frequency is the advance in units
        x.x_twopi = 0.5f;
        float phase = x.x_phase;
        std::uint32_t calls = 0, cycles = 0;
        for (int block = 0; block < 2; ++block) {  // the state carries on through the record
            std::vector<t_sample> f(n + chunk, beyond), e(n + chunk, beyond), out(n + chunk, beyond);
            for (int i = 0; i < n; ++i) {
                f[i] = frequencies[(i + block) % 8];
                e[i] = 0.5f + 0.25f * static_cast<float>(i % 7);
            }
            std::vector<hook_call> expected;
            std::vector<float> expected_out;
            for (int start = 0; start < n; start += chunk) {
                const int count = std::min(chunk, n - start);
                std::vector<float> phases;
                std::uint32_t padding_calls = calls;  // counted on a copy of the state
                for (int i = 0; i < chunk; ++i) {
                    if (i >= count) {
                        expected.push_back({'s', i, static_cast<double>(padding_calls++)});
                        continue;
                    }
                    padding_calls = calls + 1;
                    expected.push_back({'s', i, static_cast<double>(calls++)});
                    phases.push_back(phase);
                    if (const int k = reference::advance(phase, f[start + i], 1.0f)) {
                        cycles += static_cast<std::uint32_t>(k);
                        expected.push_back({'w', i, static_cast<double>(k)});
                    }
                }
                for (int i = 0; i < chunk; ++i)
                    expected.push_back({'h', i, i < count ? static_cast<double>(e[start + i]) : 0.0});
                for (int i = 0; i < chunk; ++i)
                    expected.push_back({'b', i, i < count ? std::cos(static_cast<double>(phases[i])) : 1.0});
                for (int i = 0; i < count; ++i) {
                    const double raised =
                        std::pow(std::cos(static_cast<double>(phases[i])) + 2.0, static_cast<double>(e[start + i]));
                    expected.push_back({'o', i, raised});
                    expected_out.push_back(static_cast<float>(raised));
                }
            }
            hook_calls.clear();
            t_int w[] = {0, reinterpret_cast<t_int>(&x), reinterpret_cast<t_int>(f.data()),
                         reinterpret_cast<t_int>(e.data()), reinterpret_cast<t_int>(out.data()), n};
            EXPECT_EQ((wavetrove::perform<toy_shape, wavetrove::library_calls>(w)), w + 6) << n;
            const auto [got, want] =
                std::mismatch(hook_calls.begin(), hook_calls.end(), expected.begin(), expected.end());
            if (got != hook_calls.end() || want != expected.end()) {
                ADD_FAILURE() << "block of " << n << ", call " << got - hook_calls.begin() << ": "
                              << (got != hook_calls.end() ? ::testing::PrintToString(*got) : "none") << " instead of "
                              << (want != expected.end() ? ::testing::PrintToString(*want) : "none");
            }
            if (n > 0) {
                EXPECT_EQ(shape_twopi, 0.5f);
            }
            for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], expected_out[i]) << i << " of " << n;
            for (int i = n; i < n + chunk; ++i) EXPECT_EQ(out[i], beyond) << i << " of " << n;
            EXPECT_EQ(x.x_phase, phase) << n;
            EXPECT_EQ(x.x_calls, calls) << n;
            EXPECT_EQ(x.x_cycles, cycles) << n;
        }
    }
}

}  // namespace
