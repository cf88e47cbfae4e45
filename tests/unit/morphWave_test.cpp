// morphWave~ in the test host: the rise-and-fall wave, its segments and their powers, and
// the wave computed one sample at a time.
//
// Expected values assume the IEEE default that a test executable runs in (no flush to
// zero); none of the exact values below passes through a subnormal, and the comparisons
// with the sample-by-sample reference hold in either mode, both sides running in the same.
#include "pd_test_host.hpp"
#include "frame/bits.hpp"
#include "morphWave~.hpp"
#include "reference_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using wavetrove::bits_of;
using testhost::constant;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The shape controls of one sample, in inlet order after frequency and phase_mod.
struct shape {
    float xfade, breakpoint, rise_power, fall_power;
};

constexpr shape triangle{1.0f, 0.5f, 1.0f, 1.0f};
constexpr shape inverted_cosine{0.0f, 0.5f, 1.0f, 1.0f};

class MorphWave : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::reset();
        testhost::set_sample_rate(44100.0f);
        morph.setup();
    }
    static inline const testhost::module &morph = testhost::module::loaded("morphWave");

    static std::vector<std::vector<t_sample>> held(std::size_t n, float frequency, float phase_mod, shape s) {
        return {constant(n, frequency), constant(n, phase_mod), constant(n, s.xfade),
                constant(n, s.breakpoint), constant(n, s.rise_power), constant(n, s.fall_power)};
    }

    // The first output sample of a new block at the given phase (frequency 0).
    static float sample_at(float x_phase, shape s, float phase_mod = 0.0f) {
        testhost::object o(morph);
        o.fields<t_morphWave>().x_phase = x_phase;
        o.dsp(44100.0f, 1);
        return o.run(held(1, 0.0f, phase_mod, s))[0];
    }

    // A new object over one cycle and one sample more: at a rate of 8192 Hz a frequency
    // of 1 advances the phase one unit a sample, so sample i is computed at x_phase i.
    // Sample 0 is at u 1.0 (the end of a cycle), sample i at u i/8192, sample 8192 at u 0.
    static constexpr int cycle_length = 8193;
    static std::vector<t_sample> cycle(shape s) {
        testhost::object o(morph);
        o.dsp(8192.0f, cycle_length);
        return o.run(held(cycle_length, 1.0f, 0.0f, s));
    }
    static double u_of(int i) { return i == 0 ? 1.0 : i == 8192 ? 0.0 : i / 8192.0; }
};

TEST_F(MorphWave, TriangleIsExact) {
    const struct {
        float x_phase, expected;
    } cases[] = {{1024.0f, -0.5f}, {2048.0f, 0.0f}, {4096.0f, 1.0f}, {6144.0f, 0.0f}};
    for (const auto &c : cases) EXPECT_EQ(sample_at(c.x_phase, triangle), c.expected) << c.x_phase;

    const auto out = cycle(triangle);
    for (int i = 0; i < cycle_length; ++i) {
        const double u = u_of(i);
        const auto expected = static_cast<float>(u < 0.5 ? 4.0 * u - 1.0 : 3.0 - 4.0 * u);
        ASSERT_EQ(out[i], expected) << i;
    }
}

TEST_F(MorphWave, CrossfadeZeroGivesTheInvertedCosine) {
    const auto out = cycle(inverted_cosine);
    for (int i = 0; i < cycle_length; ++i) ASSERT_NEAR(out[i], -std::cos(2.0 * M_PI * u_of(i)), 1e-6) << i;
}

TEST_F(MorphWave, PowerTwoOnTheRisingSegment) {
    const shape s{1.0f, 0.5f, 2.0f, 1.0f};
    EXPECT_EQ(sample_at(2048.0f, s), -0.5f);
    EXPECT_EQ(sample_at(1024.0f, s), -0.875f);
    EXPECT_EQ(sample_at(6144.0f, s), 0.0f);  // the falling segment keeps its power 1
}

TEST_F(MorphWave, AtTheBreakpointTheWaveIsExactlyOne) {
    const float breakpoints[] = {0.5f, 0.25f, 0.75f, 0.3f, 0.001f, 0.999f};
    const float powers[] = {-1000.0f, -3.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f, 7.25f, 1000.0f, inf, -inf, nan};
    for (float b : breakpoints) {
        for (int step = 0; step <= 20; ++step) {
            const float xfade = step / 20.0f;
            for (float rise : powers) {
                for (float fall : powers) {
                    // x_phase b * 8192 is exact, and so is u = b.
                    const float out = sample_at(b * 8192.0f, {xfade, b, rise, fall});
                    ASSERT_EQ(out, 1.0f) << "breakpoint " << b << " xfade " << xfade << " powers " << rise << " "
                                         << fall;
                }
            }
        }
    }
}

TEST_F(MorphWave, FirstSampleOfANewObjectTakesTheFallPower) {
    const float breakpoints[] = {-2.0f, -1.0f, 0.0f, 0.25f, 0.5f, 0.999f};
    const float xfades[] = {0.0f, 0.3f, 0.5f, 1.0f};
    const float rise_powers[] = {-3.0f, 0.0f, 1.0f, 2.0f, 7.5f, nan};
    const struct {
        float fall_power, expected;
    } falls[] = {{1.0f, -1.0f}, {2.0f, -1.0f}, {0.0f, 1.0f}};
    for (float b : breakpoints)
        for (float xfade : xfades)
            for (float rise : rise_powers)
                for (const auto &f : falls) {
                    testhost::object o(morph);  // x_phase 0: u is 1.0
                    ASSERT_TRUE(o.dsp(44100.0f, 1));
                    const float out = o.run(held(1, 440.0f, 0.0f, {xfade, b, rise, f.fall_power}))[0];
                    ASSERT_EQ(out, f.expected)
                        << "breakpoint " << b << " xfade " << xfade << " rise " << rise << " fall " << f.fall_power;
                }
}

TEST_F(MorphWave, PhaseAtExactly8192StartsTheRisingSegment) {
    const float breakpoints[] = {1e-6f, 0.25f, 0.5f, 1.0f, 2.0f, 100.0f};
    const float xfades[] = {0.0f, 0.3f, 0.5f, 1.0f};
    for (float b : breakpoints)
        for (float xfade : xfades) {
            // u is 0, so the fall power is not used, not even a NaN.
            EXPECT_EQ(sample_at(8192.0f, {xfade, b, 1.0f, nan}), -1.0f) << b << " " << xfade;
            EXPECT_EQ(sample_at(8192.0f, {xfade, b, 0.0f, 1.0f}), 1.0f) << b << " " << xfade;
        }
}

TEST_F(MorphWave, BreakpointZeroIsAFallingSawtooth) {
    const auto out = cycle({1.0f, 0.0f, 1.0f, 1.0f});
    for (int i = 0; i < cycle_length; ++i) ASSERT_EQ(out[i], static_cast<float>(1.0 - 2.0 * u_of(i))) << i;
    EXPECT_EQ(out[8192], 1.0f);
    EXPECT_EQ(out[0], -1.0f);
    // The rising segment is never used, so its power has no effect.
    EXPECT_EQ(cycle({1.0f, 0.0f, nan, 1.0f}), out);
    EXPECT_EQ(cycle({1.0f, 0.0f, -5.0f, 1.0f}), out);
}

TEST_F(MorphWave, BreakpointOneIsARisingSawtooth) {
    const auto out = cycle({1.0f, 1.0f, 1.0f, 1.0f});
    for (int i = 1; i < cycle_length; ++i) ASSERT_EQ(out[i], static_cast<float>(2.0 * u_of(i) - 1.0)) << i;
    EXPECT_EQ(out[8191], 1.0f - 2.0f / 8192.0f);
    EXPECT_EQ(out[0], -1.0f);  // u 1.0: the start of the next cycle
    EXPECT_EQ(out[8192], -1.0f);
}

TEST_F(MorphWave, BreakpointAboveOneNeverReachesThePeak) {
    const auto out = cycle({1.0f, 2.0f, 1.0f, 1.0f});
    for (int i = 0; i < cycle_length; ++i) ASSERT_EQ(out[i], static_cast<float>(u_of(i) - 1.0)) << i;
    EXPECT_EQ(bits_of(out[0]), bits_of(0.0f));  // u 1.0
    EXPECT_EQ(out[8192], -1.0f);
}

TEST_F(MorphWave, BreakpointBelowZeroEntersTheFallingSegmentPartWay) {
    const auto out = cycle({1.0f, -1.0f, 1.0f, 1.0f});
    for (int i = 0; i < cycle_length; ++i) ASSERT_EQ(out[i], static_cast<float>(-u_of(i))) << i;
    EXPECT_EQ(bits_of(out[8192]), bits_of(0.0f));  // u 0
    EXPECT_EQ(out[0], -1.0f);
}

// A breakpoint of exactly 1 leaves the falling segment no length; at u 1.0 the sample
// is the rising segment's start instead of 0/0.
TEST_F(MorphWave, BreakpointOneAtTheEndOfTheCycleIsNeverNan) {
    const float xfades[] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float rise_powers[] = {-2.0f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f, 7.0f};
    const float fall_powers[] = {1.0f, 0.0f, nan};  // unused, whatever they are
    for (float xfade : xfades)
        for (float rise : rise_powers)
            for (float fall : fall_powers) {
                const shape s{xfade, 1.0f, rise, fall};
                testhost::object fresh(morph);
                ASSERT_TRUE(fresh.dsp(44100.0f, 1));
                const float first = fresh.run(held(1, 440.0f, 0.0f, s))[0];
                // A whole-number phase_mod of 0 or below gives u 1.0 as well.
                const float modulated = sample_at(0.0f, s, -2.0f);
                const float next_start = sample_at(8192.0f, s);  // u 0 through the ordinary path
                for (float out : {first, modulated}) {
                    ASSERT_FALSE(std::isnan(out)) << xfade << " " << rise << " " << fall;
                    ASSERT_EQ(bits_of(out), bits_of(next_start)) << xfade << " " << rise << " " << fall;
                    // The cosine level at the cycle start is not quite 0 (2 pi is rounded), so
                    // a power below 1 lifts a cosine-mixed start just above -1.
                    if (rise >= 1.0f || (rise > 0.0f && xfade == 1.0f)) {
                        ASSERT_EQ(out, -1.0f) << xfade << " " << rise;
                    } else if (rise > 0.0f) {
                        ASSERT_NEAR(out, -1.0f, 1e-6) << xfade << " " << rise;
                    } else if (rise == 0.0f) {
                        ASSERT_EQ(out, 1.0f) << xfade;
                    }
                }
            }
    // After a phase message of 0 at frequency 0 every sample is at u 1.0.
    testhost::object o(morph);
    ASSERT_TRUE(o.dsp(44100.0f, 8));
    const shape saw{1.0f, 1.0f, 1.0f, 1.0f};
    o.run(held(8, 1000.0f, 0.0f, saw));
    o.set_phase(0.0f);
    for (float out : o.run(held(8, 0.0f, 0.0f, saw))) EXPECT_EQ(out, -1.0f);
    EXPECT_EQ(o.fields<t_morphWave>().x_phase, 0.0f);
}

// A NaN position or breakpoint takes the falling segment: its power decides, and a
// power of 0 turns the NaN level into +1.
TEST_F(MorphWave, NanTakesTheFallingSegment) {
    EXPECT_EQ(sample_at(1000.0f, {0.5f, 0.5f, 1.0f, 0.0f}, nan), 1.0f);
    EXPECT_TRUE(std::isnan(sample_at(1000.0f, {0.5f, 0.5f, 0.0f, 1.0f}, nan)));
    EXPECT_EQ(sample_at(1000.0f, {0.5f, nan, 1.0f, 0.0f}), 1.0f);
    EXPECT_TRUE(std::isnan(sample_at(1000.0f, {0.5f, nan, 0.0f, 1.0f})));
}

// Either zero: the sum with the other segment's power at 0 makes +0 of -0.
TEST_F(MorphWave, PowerZeroHoldsItsSegmentAtOne) {
    const auto neither = cycle({0.4f, 0.5f, 1.0f, 1.0f});
    for (const float zero : {0.0f, -0.0f}) {
        const auto rise_flat = cycle({0.4f, 0.5f, zero, 1.0f});
        const auto fall_flat = cycle({0.4f, 0.5f, 1.0f, zero});
        for (int i = 0; i < cycle_length; ++i) {
            const bool rising = u_of(i) < 0.5;
            ASSERT_EQ(bits_of(rise_flat[i]), bits_of(rising ? 1.0f : neither[i])) << i << " power " << zero;
            ASSERT_EQ(bits_of(fall_flat[i]), bits_of(rising ? neither[i] : 1.0f)) << i << " power " << zero;
        }
    }
}

TEST_F(MorphWave, NegativePowersGoAboveOne) {
    const struct {
        float x_phase;
        shape s;
        float expected;
    } cases[] = {
        {2048.0f, {1.0f, 0.5f, -1.0f, 1.0f}, 3.0f},
        {2048.0f, {1.0f, 0.5f, -2.0f, 1.0f}, 7.0f},
        {6144.0f, {1.0f, 0.5f, 1.0f, -1.0f}, 3.0f},
        // cos_tri_add exactly 0: xfade 1 at u 0 (rising) and at u 1.0 (falling).
        {8192.0f, {1.0f, 0.5f, -1.0f, 1.0f}, inf},
        {8192.0f, {1.0f, 0.5f, -2.0f, 1.0f}, inf},
        {0.0f, {1.0f, 0.5f, 1.0f, -1.0f}, inf},
        {0.0f, {1.0f, 0.5f, 1.0f, -0.5f}, inf},
    };
    for (const auto &c : cases) {
        const float out = sample_at(c.x_phase, c.s);
        EXPECT_EQ(out, c.expected) << c.x_phase << " " << c.s.rise_power << " " << c.s.fall_power;
    }
}

TEST_F(MorphWave, CrossfadeOutsideZeroToOneExtrapolates) {
    const float x_phase = 409.6f;  // u about 0.05
    const double u = x_phase / 8192.0;
    auto level = [u](double xfade) {
        const double t = u / 0.5;
        return t * xfade + (0.5 - 0.5 * std::cos(M_PI * t)) * (1.0 - xfade);
    };
    EXPECT_NEAR(level(-1.0), -0.051, 0.0005);
    EXPECT_NEAR(sample_at(x_phase, {-1.0f, 0.5f, 1.0f, 1.0f}), 2.0 * level(-1.0) - 1.0, 1e-6);
    EXPECT_NEAR(sample_at(x_phase, {-1.0f, 0.5f, 1.0f, 1.0f}), -1.102, 0.0005);
    EXPECT_NEAR(sample_at(x_phase, {2.0f, 0.5f, 1.0f, 1.0f}), 2.0 * level(2.0) - 1.0, 1e-6);
    // A negative level to a non-integral power: pow's NaN passes through.
    EXPECT_TRUE(std::isnan(sample_at(x_phase, {-1.0f, 0.5f, 1.5f, 1.0f})));
    // ... and to an integral one, pow's real result.
    EXPECT_NEAR(sample_at(x_phase, {-1.0f, 0.5f, 3.0f, 1.0f}), 2.0 * std::pow(level(-1.0), 3.0) - 1.0, 1e-6);
}

TEST_F(MorphWave, PhaseModulationIsInCycles) {
    const shape shapes[] = {triangle, inverted_cosine, {0.3f, 0.4f, 1.7f, 0.6f}, {0.8f, 0.1f, 3.0f, 0.25f}};
    const struct {
        float x_phase, phase_mod;
    } same_as_2048[] = {{0.0f, 0.25f}, {0.0f, -0.75f}, {0.0f, 1.25f}, {0.0f, -2.75f}, {4096.0f, -0.25f},
                        {8192.0f, -0.75f}, {6144.0f, 0.5f}};
    for (const auto &s : shapes) {
        const float plain = sample_at(2048.0f, s);
        for (const auto &c : same_as_2048)
            EXPECT_EQ(bits_of(sample_at(c.x_phase, s, c.phase_mod)), bits_of(plain)) << c.x_phase << " + " << c.phase_mod;
    }
}

TEST_F(MorphWave, ABreakpointChangeMovesThePeakAtOnce) {
    // Triangle settings; the breakpoint drops to 0.25 at sample 1000 and rises to 0.75 at
    // sample 3000, mid-way through the falling segment.
    testhost::object o(morph);
    ASSERT_TRUE(o.dsp(8192.0f, cycle_length));
    auto in = held(cycle_length, 1.0f, 0.0f, triangle);
    auto breakpoint_at = [](int i) { return i < 1000 ? 0.5f : i < 3000 ? 0.25f : 0.75f; };
    for (int i = 0; i < cycle_length; ++i) in[3][i] = breakpoint_at(i);
    const auto out = o.run(in);

    // Every sample is what a breakpoint held at that sample's value gives.
    const auto at_half = cycle(triangle), at_quarter = cycle({1.0f, 0.25f, 1.0f, 1.0f}),
               at_three_quarters = cycle({1.0f, 0.75f, 1.0f, 1.0f});
    for (int i = 0; i < cycle_length; ++i) {
        const float b = breakpoint_at(i);
        const auto &held_wave = b == 0.5f ? at_half : b == 0.25f ? at_quarter : at_three_quarters;
        ASSERT_EQ(bits_of(out[i]), bits_of(held_wave[i])) << i;
    }
    // The peaks: +1 exactly where u meets the breakpoint of the moment, below it elsewhere.
    for (int i = 0; i < cycle_length; ++i) {
        if (i == 2048 || i == 6144) {
            ASSERT_EQ(out[i], 1.0f) << i;
        } else {
            ASSERT_LT(out[i], 1.0f) << i;
        }
    }
    EXPECT_EQ(out[999], static_cast<float>(4.0 * 999 / 8192 - 1.0));
    EXPECT_EQ(out[1024], 0.0f);       // 8u - 1 at u 0.125
    EXPECT_LT(out[3000], out[2999]);  // back into the rising segment
    EXPECT_NEAR(out[3000], 2.0 * 3000 / 0.75 / 8192 - 1.0, 1e-6);
}

TEST_F(MorphWave, FrequencyZeroDependsOnlyOnTheSampleInputs) {
    testhost::object o(morph);
    o.set_phase(0.1f);
    ASSERT_TRUE(o.dsp(44100.0f, 6));
    const shape a{0.3f, 0.4f, 1.7f, 0.6f}, b{0.9f, 0.7f, 0.5f, 2.5f};
    std::vector<std::vector<t_sample>> in = held(6, 0.0f, 0.0f, a);
    for (int i = 1; i < 6; i += 2) {
        in[1][i] = 0.3f;
        in[2][i] = b.xfade;
        in[3][i] = b.breakpoint;
        in[4][i] = b.rise_power;
        in[5][i] = b.fall_power;
    }
    const auto out = o.run(in);
    EXPECT_EQ(o.fields<t_morphWave>().x_phase, 819.2f);
    const float even = sample_at(819.2f, a), odd = sample_at(819.2f, b, 0.3f);
    EXPECT_NE(even, odd);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bits_of(out[i]), bits_of(i % 2 ? odd : even)) << i;
}

TEST_F(MorphWave, TheOtherSegmentsPowerHasNoEffect) {
    const shape base{0.3f, 0.4f, 1.7f, 0.6f};
    const auto reference = cycle(base);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> power(-10.0f, 10.0f);
    testhost::object o(morph);
    ASSERT_TRUE(o.dsp(8192.0f, cycle_length));
    auto in = held(cycle_length, 1.0f, 0.0f, base);
    const float odd_values[] = {nan, inf, -inf, 0.0f, -0.0f};
    for (int i = 0; i < cycle_length; ++i) {
        const float other = i % 7 < 5 ? odd_values[i % 7] : power(rng);
        if (static_cast<float>(u_of(i)) < base.breakpoint)
            in[5][i] = other;  // rising: the fall power varies
        else
            in[4][i] = other;  // falling: the rise power varies
    }
    const auto out = o.run(in);
    for (int i = 0; i < cycle_length; ++i) ASSERT_EQ(bits_of(out[i]), bits_of(reference[i])) << i;
}

// The wave one sample at a time, every step with its own rounding.
float reference_sample(float phase, float phase_mod, float xfade, float breakpoint, float rise_power,
                       float fall_power) {
    const float twopi = 6.2831855f;
    const float invert_xfade = 1.0f - xfade;
    const float phase_add = phase * 0.0001220703125f + phase_mod;
    const auto phase_trunc = static_cast<std::int32_t>(phase_add);
    float phase_wrap = phase_add > 0.0f ? phase_add - static_cast<float>(phase_trunc)
                                        : phase_add - static_cast<float>(phase_trunc - 1);
    // With breakpoint 1 the end of a cycle is the start of the next.
    if (breakpoint == 1.0f && phase_wrap == 1.0f) phase_wrap = 0.0f;
    float tri_phase, cos_phase;
    if (phase_wrap < breakpoint) {
        tri_phase = phase_wrap / breakpoint;
        cos_phase = static_cast<float>(static_cast<double>(tri_phase) * 0.5 + 0.5);
        fall_power = 0.0f;
    } else {
        const float invert_brk = 1.0f - breakpoint;
        const float d = phase_wrap - breakpoint;
        cos_phase = (d / invert_brk) * 0.5f;
        tri_phase = (invert_brk - d) / invert_brk;
        rise_power = 0.0f;
    }
    const float angle = cos_phase * twopi;
    const double level = std::cos(static_cast<double>(angle)) * 0.5 + 0.5;
    const float line = tri_phase * xfade;
    const double cosine_share = level * static_cast<double>(invert_xfade);
    const double sum = static_cast<double>(line) + cosine_share;
    const float cos_tri_add = static_cast<float>(sum);
    const float power_add = rise_power + fall_power;
    const double raised = std::pow(static_cast<double>(cos_tri_add), static_cast<double>(power_add));
    const double doubled = raised * 2.0;
    return static_cast<float>(doubled - 1.0);
}

TEST_F(MorphWave, MatchesTheSampleBySampleComputationWhateverTheBuffers) {
    reference::draws draw(17);
    std::uniform_real_distribution<float> frequency(-30000.0f, 30000.0f), mod(-3.0f, 3.0f), control(-1.5f, 2.5f),
        power(-4.0f, 12.0f);
    int run = 0;
    reference::over_lengths_and_buffers(6, reference::block_lengths({1000}), [&](int n, int shares) {
        testhost::object o(morph);
        ASSERT_TRUE(o.dsp(44100.0f, n));
        float phase = 0.0f;
        for (int block = 0; block < 2; ++block) {
            std::vector<t_sample> f(n), m(n), xf(n), b(n), rise(n), fall(n);
            for (int i = 0; i < n; ++i) {
                // Mostly ordinary values, sometimes the exact ones where the segments meet.
                f[i] = draw.die() < 3 ? 0.0f : draw(frequency);
                m[i] = draw.die() < 3 ? static_cast<float>(draw.die() % 5 - 2) : draw(mod);
                xf[i] = draw.mixed(control, {0.0f, 1.0f, 0.5f});
                b[i] = draw.mixed(control, {0.0f, 1.0f, 0.5f});
                rise[i] = draw.mixed(power, {0.0f, 1.0f, 2.0f});
                fall[i] = draw.mixed(power, {0.0f, 1.0f, -1.0f});
            }
            if (block == 0 && run % 2 == 1 && n > 0) {  // a new object's first sample with the breakpoint at 1
                m[0] = 0.0f;
                b[0] = 1.0f;
            }
            const auto out = o.run({f, m, xf, b, rise, fall}, shares);
            for (int i = 0; i < n; ++i) {
                const float expected = reference_sample(phase, m[i], xf[i], b[i], rise[i], fall[i]);
                ASSERT_TRUE(reference::same_sample(out[i], expected))
                    << "sample " << i << ", block " << block << ": phase " << phase << " mod " << m[i]
                    << " xfade " << xf[i] << " breakpoint " << b[i] << " powers " << rise[i] << " " << fall[i]
                    << " = " << out[i] << " instead of " << expected;
                reference::advance(phase, f[i], 8192.0f / 44100.0f);
            }
            ASSERT_EQ(o.fields<t_morphWave>().x_phase, phase);
        }
        ++run;
    });
}

// Where the line share and the cosine share nearly cancel (xfade outside 0..1), the
// rounding of the second product shows in the single-precision sum, and a power of -1
// carries it to the output: a fused multiply-add would give other samples there.
TEST_F(MorphWave, RoundsTheCosineShareBeforeTheSum) {
    const float breakpoint = 0.5f, rise_power = -1.0f;
    std::vector<t_sample> positions, xfades;
    int fused_differs = 0;
    for (int unit = 1; unit < 4096; ++unit) {  // the rising segment
        const float u = static_cast<float>(unit) * 0.0001220703125f;
        const float tri_phase = u / breakpoint;
        const auto cos_phase = static_cast<float>(static_cast<double>(tri_phase) * 0.5 + 0.5);
        const double level = std::cos(static_cast<double>(cos_phase * 6.2831855f)) * 0.5 + 0.5;
        // The crossfade at which the shares cancel, and its neighbours.
        float xfade = static_cast<float>(level / (level - static_cast<double>(tri_phase)));
        if (!std::isfinite(xfade)) continue;
        xfade = std::nextafter(std::nextafter(xfade, -inf), -inf);
        for (int k = 0; k < 5; ++k, xfade = std::nextafter(xfade, inf)) {
            const double line = static_cast<double>(tri_phase * xfade), invert = static_cast<double>(1.0f - xfade);
            const auto separate = static_cast<float>(line + level * invert);
            const auto fused = static_cast<float>(std::fma(level, invert, line));
            auto output = [&](float cos_tri_add) {
                return static_cast<float>(std::pow(static_cast<double>(cos_tri_add), -1.0) * 2.0 - 1.0);
            };
            if (output(separate) != output(fused)) ++fused_differs;
            positions.push_back(u);
            xfades.push_back(xfade);
        }
    }
    ASSERT_GT(fused_differs, 100);
    // Frequency 0 at x_phase 0: the position comes from phase_mod alone.
    const auto n = positions.size();
    testhost::object o(morph);
    ASSERT_TRUE(o.dsp(44100.0f, static_cast<int>(n)));
    auto in = held(n, 0.0f, 0.0f, {0.0f, breakpoint, rise_power, 1.0f});
    in[1] = positions;
    in[2] = xfades;
    const auto out = o.run(in);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(bits_of(out[i]), bits_of(reference_sample(0.0f, positions[i], xfades[i], breakpoint, rise_power, 1.0f)))
            << "u " << positions[i] << " xfade " << xfades[i];
}

}  // namespace
