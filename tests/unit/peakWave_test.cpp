// peakWave~ in the test host: the bump wave, its edges and powers, and the wave computed
// one sample at a time.
#include "pd_test_host.hpp"
#include "frame/bits.hpp"
#include "peakWave~.hpp"
#include "reference_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

namespace {

using wavetrove::bits_of;
using testhost::constant;

constexpr float inf = std::numeric_limits<float>::infinity();

class PeakWave : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::reset();
        testhost::set_sample_rate(44100.0f);
        peak.setup();
    }
    static inline const testhost::module &peak = testhost::module::loaded("peakWave");

    // The first output sample of a new block at the given phase (frequency 0).
    static float sample_at(float x_phase, float power, float phase_mod = 0.0f) {
        testhost::object o(peak);
        o.fields<t_peakWave>().x_phase = x_phase;
        o.dsp(44100.0f, 1);
        return o.run({{0.0f}, {phase_mod}, {power}})[0];
    }
};

// A NaN frequency sample is NaN for no sample but its own advance: the wrap starts the
// cycle again, and the wave carries on from there.
TEST_F(PeakWave, NanFrequencyRestartsTheCycle) {
    testhost::object o(peak);
    ASSERT_TRUE(o.dsp(44100.0f, 4));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    o.set_phase(0.25f);
    const auto out = o.run({{0.0f, nan, 0.0f, 0.0f}, constant(4, 0.0f), constant(4, 1.0f)});
    EXPECT_EQ(out[0], -1.0f);  // a quarter cycle
    EXPECT_EQ(out[1], -1.0f);  // computed before the NaN advance
    EXPECT_EQ(out[2], 0.0f);   // then the start of the cycle, held by frequency 0
    EXPECT_EQ(o.fields<t_peakWave>().x_phase, 0.0f);
    // A NaN phase message gives one NaN sample, then the cycle starts again.
    o.set_phase(nan);
    const auto after = o.run({constant(4, 0.0f), constant(4, 0.0f), constant(4, 1.0f)});
    EXPECT_TRUE(std::isnan(after[0]));
    EXPECT_EQ(after[1], 0.0f);
}

// Expected values with the host's rounding mode and no flush to zero (none of these
// samples is subnormal).
TEST_F(PeakWave, EdgesOfTheCycle) {
    const struct {
        float x_phase, phase_mod, power;
        float expected;
    } cases[] = {
        // A new object's first sample: the base is exactly +0.
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, -1.0f, inf},
        // phase_wrap exactly 0.5: the base is +0 and the sign negative.
        {4096.0f, 0.0f, 2.0f, -0.0f},
        {0.0f, 0.5f, 0.0f, -1.0f},
        {0.0f, -0.5f, -1.0f, -inf},
        // phase_wrap exactly 0: the angle is the single-precision 2 pi, the base not 0.
        {8192.0f, 0.0f, 0.0f, -1.0f},
        {0.0f, 1.0f, -3.0f, -inf},
    };
    for (const auto &c : cases) {
        const float out = sample_at(c.x_phase, c.power, c.phase_mod);
        EXPECT_EQ(bits_of(out), bits_of(c.expected)) << c.x_phase << " " << c.phase_mod << " " << c.power << ": " << out;
    }
    EXPECT_NEAR(sample_at(8192.0f, 1.0f), -7.7e-15f, 0.1e-15f);
    EXPECT_NEAR(sample_at(0.0f, 0.5f, 1.0f), -8.75e-8f, 0.05e-8f);
    EXPECT_NEAR(sample_at(8192.0f, -1.0f), -1.3e14f, 0.05e14f);
}

TEST_F(PeakWave, ResultsBelowTheSmallestNormalFloatAreZeros) {
    // Near the zero crossings a high power gives results that a plain conversion would
    // store as subnormals (in this executable's IEEE mode) and that hosts flush.
    int zeros = 0;
    for (float x_phase = 1.0f; x_phase < 400.0f; x_phase += 1.0f) {
        const float out = sample_at(x_phase, 40.0f);
        ASSERT_TRUE(out == 0.0f || std::fabs(out) >= 0x1p-126f) << x_phase << ": " << out;
        if (out == 0.0f) {
            ASSERT_TRUE(std::signbit(out)) << x_phase;  // the first half-cycle is negative
            ++zeros;
        }
    }
    EXPECT_GT(zeros, 0);
}

TEST_F(PeakWave, QuarterPointsAreExactlyOneForEveryPower) {
    for (float power = -1000.0f; power <= 1000.0f; power += 12.5f) {
        EXPECT_EQ(sample_at(2048.0f, power), -1.0f) << power;
        EXPECT_EQ(sample_at(6144.0f, power), 1.0f) << power;
    }
}

TEST_F(PeakWave, PowersShapeTheCycle) {
    testhost::object o(peak);
    constexpr int n = 8192;
    ASSERT_TRUE(o.dsp(8192.0f, n));  // one cycle per block: 1 Hz advances the phase one unit a sample
    const auto f = constant(n, 1.0f), mod = constant(n, 0.0f);
    const auto square = o.run({f, mod, constant(n, 0.0f)});
    const auto sine = o.run({f, mod, constant(n, 0.5f)});
    const auto squared = o.run({f, mod, constant(n, 1.0f)});
    for (int i = 1; i < n; ++i) {  // sample 0 is the end of the previous cycle (phase_wrap 1.0)
        const double u = i / 8192.0;
        const double s = std::sin(2.0 * M_PI * u);
        ASSERT_EQ(square[i], i <= 4096 ? -1.0f : 1.0f) << i;
        ASSERT_NEAR(sine[i], -s, 1e-6) << i;
        ASSERT_NEAR(squared[i], -s * std::fabs(s), 1e-6) << i;
    }
}

TEST_F(PeakWave, NegativeFrequencyRunsTheCycleBackwards) {
    testhost::object o(peak);
    ASSERT_TRUE(o.dsp(8192.0f, 4096));
    const auto out = o.run({constant(4096, -1.0f), constant(4096, 0.0f), constant(4096, 0.0f)});
    for (int i = 1; i < 4096; ++i) ASSERT_EQ(out[i], 1.0f) << i;  // the positive half comes first
}

TEST_F(PeakWave, FrequencyZeroDependsOnlyOnTheSampleInputs) {
    testhost::object o(peak);
    o.set_phase(0.1f);
    ASSERT_TRUE(o.dsp(44100.0f, 4));
    const auto out = o.run({constant(4, 0.0f), {0.0f, 0.3f, 0.0f, 0.3f}, {2.0f, 2.0f, 2.0f, 2.0f}});
    EXPECT_EQ(out[0], out[2]);
    EXPECT_EQ(out[1], out[3]);
    EXPECT_NE(out[0], out[1]);
}

// The bump wave one sample at a time, with every rounding written out.
float reference_sample(float phase, float phase_mod, float power) {
    auto fraction = [](float v) {
        const auto t = static_cast<std::int32_t>(v);
        return v > 0.0f ? v - static_cast<float>(t) : v - static_cast<float>(t - 1);
    };
    const float phase_wrap = fraction(phase * 0.0001220703125f + phase_mod);
    const float sign = phase_wrap > 0.5f ? 1.0f : -1.0f;
    const float wrap_double = fraction(phase_wrap + phase_wrap);
    const double c = std::cos(static_cast<double>(wrap_double * 6.2831855f));
    const double base = 0.5 - 0.5 * c;
    const double value = std::pow(base, static_cast<double>(power)) * static_cast<double>(sign);
    // Results below the smallest normal float are stored as zeros of their sign.
    if (std::fabs(value) < 0x1p-126) return std::signbit(value) ? -0.0f : 0.0f;
    return static_cast<float>(value);
}

TEST_F(PeakWave, MatchesTheSampleBySampleComputationWhateverTheBuffers) {
    reference::draws draw(11);
    std::uniform_real_distribution<float> frequency(-30000.0f, 30000.0f), mod(-3.0f, 3.0f), power(-4.0f, 40.0f);
    reference::over_lengths_and_buffers(3, reference::block_lengths({1000}), [&](int n, int shares) {
        testhost::object o(peak);
        ASSERT_TRUE(o.dsp(44100.0f, n));
        std::vector<t_sample> f(n), m(n), p(n);
        for (int i = 0; i < n; ++i) {
            f[i] = draw(frequency);
            m[i] = draw(mod);
            p[i] = i % 5 == 0 ? 0.0f : i % 5 == 1 ? 1.0f : draw(power);
        }
        const auto out = o.run({f, m, p}, shares);
        float phase = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float expected = reference_sample(phase, m[i], p[i]);
            ASSERT_TRUE(reference::same_sample(out[i], expected))
                << "sample " << i << ": phase " << phase << " = " << out[i] << " instead of " << expected;
            reference::advance(phase, f[i], 8192.0f / 44100.0f);
        }
        EXPECT_EQ(o.fields<t_peakWave>().x_phase, phase);
    });
}

}  // namespace
