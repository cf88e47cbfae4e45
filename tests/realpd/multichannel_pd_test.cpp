// Multichannel signals in a host that carries them (Pd 0.54 and later; scripts/
// test-multichannel.sh runs these in Debian 13's Pd): an object fed N channels puts out
// N, each channel the very samples of a one-channel object fed that channel's inputs.
// Skipped in an older host.
#include "frame/bits.hpp"
#include "real_pd.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int block = 64;

// The host's minor version, from "Pd-0.55.2 ...".
int host_minor_version() {
    FILE *pipe = popen((realpd::pd_command() + " -version 2>&1").c_str(), "r");
    if (!pipe) return 0;
    int major = 0, minor = 0;
    if (std::fscanf(pipe, "Pd-%d.%d", &major, &minor) != 2) minor = 0;
    pclose(pipe);
    return minor;
}

class Multichannel : public testing::Test {
protected:
    static void SetUpTestSuite() { minor_ = host_minor_version(); }
    void SetUp() override {
        if (minor_ < 54) GTEST_SKIP() << "the host has no multichannel signals (Pd 0.54 and later)";
    }
    static int minor_;
};
int Multichannel::minor_ = 0;

// Channel k of signal inlet `inlet`: the object text of its source. Every channel of every
// inlet differs; the shape controls and the phase modulation are slow sines, which play()
// brings into 0.1..0.9.
std::string varied_sources(std::size_t inlet, int k) {
    if (inlet == 0) return "sig~ " + std::to_string(300 + 170 * k);
    return "osc~ " + std::to_string(3 + 2 * k + static_cast<int>(inlet)) + " 0." + std::to_string(k + 1);
}

// What runs: the multichannel object and one one-channel object per output channel,
// each of those fed its channel of every input.
struct comparison {
    std::string object;
    std::size_t signal_inlets;
    std::vector<int> channels;  // per signal inlet; 0 leaves it unconnected
    int length = 40 * block;
    int outputs = 0;  // channels out; 0 for as many as the widest input has
    std::string at_load;  // a message to every object before DSP starts
    // Messages sent at the start of a block: (block, message to the whole patch).
    std::vector<std::pair<int, std::string>> timed;
};

struct recording {
    std::vector<std::vector<float>> multichannel;  // per output channel
    std::vector<std::vector<float>> mono;          // per one-channel object
};

// Index of objects in the patch, for the timed messages that rewire it.
struct layout {
    int object = -1;
    std::vector<int> mono;
};

// Plays the multichannel object and one object per output channel on the same sources.
// `rewire` may add objects and connections of its own.
recording play(const comparison &c, layout *where = nullptr,
               const std::function<void(realpd::patch &, layout &)> &rewire = {}) {
    int outputs = c.outputs;
    for (int n : c.channels) outputs = std::max(outputs, n);
    realpd::scratch dir;
    realpd::patch p;
    std::vector<std::string> arrays;
    for (int k = 0; k < outputs; ++k) {
        for (const char *kind : {"mc", "mono"}) {
            arrays.push_back(kind + std::to_string(k));
            p.array(arrays.back(), c.length);
        }
    }
    const int go = p.obj("loadbang");
    const int order = p.obj("t b b");  // right to left: the objects' message, then DSP on
    const int setup = p.msg("\\; pd dsp 1 \\; start bang");
    p.connect(go, 0, order, 0);
    p.connect(order, 0, setup, 0);
    const int start = p.obj("r start");
    layout l;
    l.object = p.obj(c.object);
    for (int k = 0; k < outputs; ++k) l.mono.push_back(p.obj(c.object));
    if (!c.at_load.empty()) {
        const int message = p.msg(c.at_load);
        p.connect(order, 1, message, 0);
        p.connect(message, 0, l.object, 0);
        for (int mono : l.mono) p.connect(message, 0, mono, 0);
    }
    for (std::size_t inlet = 0; inlet < c.signal_inlets; ++inlet) {
        const int n = c.channels[inlet];
        if (n == 0) continue;
        std::vector<int> sources;
        for (int k = 0; k < n; ++k) {
            const std::string text = varied_sources(inlet, k);
            int s = p.obj(text);
            if (text.rfind("osc~", 0) == 0) {
                const int scale = p.obj("*~ 0.4");
                const int offset = p.obj("+~ 0.5");
                p.connect(s, 0, scale, 0);
                p.connect(scale, 0, offset, 0);
                s = offset;
            }
            sources.push_back(s);
        }
        if (n == 1) {
            p.connect(sources[0], 0, l.object, static_cast<int>(inlet));
        } else {
            const int snake = p.obj("snake~ in " + std::to_string(n));
            for (int k = 0; k < n; ++k) p.connect(sources[k], 0, snake, k);
            p.connect(snake, 0, l.object, static_cast<int>(inlet));
        }
        for (int k = 0; k < outputs; ++k) p.connect(sources[k % n], 0, l.mono[k], static_cast<int>(inlet));
    }
    const int split = p.obj("snake~ out " + std::to_string(outputs));
    p.connect(l.object, 0, split, 0);
    for (int k = 0; k < outputs; ++k) {
        const int mc = p.obj("tabwrite~ mc" + std::to_string(k));
        const int mono = p.obj("tabwrite~ mono" + std::to_string(k));
        p.connect(start, 0, mc, 0);
        p.connect(start, 0, mono, 0);
        p.connect(split, k, mc, 0);
        p.connect(l.mono[k], 0, mono, 0);
    }
    if (rewire) rewire(p, l);
    for (const auto &[at, message] : c.timed) {
        const int wait = p.obj("delay " + std::to_string(at) + " 64 samp");
        const int send = p.msg(message);
        p.connect(start, 0, wait, 0);
        p.connect(wait, 0, send, 0);
    }
    realpd::write_then_quit(p, go, 1000.0 * (c.length + 4 * block) / 44100.0, arrays);
    const auto r = realpd::run(dir, p, {"-r 44100"});
    if (r.exit_status != 0 || r.console.find("error") != std::string::npos)
        throw std::runtime_error("pd exited with " + std::to_string(r.exit_status) + ":\n" + r.console);
    recording out;
    for (int k = 0; k < outputs; ++k) {
        out.multichannel.push_back(realpd::read_wav(dir.path("mc" + std::to_string(k) + ".wav")));
        out.mono.push_back(realpd::read_wav(dir.path("mono" + std::to_string(k) + ".wav")));
    }
    if (where) *where = l;
    return out;
}

// Samples [from, to) of output channel k are the one-channel object's, bit for bit.
void expect_same(const recording &r, int k, int from, int to) {
    int differing = 0, first = -1;
    for (int i = from; i < to; ++i) {
        if (wavetrove::bits_of(r.multichannel[k][i]) != wavetrove::bits_of(r.mono[k][i])) {
            if (first < 0) first = i;
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "channel " << k << ", first at sample " << first << ": "
                            << (first < 0 ? 0.0f : r.multichannel[k][first]) << " against "
                            << (first < 0 ? 0.0f : r.mono[k][first]);
}

// strayWave~'s further channels have generators of their own, which no one-channel
// object can be given: there only channel 0, seeded alike, is compared sample for sample.
std::string seed_for(const std::string &object) { return object == "strayWave~" ? "seed 42" : ""; }
int compared_channels(const std::string &object, int channels) { return object == "strayWave~" ? 1 : channels; }

TEST_F(Multichannel, EachChannelIsTheOneChannelObjectOfItsInputs) {
    for (const auto &c : wavetrove_classes::all) {
        const std::size_t inlets = c.signal_inlets;
        // Every inlet of 4 channels; then 4, 1 and 3 channels mixed (3 reused cyclically, in a
        // buffer that the 4-channel output can take over); then an unconnected inlet.
        std::vector<std::vector<int>> cases{std::vector<int>(inlets, 4)};
        std::vector<int> mixed(inlets, 1);
        mixed[0] = 4;
        mixed[inlets - 1] = 3;
        cases.push_back(mixed);
        std::vector<int> unconnected(inlets, 2);
        unconnected[1] = 0;
        cases.push_back(unconnected);
        for (const auto &channels : cases) {
            std::string counts;
            for (int n : channels) counts += std::to_string(n) + " ";
            SCOPED_TRACE(std::string(c.name) + ", channels " + counts);
            comparison run{c.name, inlets, channels};
            run.at_load = seed_for(c.name);
            const auto r = play(run);
            for (int k = 0; k < compared_channels(c.name, static_cast<int>(r.mono.size())); ++k)
                expect_same(r, k, 0, run.length);
        }
    }
}

TEST_F(Multichannel, APhaseMessageSetsEveryChannel) {
    for (const auto &c : wavetrove_classes::all) {
        SCOPED_TRACE(c.name);
        comparison run{c.name, c.signal_inlets, std::vector<int>(c.signal_inlets, 3)};
        run.at_load = seed_for(c.name);
        // The phase inlet follows the signal inlets; every object of the patch gets the message.
        const auto r = play(run, nullptr, [&](realpd::patch &p, layout &at) {
            const int start = p.obj("r start");
            const int wait = p.obj("delay 10 64 samp");
            const int message = p.msg("0.3");
            p.connect(start, 0, wait, 0);
            p.connect(wait, 0, message, 0);
            p.connect(message, 0, at.object, static_cast<int>(c.signal_inlets));
            for (int mono : at.mono) p.connect(message, 0, mono, static_cast<int>(c.signal_inlets));
        });
        for (int k = 0; k < compared_channels(c.name, 3); ++k) expect_same(r, k, 0, run.length);
    }
}

// The frequency comes from 2 channels, then from 4 at block 8, from 2 again at block 16 and
// from 4 at block 24: at each DSP rebuild the channels that stay keep their phase, and
// those added start at phase 0, as new objects (their one-channel objects get phase 0).
TEST_F(Multichannel, ChannelsComeAndGoAcrossDspRebuilds) {
    for (const auto &c : wavetrove_classes::all) {
        if (std::string(c.name) == "strayWave~") continue;  // its added channels restart their levels too
        SCOPED_TRACE(c.name);
        comparison run{c.name, c.signal_inlets, std::vector<int>(c.signal_inlets, 1)};
        run.channels[0] = 0;
        run.outputs = 4;
        const auto r = play(run, nullptr, [&](realpd::patch &p, layout &at) {
            std::array<int, 4> sources;
            for (int k = 0; k < 4; ++k) {
                sources[k] = p.obj("sig~ " + std::to_string(500 + 230 * k));
                p.connect(sources[k], 0, at.mono[k], 0);
            }
            const int two = p.obj("snake~ in 2"), four = p.obj("snake~ in 4");
            for (int k = 0; k < 4; ++k) p.connect(sources[k], 0, four, k);
            for (int k = 0; k < 2; ++k) p.connect(sources[k], 0, two, k);
            p.connect(two, 0, at.object, 0);
            // With DSP off meanwhile: else the host rebuilds between the two, without the input.
            const auto wire = [&](int from, int to) {
                return "\\; pd dsp 0 \\; pd-main.pd disconnect " + std::to_string(from) + " 0 " +
                       std::to_string(at.object) + " 0 \\; pd-main.pd connect " + std::to_string(to) + " 0 " +
                       std::to_string(at.object) + " 0 \\; pd dsp 1";
            };
            const int start = p.obj("r start");
            for (const auto &[block_at, from, to] : {std::tuple{8, two, four}, {16, four, two}, {24, two, four}}) {
                const int wait = p.obj("delay " + std::to_string(block_at) + " 64 samp");
                const int rewired = p.msg(wire(from, to));
                p.connect(start, 0, wait, 0);
                p.connect(wait, 0, rewired, 0);
                if (to == four) {
                    const int restart = p.msg("0");
                    p.connect(wait, 0, restart, 0);
                    for (int k = 2; k < 4; ++k) p.connect(restart, 0, at.mono[k], static_cast<int>(c.signal_inlets));
                }
            }
        });
        for (int k = 0; k < 2; ++k) expect_same(r, k, 0, run.length);
        for (int k = 2; k < 4; ++k) {
            expect_same(r, k, 8 * block, 16 * block);
            expect_same(r, k, 24 * block, run.length);
        }
    }
}

// strayWave~'s channels, all fed alike: each its own levels, the same from run to run and
// for every object of the same seed.
TEST_F(Multichannel, StrayWaveChannelsDifferAndRepeat) {
    comparison run{"strayWave~", 3, {0, 1, 1}};
    run.outputs = 4;
    run.at_load = "seed 7";
    const auto four_alike = [](realpd::patch &p, layout &at) {
        const int snake = p.obj("snake~ in 4");
        for (int k = 0; k < 4; ++k) {
            const int source = p.obj("sig~ 2000");
            p.connect(source, 0, snake, k);
            p.connect(source, 0, at.mono[k], 0);
        }
        p.connect(snake, 0, at.object, 0);
    };
    const auto first = play(run, nullptr, four_alike);
    const auto second = play(run, nullptr, four_alike);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        for (int i = 0; i < run.length; ++i)
            ASSERT_EQ(wavetrove::bits_of(first.multichannel[k][i]), wavetrove::bits_of(second.multichannel[k][i])) << i;
        // Every sample within the levels' range, and after the first cycle no channel like another.
        for (float v : first.multichannel[k]) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
        for (int other = 0; other < k; ++other) {
            int same = 0;
            for (int i = 64; i < run.length; ++i) same += first.multichannel[k][i] == first.multichannel[other][i];
            EXPECT_LT(same, run.length / 20) << "channels " << other << " and " << k;
        }
    }
    expect_same(first, 0, 0, run.length);  // channel 0 is the object's own generator
}

// Objects holding further channels, deleted while DSP runs (their channels freed), and the
// host carries on. Under valgrind this checks the freeing too.
TEST_F(Multichannel, ObjectsWithChannelsAreDeletedCleanly) {
    realpd::patch holder;
    const int snake = holder.obj("snake~ in 4");
    for (int k = 0; k < 4; ++k) {
        const int source = holder.obj("sig~ " + std::to_string(100 * (k + 1)));
        holder.connect(source, 0, snake, k);
    }
    for (const auto &c : wavetrove_classes::all) {
        const int object = holder.obj(c.name);
        holder.connect(snake, 0, object, 0);
        holder.connect(holder.obj("snake~ in 3"), 0, object, 1);  // an input the output may take over
        holder.connect(object, 0, holder.obj("snake~ out 4"), 0);
    }
    realpd::patch p;
    p.subpatch("holder", holder);
    const int go = p.obj("loadbang");
    const int on = p.msg("\\; pd dsp 1");
    const int wait = p.obj("delay 10 64 samp");
    const int clear = p.msg("\\; pd-holder clear");
    const int later = p.obj("delay 20 64 samp");
    const int quit = p.msg("\\; pd quit");
    p.connect(go, 0, on, 0);
    p.connect(go, 0, wait, 0);
    p.connect(wait, 0, clear, 0);
    p.connect(go, 0, later, 0);
    p.connect(later, 0, quit, 0);
    realpd::scratch dir;
    const auto r = realpd::run(dir, p, {"-r 44100"});
    EXPECT_EQ(r.exit_status, 0) << r.console;
    EXPECT_EQ(r.console.find("error"), std::string::npos) << r.console;
}

}  // namespace
