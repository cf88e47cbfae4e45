// peakWave~ in the real Pd host: load, banner, inlets, phase message, block sizes and
// sample rates, compared with the same module driven by the test host.
#include "pd_test_host.hpp"
#include "real_pd.hpp"
#include "same_as_host.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr int length = 4096;

struct peak_inputs {
    std::vector<float> frequency, phase_mod, power;
};

peak_inputs varied_inputs() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> frequency(-3000.0f, 3000.0f), mod(-1.5f, 1.5f), power(-2.0f, 12.0f);
    peak_inputs in{std::vector<float>(length), std::vector<float>(length), std::vector<float>(length)};
    for (int i = 0; i < length; ++i) {
        // Steps every 100 samples, so that each setting shows over a stretch of the wave.
        if (i % 100 == 0) {
            in.frequency[i] = frequency(rng);
            in.phase_mod[i] = i % 300 == 0 ? 0.0f : mod(rng);
            in.power[i] = i % 500 == 0 ? 0.0f : i % 700 == 0 ? 1.0f : power(rng);
        } else {
            in.frequency[i] = in.frequency[i - 1];
            in.phase_mod[i] = in.phase_mod[i - 1];
            in.power[i] = in.power[i - 1];
        }
    }
    return in;
}

TEST(PeakWaveInPd, LoadsPostsItsBannerAndPlaysAsInTheTestHost) {
    const auto in = varied_inputs();
    std::string console;
    const auto out = realpd::render("peakWave~", {{in.frequency}, {in.phase_mod}, {in.power}}, length, &console);
    const std::string banner = std::string(wavetrove_classes::find("peakWave")->banner) + "\n";
    EXPECT_NE(console.find(banner), std::string::npos) << console;
    EXPECT_EQ(console.find("error"), std::string::npos) << console;
    const auto expected = same_as_host::render("peakWave", {in.frequency, in.phase_mod, in.power}, 44100.0f, 64);
    same_as_host::expect_same(out, expected);
}

TEST(PeakWaveInPd, PhaseMessageSetsThePhaseInCycles) {
    // Frequency 0 and power 0: the square wave's sign shows the phase.
    const struct {
        float cycles, expected;
    } cases[] = {{0.25f, -1.0f}, {0.75f, 1.0f}, {1.6f, 1.0f}, {-0.25f, 1.0f}};
    for (const auto &c : cases) {
        const auto out = realpd::render("peakWave~", {{{}, 0.0f}, {{}, 0.0f}, {{}, 0.0f}}, 256, nullptr,
                                        {{c.cycles}});
        for (float v : out) ASSERT_EQ(v, c.expected) << c.cycles;
    }
}

TEST(PeakWaveInPd, OtherBlockSizesAndRatesPlayAsInTheTestHost) {
    const auto in = varied_inputs();
    for (const auto &c : same_as_host::other_blocks_and_rates) {
        const auto out =
            realpd::render("peakWave~", {{in.frequency}, {in.phase_mod}, {in.power}}, length, nullptr, {}, c.block);
        const auto expected =
            same_as_host::render("peakWave", {in.frequency, in.phase_mod, in.power}, c.rate, c.block_length);
        same_as_host::expect_same(out, expected);
    }
}

TEST(PeakWaveInPd, FloatsAtTheMainInletStandForTheFrequency) {
    // A float to the leftmost inlet with no signal connected: 44100/64 Hz gives a
    // cycle of 64 samples, so the square wave changes sign every 32 samples.
    realpd::scratch where;
    realpd::patch p;
    p.array("out", 256);
    const int go = p.obj("loadbang");
    const int frequency = p.msg("689.0625");
    const int power = p.obj("sig~ 0");
    const int dut = p.obj("peakWave~");
    const int recorder = p.obj("tabwrite~ out");
    const int script = p.msg("\\; pd dsp 1");
    p.connect(go, 0, frequency, 0);
    p.connect(frequency, 0, dut, 0);
    p.connect(power, 0, dut, 2);
    p.connect(dut, 0, recorder, 0);
    p.connect(go, 0, script, 0);
    p.connect(go, 0, recorder, 0);
    realpd::write_then_quit(p, go, 100, {"out"});
    const auto r = realpd::run(where, p);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    const auto out = realpd::read_wav(where.path("out.wav"));
    for (int i = 0; i < 256; ++i) {
        const int at = i % 64;  // away from the sign changes, where rounding decides
        if (at >= 2 && at <= 30) ASSERT_EQ(out[i], -1.0f) << i;
        if (at >= 34 && at <= 62) ASSERT_EQ(out[i], 1.0f) << i;
    }
}

}  // namespace
