// The frame's phase arithmetic: cycle fraction and accumulator wrap.
#include "oscframe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using wavetrove::cycle_fraction;

// The wrap as the plain single-precision loops; only for phases where they end.
int wrap_by_loops(float &phase) {
    int subtracted = 0;
    while (phase > 8192.0f) {
        phase -= 8192.0f;
        ++subtracted;
    }
    while (phase < 0.0f) phase += 8192.0f;
    return subtracted < 2 ? subtracted : 2;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(wavetrove::wrap(nan), 0);
    EXPECT_TRUE(std::isnan(nan));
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

}  // namespace
