// strayWave~ in the test host: its generator, the levels it takes at the wraps, and the
// glide between them, down to the glide computed one sample at a time.
//
// Expected values assume the IEEE default that a test executable runs in (no flush to
// zero); none of the exact values below passes through a subnormal, and the comparisons
// with the sample-by-sample reference hold in either mode, both sides running in the same.
#include "oscframe.hpp"
#include "pd_test_host.hpp"
#include "frame/bits.hpp"
#include "strayWave~.hpp"
#include "reference_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using wavetrove::bits_of;
using testhost::constant;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The candidate generator, one step at a time.
std::uint32_t advanced(std::uint32_t randval, int steps = 1) {
    for (int i = 0; i < steps; ++i) randval = randval * 435898247u + 382842987u;
    return randval;
}

// The level a generator value gives: its low 31 bits centred, scaled into -1..1, then
// moved into 0..1 in double precision.
float level_of(std::uint32_t randval) {
    const std::int32_t centred = static_cast<std::int32_t>(randval & 0x7fffffffu) - 1073741824;
    const float candidate = static_cast<float>(centred) * 9.313225746154785e-10f;
    return static_cast<float>(static_cast<double>(candidate) * 0.5 + 0.5);
}

float bipolar(float level) { return level * 2.0f - 1.0f; }

// The glide as written out step by step, one sample at a time, with its own copy of the
// state.
struct reference_glide {
    float phase = 0.0f;
    float random_sample = 0.0f;
    float old_random_sample = 0.0f;
    std::uint32_t randval = 0;
    float si_factor = 8192.0f / 44100.0f;

    float next(float frequency, float xfade, float power) {
        constexpr float step = 8192.0f;
        const float twopi = 6.2831855f;
        const float noise = level_of(randval);
        randval = advanced(randval);

        const float xfade_local = xfade;
        const float invert_xfade = 1.0f - xfade_local;
        float sample_diff = random_sample - old_random_sample;
        if (sample_diff < 0.0f) sample_diff = -sample_diff;
        const float random_bipolar = random_sample * 2.0f - 1.0f;
        const float old_random_bipolar = old_random_sample * 2.0f - 1.0f;
        float abs_random_bipolar = random_bipolar;
        if (abs_random_bipolar < 0.0f) abs_random_bipolar = -abs_random_bipolar;
        float abs_old_random_bipolar = old_random_bipolar;
        if (abs_old_random_bipolar < 0.0f) abs_old_random_bipolar = -abs_old_random_bipolar;
        float max_absolute_sample = abs_old_random_bipolar;
        if (abs_random_bipolar > abs_old_random_bipolar) max_absolute_sample = abs_random_bipolar;
        float offset = max_absolute_sample - sample_diff;
        float max_sample = old_random_bipolar;
        if (random_bipolar > old_random_bipolar) max_sample = random_bipolar;
        if (!(max_sample > sample_diff)) offset = -offset;
        const float scale = sample_diff;

        float position = phase / step;
        if (!(phase >= 0.0f && phase <= step)) position = wavetrove::cycle_fraction(position);
        float tri_phase, cos_phase;
        if (random_sample > old_random_sample) {
            tri_phase = position;
            cos_phase = static_cast<float>(static_cast<double>(tri_phase) * 0.5 + 0.5);
        } else {
            cos_phase = position * 0.5f;
            tri_phase = 1.0f - position;
        }
        const float line = tri_phase * xfade_local;
        const float angle = cos_phase * twopi;
        const double cosine_part = std::cos(static_cast<double>(angle)) * 0.5 + 0.5;
        const double mix = static_cast<double>(line) + cosine_part * static_cast<double>(invert_xfade);
        const float cos_tri_add = static_cast<float>(mix);
        const double raised = std::pow(static_cast<double>(cos_tri_add), static_cast<double>(power));
        const double mapped = (raised * 2.0 - 1.0) * static_cast<double>(scale) + static_cast<double>(offset);
        const float out = static_cast<float>(mapped);

        // Every cycle the wrap subtracts moves the levels on.
        for (int cycles = reference::advance(phase, frequency, si_factor); cycles > 0; --cycles) {
            old_random_sample = random_sample;
            random_sample = noise;
        }
        return out;
    }
};

// The controls of one sample after frequency.
struct shape {
    float xfade, power;
};

constexpr shape straight{1.0f, 1.0f};
constexpr shape half_cosine{0.0f, 1.0f};

class StrayWave : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::reset();
        testhost::set_sample_rate(44100.0f);
        stray.setup();
    }
    static inline const testhost::module &stray = testhost::module::loaded("strayWave");

    static std::vector<std::vector<t_sample>> held(std::size_t n, float frequency, shape s) {
        return {constant(n, frequency), constant(n, s.xfade), constant(n, s.power)};
    }

    static void set_levels(testhost::object &o, float old_level, float new_level) {
        auto &x = o.fields<t_strayWave>();
        x.x_old_random_sample = old_level;
        x.x_random_sample = new_level;
    }

    // The first output sample of a block at the given phase and levels (frequency 0).
    static float sample_at(float old_level, float new_level, float x_phase, shape s) {
        testhost::object o(stray);
        set_levels(o, old_level, new_level);
        o.fields<t_strayWave>().x_phase = x_phase;
        o.dsp(44100.0f, 1);
        return o.run(held(1, 0.0f, s))[0];
    }
};

TEST_F(StrayWave, NewObjectStartsWithBothLevelsAtZeroWhateverItsArguments) {
    t_atom level{};
    level.a_type = A_FLOAT;
    level.a_w.w_float = 0.5f;
    for (const auto &args : {std::vector<t_atom>{}, std::vector<t_atom>{level, level}}) {
        testhost::object o(stray, args);
        const auto &x = o.fields<t_strayWave>();
        EXPECT_EQ(bits_of(x.x_random_sample), 0u) << args.size();
        EXPECT_EQ(bits_of(x.x_old_random_sample), 0u) << args.size();
    }
}

// The frame's own part (rates, messages) is the class contract's; here, that none of it
// touches the levels or the generator.
TEST_F(StrayWave, RateChangesRebuildsAndPhaseMessagesLeaveTheLevelsAlone) {
    testhost::object o(stray);
    auto &x = o.fields<t_strayWave>();
    set_levels(o, 0.25f, 0.75f);
    x.x_randval = 12345u;
    EXPECT_TRUE(o.dsp(44100.0f, 64));
    EXPECT_TRUE(o.dsp(96000.0f, 64));
    EXPECT_FALSE(o.dsp(0.0f, 64));
    o.set_phase(2.5f);
    o.set_phase(-0.25f);
    EXPECT_EQ(x.x_old_random_sample, 0.25f);
    EXPECT_EQ(x.x_random_sample, 0.75f);
    EXPECT_EQ(x.x_randval, 12345u);
}

// The recurrence from a known value, worked out by hand modulo 2^32: the generator
// advances once for every output sample, whatever the frequency, and carries on from
// block to block in the object.
TEST_F(StrayWave, GeneratorAdvancesOncePerSampleAndCarriesOnAcrossBlocks) {
    for (float frequency : {0.0f, 440.0f, -440.0f, 1e6f}) {
        testhost::object o(stray);
        auto &x = o.fields<t_strayWave>();
        x.x_randval = 0u;
        ASSERT_TRUE(o.dsp(44100.0f, 1));
        const std::uint32_t expected[] = {0x16d1b86bu, 0x8d78a5d8u, 0xda381553u};
        for (std::uint32_t value : expected) {
            o.run(held(1, frequency, straight));
            EXPECT_EQ(x.x_randval, value) << frequency;
        }
        ASSERT_TRUE(o.dsp(44100.0f, 100));
        for (int block = 1; block <= 3; ++block) {
            o.run(held(100, frequency, straight));
            EXPECT_EQ(x.x_randval, advanced(0xda381553u, 100 * block)) << frequency << " block " << block;
        }
    }
}

// A run without a wrap: the levels of every lane of the run, and the generator where n
// steps one by one would leave it, for every length up to a chunk.
TEST(StrayWaveShape, ARunWithoutAWrapKeepsTheLevelsAndJumpsTheGenerator) {
    using shape = wavetrove::strayWave_shape;
    for (const std::uint32_t start : {0u, 1u, 0xda381553u, 0xffffffffu}) {
        for (int n = 0; n <= wavetrove::chunk; ++n) {
            const int from = (wavetrove::chunk - n) / 2;
            shape::state s{0.25f, 0.75f, start};
            shape::lanes l{};
            shape::run_without_wrap(s, l, from, n);
            std::uint32_t stepped = start;
            for (int i = 0; i < n; ++i) stepped = shape::step_on(stepped);
            EXPECT_EQ(s.randval, stepped) << start << ", " << n << " steps";
            EXPECT_EQ(s.random_sample, 0.25f);
            EXPECT_EQ(s.old_random_sample, 0.75f);
            for (int i = 0; i < wavetrove::chunk; ++i) {
                const bool in_run = i >= from && i < from + n;
                EXPECT_EQ(l.random_sample[i], in_run ? 0.25f : 0.0f) << n << ", lane " << i;
                EXPECT_EQ(l.old_random_sample[i], in_run ? 0.75f : 0.0f) << n << ", lane " << i;
            }
        }
    }
}

// A sample's level comes from the generator value before that sample's advance. Above
// twice the sample rate a sample takes its candidate as both levels, and the next
// sample shows it, bipolar.
TEST_F(StrayWave, CandidateMappingAtItsEnds) {
    const struct {
        std::uint32_t randval;
        float level;
    } cases[] = {
        {0x00000000u, 0.0f},
        {0x80000000u, 0.0f},  // the top bit is cleared
        {0x00000020u, 0.0f},  // -2^30 + 32 is a tie, rounded to the even -2^30
        {0x00000021u, 0x1p-25f},
        {0x40000000u, 0.5f},
        {0xc0000000u, 0.5f},
        {0x7fffffe0u, 1.0f},  // the 32 largest values round to 2^30
        {0x7fffffffu, 1.0f},
        {0xffffffffu, 1.0f},
    };
    for (const auto &c : cases) {
        testhost::object o(stray);
        auto &x = o.fields<t_strayWave>();
        x.x_randval = c.randval;
        ASSERT_TRUE(o.dsp(8192.0f, 1));  // one phase unit per hertz per sample
        EXPECT_EQ(o.run(held(1, 20000.0f, straight))[0], -1.0f);  // a new object's levels
        EXPECT_EQ(bits_of(x.x_random_sample), bits_of(c.level)) << std::hex << c.randval;
        EXPECT_EQ(bits_of(x.x_old_random_sample), bits_of(c.level)) << std::hex << c.randval;
        EXPECT_EQ(bits_of(o.run(held(1, 0.0f, straight))[0]), bits_of(bipolar(c.level))) << std::hex << c.randval;
        // The other tests take their expected levels from this helper.
        EXPECT_EQ(bits_of(level_of(c.randval)), bits_of(c.level)) << std::hex << c.randval;
    }
    EXPECT_EQ(bipolar(1.0f), 1.0f);
    EXPECT_EQ(bipolar(0.0f), -1.0f);
}

TEST_F(StrayWave, AboveTwiceTheSampleRateEverySampleIsThePreviousCandidate) {
    testhost::object o(stray);
    auto &x = o.fields<t_strayWave>();
    constexpr int n = 64;
    ASSERT_TRUE(o.dsp(44100.0f, n));
    std::uint32_t randval = x.x_randval;
    std::vector<t_sample> f(n), xfade(n), power(n);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), fast(88201.0f, 1e7f);
    bool first = true;
    std::set<std::uint32_t> seen;
    std::vector<t_sample> previous_block;
    for (int block = 0; block < 8; ++block) {
        for (int i = 0; i < n; ++i) {
            f[i] = fast(rng);
            xfade[i] = unit(rng);
            power[i] = 4.0f * unit(rng);
        }
        const auto out = o.run({f, xfade, power});
        for (int i = 0; i < n; ++i) {
            if (first) {
                EXPECT_EQ(out[i], -1.0f);  // a new object's levels: both 0
                first = false;
            } else {
                ASSERT_EQ(bits_of(out[i]), bits_of(bipolar(level_of(randval)))) << "block " << block << " sample " << i;
                randval = advanced(randval);
            }
            seen.insert(bits_of(out[i]));
        }
        // No block repeats the candidates of the one before.
        EXPECT_NE(out, previous_block) << block;
        previous_block = out;
        EXPECT_EQ(x.x_random_sample, x.x_old_random_sample);
    }
    EXPECT_GT(seen.size(), 8u * n - 4);
}

// Between one and two cycles a sample: every sample moves the levels on, once (k = 1)
// or to the same candidate twice over (k = 2).
TEST_F(StrayWave, BetweenOnceAndTwiceTheSampleRateEverySampleTakesANewLevel) {
    testhost::object o(stray);
    auto &x = o.fields<t_strayWave>();
    x.x_randval = 99u;
    ASSERT_TRUE(o.dsp(8192.0f, 1));  // the frequency is the advance in phase units
    std::uint32_t randval = 99u;
    float phase = 0.0f;
    int ones = 0, twos = 0;
    for (int i = 0; i < 200; ++i) {
        const float before = x.x_random_sample;
        const float frequency = i % 2 ? 12000.0f : 16384.0f;
        o.run(held(1, frequency, straight));
        const float noise = level_of(randval);
        randval = advanced(randval);
        phase += frequency;
        int k = 0;
        while (phase > 8192.0f) {
            phase -= 8192.0f;
            ++k;
        }
        ASSERT_EQ(x.x_phase, phase);
        ASSERT_GE(k, 1);
        ASSERT_EQ(x.x_random_sample, noise) << i;
        ASSERT_EQ(x.x_old_random_sample, k == 1 ? before : noise) << i;
        ++(k == 1 ? ones : twos);
    }
    EXPECT_GT(ones, 50);
    EXPECT_GT(twos, 50);
}

TEST_F(StrayWave, NewObjectIsFlatAtMinusOneUntilTheFirstWrapThenGlidesFromThere) {
    const shape shapes[] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.0f, 3.0f}, {0.3f, 2.0f}};
    for (const auto &s : shapes) {
        testhost::object o(stray);
        auto &x = o.fields<t_strayWave>();
        const std::uint32_t seed = x.x_randval;
        // At 8192 Hz a frequency of 1 advances the phase one unit a sample: sample i is
        // computed at phase i, and the advance after sample 8192 is the first wrap.
        constexpr int n = 8193;
        ASSERT_TRUE(o.dsp(8192.0f, n));
        const auto flat = o.run(held(n, 1.0f, s));
        for (int i = 0; i < n; ++i) ASSERT_EQ(flat[i], -1.0f) << i << " xfade " << s.xfade << " power " << s.power;
        EXPECT_EQ(x.x_phase, 1.0f);
        EXPECT_EQ(x.x_old_random_sample, 0.0f);
        EXPECT_EQ(bits_of(x.x_random_sample), bits_of(level_of(advanced(seed, 8192))));
    }
    testhost::object o(stray);
    auto &x = o.fields<t_strayWave>();
    std::uint32_t seed = 0;
    // Find a generator value whose 8193rd candidate is well above -1, so that the glide
    // is seen to rise from -1.
    while (level_of(advanced(seed, 8192)) < 0.5f) ++seed;
    x.x_randval = seed;
    constexpr int n = 8193 + 8192;
    ASSERT_TRUE(o.dsp(8192.0f, n));
    const auto out = o.run(held(n, 1.0f, straight));
    const double to = bipolar(level_of(advanced(seed, 8192)));
    for (int i = 8193; i < n; ++i) {
        const double u = (i - 8192) / 8192.0;
        ASSERT_NEAR(out[i], -1.0 + (to + 1.0) * u, 1e-6) << i;
    }
}

// Within one cycle the output runs from the old level to the new one: a straight line
// with xfade 1, a half-cosine with xfade 0, their mix between.
TEST_F(StrayWave, GlidesFromTheOldLevelToTheNewOne) {
    const struct {
        float old_level, new_level;
    } pairs[] = {{0.1f, 0.9f}, {0.9f, 0.1f}, {0.25f, 0.6f}, {0.7f, 0.2f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
    for (const auto &p : pairs) {
        for (float xfade : {1.0f, 0.0f, 0.5f}) {
            testhost::object o(stray);
            set_levels(o, p.old_level, p.new_level);
            constexpr int n = 8192;
            ASSERT_TRUE(o.dsp(8192.0f, n));  // sample i at phase i, no wrap within the block
            const auto out = o.run(held(n, 1.0f, {xfade, 1.0f}));
            const double from = bipolar(p.old_level), to = bipolar(p.new_level);
            for (int i = 0; i < n; ++i) {
                const double u = i / 8192.0;
                const double curve = xfade * u + (1.0 - xfade) * (1.0 - std::cos(M_PI * u)) / 2.0;
                ASSERT_NEAR(out[i], from + (to - from) * curve, 2e-6)
                    << i << ": " << p.old_level << " to " << p.new_level << ", xfade " << xfade;
            }
            // At the end of the cycle, before the wrap, the glide has arrived.
            const auto &x = o.fields<t_strayWave>();
            EXPECT_EQ(x.x_phase, 8192.0f);
            EXPECT_EQ(x.x_old_random_sample, p.old_level);
            EXPECT_EQ(x.x_random_sample, p.new_level);
            ASSERT_TRUE(o.dsp(8192.0f, 1));
            EXPECT_NEAR(o.run(held(1, 1.0f, {xfade, 1.0f}))[0], to, 2e-6);
        }
    }
}

TEST_F(StrayWave, KnownPointsOfTheGlide) {
    const struct {
        float old_level, new_level, phase;
        shape s;
        float expected, tolerance;
    } cases[] = {
        // From -0.8 to +0.8, a quarter of the way.
        {0.1f, 0.9f, 2048.0f, straight, -0.4f, 1e-6f},
        {0.1f, 0.9f, 2048.0f, half_cosine, -0.565685f, 1e-6f},
        {0.9f, 0.1f, 2048.0f, straight, 0.4f, 1e-6f},
        {0.9f, 0.1f, 2048.0f, half_cosine, 0.565685f, 1e-6f},
        // Powers above 1 keep the output near the lower level, in either direction.
        {0.1f, 0.9f, 245.76f, {1.0f, 3.0f}, -0.8f, 1e-4f},
        {0.9f, 0.1f, 245.76f, {1.0f, 3.0f}, 0.660277f, 1e-6f},
        // Powers between 0 and 1 keep it near the higher one.
        {0.1f, 0.9f, 245.76f, {1.0f, 0.5f}, -0.522872f, 1e-6f},
        {0.9f, 0.1f, 245.76f, {1.0f, 0.5f}, 0.775817f, 1e-6f},
        // Outside 0..1 the crossfade extrapolates the mix.
        {0.1f, 0.9f, 2048.0f, {2.0f, 1.0f}, -0.234315f, 1e-6f},
        // A negative power overshoots the higher level.
        {0.1f, 0.9f, 2048.0f, {1.0f, -1.0f}, 5.6f, 1e-5f},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(sample_at(c.old_level, c.new_level, c.phase, c.s), c.expected, c.tolerance)
            << c.old_level << " to " << c.new_level << " at " << c.phase << ", xfade " << c.s.xfade << " power "
            << c.s.power;
    }
    // A negative crossfade takes the mix below 0: a non-integral power of it is NaN.
    EXPECT_TRUE(std::isnan(sample_at(0.1f, 0.9f, 100.0f, {-1.0f, 0.5f})));
}

TEST_F(StrayWave, PowerZeroHoldsTheHigherLevel) {
    const struct {
        float old_level, new_level;
    } pairs[] = {{0.3f, 0.8f}, {0.8f, 0.3f}};
    for (const auto &p : pairs) {
        for (float xfade : {0.0f, 0.4f, 1.0f}) {
            for (float phase : {0.0f, 1.0f, 2048.0f, 4096.0f, 8000.0f, 8192.0f}) {
                const float out = sample_at(p.old_level, p.new_level, phase, {xfade, 0.0f});
                EXPECT_EQ(bits_of(out), bits_of(0.6f)) << p.old_level << " to " << p.new_level << " at " << phase;
            }
        }
    }
}

// With both levels the same the curve has nothing to scale: every sample is the level,
// bipolar in single precision.
TEST_F(StrayWave, EqualLevelsGiveTheLevelItself) {
    EXPECT_EQ(0.39999998f, std::nextafter(0.4f, 0.0f));  // one step below the float nearest 0.4
    for (float phase : {0.0f, 1000.0f, 4096.0f, 8192.0f}) {
        for (const shape s : {straight, half_cosine, shape{0.3f, 0.0f}, shape{0.7f, 2.5f}}) {
            EXPECT_EQ(bits_of(sample_at(0.7f, 0.7f, phase, s)), bits_of(0.39999998f)) << phase;
            EXPECT_EQ(sample_at(0.0f, 0.0f, phase, s), -1.0f);
            EXPECT_EQ(sample_at(1.0f, 1.0f, phase, s), 1.0f);
            EXPECT_EQ(sample_at(0.5f, 0.5f, phase, s), 0.0f);
            EXPECT_EQ(sample_at(0.25f, 0.25f, phase, s), -0.5f);
        }
    }
}

// Backwards the phase is raised by a cycle each time it drops below 0, which takes no
// new level: the glide runs from the new level back to the old, again and again.
TEST_F(StrayWave, NegativeFrequencyRunsTheGlideBackwardsWithoutNewLevels) {
    testhost::object o(stray);
    set_levels(o, 0.1f, 0.9f);
    constexpr int n = 3 * 8192;
    ASSERT_TRUE(o.dsp(8192.0f, n));
    const auto out = o.run(held(n, -1.0f, straight));
    for (int i = 0; i < n; ++i) {
        const int phase = i % 8192 == 0 ? 0 : 8192 - i % 8192;
        ASSERT_NEAR(out[i], -0.8 + 1.6 * phase / 8192.0, 1e-6) << i;
    }
    const auto &x = o.fields<t_strayWave>();
    EXPECT_EQ(x.x_old_random_sample, 0.1f);
    EXPECT_EQ(x.x_random_sample, 0.9f);
}

TEST_F(StrayWave, NewObjectDrivenOnlyBackwardsStaysAtMinusOne) {
    testhost::object o(stray);
    auto &x = o.fields<t_strayWave>();
    std::uint32_t randval = x.x_randval;
    constexpr int n = 64;
    ASSERT_TRUE(o.dsp(44100.0f, n));
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> backwards(-1e7f, -0.001f), unit(0.0f, 1.0f);
    for (int block = 0; block < 500; ++block) {
        std::vector<t_sample> f(n), xfade(n), power(n);
        for (int i = 0; i < n; ++i) {
            f[i] = block % 2 ? backwards(rng) : -unit(rng) * 50000.0f;
            xfade[i] = unit(rng);
            power[i] = 10.0f * unit(rng);
        }
        for (float v : o.run({f, xfade, power})) ASSERT_EQ(v, -1.0f) << block;
        randval = advanced(randval, n);
        ASSERT_EQ(x.x_randval, randval);
    }
    EXPECT_EQ(x.x_random_sample, 0.0f);
    EXPECT_EQ(x.x_old_random_sample, 0.0f);
}

// A phase message is in cycles and used unwrapped by the next sample: above 2 cycles
// that sample crosses two cycles and takes its candidate as both levels.
TEST_F(StrayWave, PhaseMessageAboveTwoCyclesMakesBothLevelsTheCandidate) {
    testhost::object o(stray);
    auto &x = o.fields<t_strayWave>();
    set_levels(o, 0.1f, 0.9f);
    x.x_randval = 0x12345678u;
    o.set_phase(2.5f);
    EXPECT_EQ(x.x_random_sample, 0.9f);  // the message alone changes no level
    ASSERT_TRUE(o.dsp(44100.0f, 4));
    const auto out = o.run(held(4, 0.0f, straight));
    EXPECT_NEAR(out[0], -0.8 + 1.6 * 0.5, 1e-6);  // half-way along the glide, as at 0.5 cycles
    const float level = level_of(0x12345678u);
    EXPECT_EQ(x.x_phase, 4096.0f);
    EXPECT_EQ(x.x_random_sample, level);
    EXPECT_EQ(x.x_old_random_sample, level);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(out[i], bipolar(level)) << i;

    // One and a half cycles: one wrap, the levels move on by one.
    set_levels(o, 0.1f, 0.9f);
    x.x_randval = 0x12345678u;
    o.set_phase(1.5f);
    o.run(held(4, 0.0f, straight));
    EXPECT_EQ(x.x_phase, 4096.0f);
    EXPECT_EQ(x.x_old_random_sample, 0.9f);
    EXPECT_EQ(x.x_random_sample, level);
}

// The sample after a phase message outside one cycle is the glide's at that phase taken
// within the cycle: between the two levels, never NaN or a spike beyond them.
TEST_F(StrayWave, PhaseMessageOutsideOneCycleStaysOnTheGlide) {
    const float messages[] = {-0.25f, 1.25f, 2.0f, 3.0f, 10.0f, 1e10f, -1e10f};
    const shape shapes[] = {{0.5f, 0.7f}, straight};
    const struct {
        float old_level, new_level;
    } glides[] = {{0.1f, 0.9f}, {0.8f, 0.3f}};
    for (const float message : messages) {
        for (const shape s : shapes) {
            for (const auto g : glides) {
                testhost::object o(stray);
                set_levels(o, g.old_level, g.new_level);
                o.set_phase(message);
                ASSERT_TRUE(o.dsp(44100.0f, 1));
                const float out = o.run(held(1, 0.0f, s))[0];
                const float within = wavetrove::cycle_fraction(message) * 8192.0f;
                EXPECT_EQ(bits_of(out), bits_of(sample_at(g.old_level, g.new_level, within, s)))
                    << "message " << message << " xfade " << s.xfade << " power " << s.power;
                EXPECT_GE(out, bipolar(std::fmin(g.old_level, g.new_level))) << message;
                EXPECT_LE(out, bipolar(std::fmax(g.old_level, g.new_level))) << message;
            }
        }
    }
}

// Frequency 0 holds the phase: no new level, and the output repeats one value.
// A NaN frequency sample starts the cycle again without taking a level: the glide goes
// on from its old level, and no later sample is NaN.
TEST_F(StrayWave, NanFrequencyRestartsTheGlideWithoutANewLevel) {
    testhost::object o(stray);
    set_levels(o, 0.2f, 0.6f);
    o.set_phase(0.5f);
    ASSERT_TRUE(o.dsp(44100.0f, 8));
    auto frequency = constant(8, 100.0f);
    frequency[2] = nan;
    const auto out = o.run({frequency, constant(8, 1.0f), constant(8, 1.0f)});
    const auto &x = o.fields<t_strayWave>();
    EXPECT_EQ(x.x_old_random_sample, 0.2f);
    EXPECT_EQ(x.x_random_sample, 0.6f);
    EXPECT_EQ(out[3], bipolar(0.2f));  // the start of the glide, from the old level
    for (float v : out) EXPECT_FALSE(std::isnan(v));
}

TEST_F(StrayWave, FrequencyZeroHoldsTheGlide) {
    testhost::object o(stray);
    set_levels(o, 0.2f, 0.6f);
    o.set_phase(0.3f);
    ASSERT_TRUE(o.dsp(44100.0f, 1000));
    const auto out = o.run(held(1000, 0.0f, {0.4f, 1.7f}));
    for (float v : out) ASSERT_EQ(bits_of(v), bits_of(out[0]));
    EXPECT_EQ(out[0], sample_at(0.2f, 0.6f, 0.3f * 8192.0f, {0.4f, 1.7f}));
    EXPECT_EQ(o.fields<t_strayWave>().x_random_sample, 0.6f);
}

TEST_F(StrayWave, CrossfadeAndPowerNeverMoveTheLevelsOrThePhase) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> frequency(-20000.0f, 100000.0f), wild(-1e6f, 1e6f);
    testhost::object plain(stray), shaped(stray);
    shaped.fields<t_strayWave>().x_randval = plain.fields<t_strayWave>().x_randval;
    constexpr int n = 64;
    ASSERT_TRUE(plain.dsp(44100.0f, n));
    ASSERT_TRUE(shaped.dsp(44100.0f, n));
    const float odd[] = {nan, inf, -inf, 0.0f, -1.0f, 1e30f};
    for (int block = 0; block < 100; ++block) {
        std::vector<t_sample> f(n), xfade(n), power(n);
        for (int i = 0; i < n; ++i) {
            f[i] = frequency(rng);
            xfade[i] = i % 7 == 0 ? odd[i % 6] : wild(rng);
            power[i] = i % 5 == 0 ? odd[(i + 3) % 6] : wild(rng);
        }
        plain.run({f, constant(n, 1.0f), constant(n, 1.0f)});
        shaped.run({f, xfade, power});
        const auto &a = plain.fields<t_strayWave>();
        const auto &b = shaped.fields<t_strayWave>();
        ASSERT_EQ(bits_of(a.x_phase), bits_of(b.x_phase)) << block;
        ASSERT_EQ(bits_of(a.x_random_sample), bits_of(b.x_random_sample)) << block;
        ASSERT_EQ(bits_of(a.x_old_random_sample), bits_of(b.x_old_random_sample)) << block;
        ASSERT_EQ(a.x_randval, b.x_randval) << block;
    }
}

// The frequency of a sample moves the phase after that sample is computed.
TEST_F(StrayWave, FrequencyFirstAffectsTheNextSample) {
    constexpr int n = 40;
    for (int changed = 0; changed < n - 1; ++changed) {
        testhost::object a(stray), b(stray);
        for (auto *o : {&a, &b}) {
            set_levels(*o, 0.1f, 0.9f);
            o->fields<t_strayWave>().x_randval = 7u;
            o->fields<t_strayWave>().x_phase = 100.0f;
            ASSERT_TRUE(o->dsp(44100.0f, n));
        }
        auto f = constant(n, 100.0f);
        const auto before = a.run({f, constant(n, 0.5f), constant(n, 1.0f)});
        f[changed] = 3000.0f;
        const auto after = b.run({f, constant(n, 0.5f), constant(n, 1.0f)});
        for (int i = 0; i <= changed; ++i) ASSERT_EQ(bits_of(before[i]), bits_of(after[i])) << changed << " " << i;
        EXPECT_NE(before[changed + 1], after[changed + 1]) << changed;
    }
}

TEST_F(StrayWave, ObjectsDrawDifferentSequences) {
    constexpr int objects = 16, n = 64;
    std::vector<std::unique_ptr<testhost::object>> all;
    std::set<std::uint32_t> seeds;
    std::set<std::vector<t_sample>> outputs;
    for (int i = 0; i < objects; ++i) {
        all.push_back(std::make_unique<testhost::object>(stray));
        seeds.insert(all.back()->fields<t_strayWave>().x_randval);
        ASSERT_TRUE(all.back()->dsp(44100.0f, n));
        all.back()->run(held(n, 1e6f, straight));
        outputs.insert(all.back()->run(held(n, 1e6f, straight)));
    }
    EXPECT_EQ(seeds.size(), static_cast<std::size_t>(objects));
    EXPECT_EQ(outputs.size(), static_cast<std::size_t>(objects));
}

// In a host of several Pd instances each counts its own objects: the objects of two fresh
// instances start from the same seeds, one after the other, whatever another made between.
TEST_F(StrayWave, EachPdInstanceSeedsItsObjectsAsAPdOfItsOwn) {
    const auto seed_in = [&](int instance) {
        testhost::current_instance = instance;
        testhost::object o(stray);
        testhost::current_instance = 0;
        return o.fields<t_strayWave>().x_seed;
    };
    const std::uint32_t first = seed_in(101), second = seed_in(101);
    EXPECT_NE(first, second);
    for (int i = 0; i < 3; ++i) seed_in(0);
    EXPECT_EQ(seed_in(102), first);
    EXPECT_EQ(seed_in(102), second);
}

// "seed N" restarts the generator from a state that depends on N alone: objects seeded
// alike play alike, whatever was created before them; other seeds play otherwise; the
// phase and the levels stay as they were.
TEST_F(StrayWave, SeedMessageFixesTheSequence) {
    const auto &seed = stray.registered().methods.at("seed");
    EXPECT_EQ(seed.arg_types, std::vector<int>{A_FLOAT});
    auto *send_seed = reinterpret_cast<void (*)(void *, t_float)>(seed.function);
    constexpr int n = 256;
    const auto seeded_run = [&](float value, int created_before) {
        std::vector<std::unique_ptr<testhost::object>> others;
        for (int i = 0; i < created_before; ++i) others.push_back(std::make_unique<testhost::object>(stray));
        testhost::object o(stray);
        set_levels(o, 0.2f, 0.7f);
        o.set_phase(0.4f);
        send_seed(o.pointer(), value);
        const auto &x = o.fields<t_strayWave>();
        EXPECT_EQ(x.x_phase, 0.4f * 8192.0f);
        EXPECT_EQ(x.x_random_sample, 0.7f);
        EXPECT_EQ(x.x_old_random_sample, 0.2f);
        EXPECT_TRUE(o.dsp(44100.0f, 64));
        std::vector<t_sample> out;
        for (int block = 0; block < n / 64; ++block)
            for (float v : o.run(held(64, 3000.0f, {0.5f, 2.0f}))) out.push_back(v);
        return out;
    };
    // The state is pinned, so that every platform's build must reach the same one.
    testhost::object pinned(stray);
    send_seed(pinned.pointer(), 42.0f);
    EXPECT_EQ(pinned.fields<t_strayWave>().x_randval, 0x48c01631u);
    const auto first = seeded_run(42.0f, 0);
    EXPECT_EQ(seeded_run(42.0f, 3), first);
    EXPECT_EQ(seeded_run(-0.0f, 0), seeded_run(0.0f, 2));
    for (const float other : {43.0f, 42.5f, 0.0f, -42.0f}) EXPECT_NE(seeded_run(other, 0), first) << other;
}

TEST_F(StrayWave, MatchesTheSampleBySampleComputationWhateverTheBuffers) {
    reference::draws draw(23);
    std::uniform_real_distribution<float> frequency(-30000.0f, 30000.0f), fast(-1e6f, 1e6f), unit(0.0f, 1.0f),
        control(-0.5f, 1.5f), power(-3.0f, 12.0f), cycles(-3.0f, 5.0f);
    reference::over_lengths_and_buffers(3, reference::block_lengths({1000}), [&](int n, int shares) {
        testhost::object o(stray);
        auto &x = o.fields<t_strayWave>();
        reference_glide r;
        r.randval = x.x_randval;
        if (n % 2) {  // levels of our own, equal now and then
            r.old_random_sample = draw(unit);
            r.random_sample = draw.die() < 5 ? r.old_random_sample : draw(unit);
            r.phase = 8192.0f * draw(unit);
            x.x_old_random_sample = r.old_random_sample;
            x.x_random_sample = r.random_sample;
            x.x_phase = r.phase;
        }
        ASSERT_TRUE(o.dsp(44100.0f, n));
        for (int block = 0; block < 3; ++block) {
            if (block == 2) {
                const float c = draw(cycles);
                o.set_phase(c);
                r.phase = c * 8192.0f;
            }
            std::vector<t_sample> f(n), xf(n), p(n);
            for (int i = 0; i < n; ++i) {
                const int roll = draw.die();
                f[i] = roll < 2 ? 0.0f : roll < 4 ? draw(fast) : draw(frequency);
                xf[i] = draw.mixed(control, {0.0f, 1.0f, 0.5f});
                p[i] = draw.mixed(power, {0.0f, 1.0f, 3.0f});
            }
            const auto out = o.run({f, xf, p}, shares);
            for (int i = 0; i < n; ++i) {
                const float phase = r.phase;
                const float expected = r.next(f[i], xf[i], p[i]);
                ASSERT_TRUE(reference::same_sample(out[i], expected))
                    << "sample " << i << ", block " << block << ": phase " << phase << " xfade " << xf[i]
                    << " power " << p[i] << " = " << out[i] << " instead of " << expected;
            }
            ASSERT_EQ(bits_of(x.x_phase), bits_of(r.phase));
            ASSERT_EQ(bits_of(x.x_random_sample), bits_of(r.random_sample));
            ASSERT_EQ(bits_of(x.x_old_random_sample), bits_of(r.old_random_sample));
            ASSERT_EQ(x.x_randval, r.randval);
        }
    });
}

// The glide's offset and scale come from the levels' magnitudes and difference, each
// rounded in single precision; a midpoint formula lands a bit away for some pairs.
TEST_F(StrayWave, LevelArithmeticIsNotAMidpointFormula) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int midpoint_differs = 0;
    for (int pair = 0; pair < 2000; ++pair) {
        const float old_level = unit(rng), new_level = unit(rng);
        const float out = sample_at(old_level, new_level, 0.0f, {1.0f, 0.0f});  // the higher level, held
        reference_glide r;
        r.old_random_sample = old_level;
        r.random_sample = new_level;
        ASSERT_EQ(bits_of(out), bits_of(r.next(0.0f, 1.0f, 0.0f))) << old_level << " " << new_level;
        const float a = bipolar(new_level), b = bipolar(old_level);
        const float mid = (a + b) * 0.5f;
        const float half = (a > b ? a - b : b - a) * 0.5f;
        if (out != static_cast<float>(static_cast<double>(half) + static_cast<double>(mid))) ++midpoint_differs;
    }
    EXPECT_GT(midpoint_differs, 20);
}

}  // namespace
