// morphWave~ in the real Pd host: load, banner, its six signal inlets and the phase
// inlet, block sizes and sample rates, compared with the same module driven by the test
// host. Pd runs its DSP with flush to zero; same_as_host::render does the same.
#include "pd_test_host.hpp"
#include "real_pd.hpp"
#include "same_as_host.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int length = 4096;

// frequency, phase_mod, xfade, breakpoint, rise_power, fall_power
std::vector<std::vector<float>> varied_inputs() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> frequency(-3000.0f, 3000.0f), mod(-1.5f, 1.5f), control(-0.5f, 1.5f),
        power(-2.0f, 8.0f);
    std::vector<std::vector<float>> in(6, std::vector<float>(length));
    for (int i = 0; i < length; ++i) {
        // Each input steps at its own pace, so that its settings show over stretches of the
        // wave and the steps of different inputs fall apart.
        auto step = [&](int inlet, int every, float value) {
            in[inlet][i] = i % every == 0 ? value : in[inlet][i - 1];
        };
        step(0, 100, i % 1100 == 0 ? 0.0f : frequency(rng));
        step(1, 130, i % 390 == 0 ? 0.0f : mod(rng));
        step(2, 170, i % 510 == 0 ? 1.0f : i % 680 == 0 ? 0.0f : control(rng));
        step(3, 70, i % 350 == 0 ? 0.5f : i % 490 == 0 ? 1.0f : i % 630 == 0 ? 0.0f : control(rng));
        step(4, 110, i % 440 == 0 ? 1.0f : i % 550 == 0 ? 0.0f : power(rng));
        step(5, 90, i % 360 == 0 ? 1.0f : i % 450 == 0 ? 0.0f : power(rng));
    }
    return in;
}

std::vector<realpd::signal_input> played(const std::vector<std::vector<float>> &in) {
    std::vector<realpd::signal_input> inlets;
    for (const auto &signal : in) inlets.push_back({signal});
    return inlets;
}

TEST(MorphWaveInPd, LoadsPostsItsBannerAndPlaysAsInTheTestHost) {
    const auto in = varied_inputs();
    std::string console;
    const auto out = realpd::render("morphWave~", played(in), length, &console);
    const std::string banner = std::string(wavetrove_classes::find("morphWave")->banner) + "\n";
    EXPECT_NE(console.find(banner), std::string::npos) << console;
    // Every connection, the phase inlet's included, found its inlet.
    EXPECT_EQ(console.find("error"), std::string::npos) << console;
    EXPECT_EQ(console.find("fail"), std::string::npos) << console;
    same_as_host::expect_same(out, same_as_host::render("morphWave", in, 44100.0f, 64));
}

TEST(MorphWaveInPd, OtherBlockSizesAndRatesPlayAsInTheTestHost) {
    const auto in = varied_inputs();
    for (const auto &c : same_as_host::other_blocks_and_rates) {
        const auto out = realpd::render("morphWave~", played(in), length, nullptr, {}, c.block);
        SCOPED_TRACE(c.block);
        same_as_host::expect_same(out, same_as_host::render("morphWave", in, c.rate, c.block_length));
    }
}

TEST(MorphWaveInPd, PhaseMessageSetsThePhaseInCycles) {
    // Frequency 0 and the triangle (breakpoint 0.5, xfade 1, powers 1): 4u - 1, then 3 - 4u.
    const struct {
        float breakpoint, cycles, expected;
    } cases[] = {
        {0.5f, 0.125f, -0.5f}, {0.5f, 0.5f, 1.0f}, {0.5f, 0.875f, -0.5f}, {0.5f, 1.375f, 0.5f}, {0.5f, -0.25f, 0.0f},
        // The rising sawtooth at a phase of 0: the start of its cycle, never NaN (which
        // tabwrite~ would record as 0).
        {1.0f, 0.0f, -1.0f},
    };
    for (const auto &c : cases) {
        const auto out = realpd::render(
            "morphWave~", {{{}, 0.0f}, {{}, 0.0f}, {{}, 1.0f}, {{}, c.breakpoint}, {{}, 1.0f}, {{}, 1.0f}}, 256,
            nullptr, {{c.cycles}});
        for (float v : out) ASSERT_EQ(v, c.expected) << c.breakpoint << " at " << c.cycles;
    }
}

}  // namespace
