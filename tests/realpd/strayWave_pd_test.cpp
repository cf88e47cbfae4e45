// strayWave~ in the real Pd host: load, banner, seeds, phase message, glide shapes, block
// sizes and sample rates, compared with the same module driven by the test host.
//
// Each object's generator starts from a seed that depends on how many objects the
// module has created before it in its process. Every patch here runs in a freshly
// started Pd, so its objects take the first seeds in the order the patch creates them.
// This process may have created any number of objects already; a private copy of the
// module file, loaded beside the test host's, starts counting afresh and hands out the
// same first seeds, which the test host's objects then start from.
#include "pd_test_host.hpp"
#include "real_pd.hpp"
#include "same_as_host.hpp"
#include "wavetrove_classes.hpp"
#include "strayWave~.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int length = 4096;

// The seeds of the first objects a newly loaded module creates. The copy sits beside
// this executable, where code may be mapped, and goes once it is loaded.
std::vector<std::uint32_t> fresh_process_seeds(int count) {
    Dl_info info{};
    if (!dladdr(testhost::module::loaded("strayWave").symbol("strayWave_new"), &info) || !info.dli_fname)
        throw std::runtime_error("cannot locate the strayWave~ module");
    const auto copy = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                      ("strayWave-fresh-" + std::to_string(getpid()) + ".so");
    std::filesystem::copy_file(info.dli_fname, copy, std::filesystem::copy_options::overwrite_existing);
    void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::remove(copy);
    if (!handle) throw std::runtime_error(dlerror());
    reinterpret_cast<void (*)()>(dlsym(handle, "strayWave_tilde_setup"))();
    auto *create = reinterpret_cast<void *(*)(t_symbol *, int, t_atom *)>(dlsym(handle, "strayWave_new"));
    std::vector<std::uint32_t> seeds;
    for (int i = 0; i < count; ++i) {
        void *x = create(gensym("strayWave~"), 0, nullptr);
        seeds.push_back(static_cast<t_strayWave *>(x)->x_randval);
        std::free(x);
    }
    dlclose(handle);
    return seeds;
}

std::uint32_t first_seed() { return fresh_process_seeds(1)[0]; }

// A test-host object with the given seed, run in blocks as Pd runs it and recorded as
// tabwrite~ records.
std::vector<float> in_test_host(const std::vector<std::vector<float>> &inlets, float rate, int block_length,
                                std::uint32_t seed, const std::vector<realpd::phase_message> &phase_messages = {}) {
    return same_as_host::render("strayWave", inlets, rate, block_length, phase_messages,
                                [seed](testhost::object &o) { o.fields<t_strayWave>().x_randval = seed; });
}

std::vector<float> held(float value, int n = length) { return std::vector<float>(n, value); }

struct stray_inputs {
    std::vector<float> frequency, xfade, power;
};

stray_inputs varied_inputs() {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> frequency(-3000.0f, 3000.0f), fast(44100.0f, 200000.0f),
        xfade(-0.25f, 1.25f), power(-1.0f, 8.0f);
    stray_inputs in{std::vector<float>(length), std::vector<float>(length), std::vector<float>(length)};
    for (int i = 0; i < length; ++i) {
        // Steps every 100 samples, so that each setting shows over a stretch of glides.
        if (i % 100 == 0) {
            in.frequency[i] = i % 900 == 0 ? fast(rng) : i % 400 == 0 ? 0.0f : frequency(rng);
            in.xfade[i] = i % 300 == 0 ? 1.0f : i % 500 == 0 ? 0.0f : xfade(rng);
            in.power[i] = i % 700 == 0 ? 1.0f : i % 1100 == 0 ? 0.0f : power(rng);
        } else {
            in.frequency[i] = in.frequency[i - 1];
            in.xfade[i] = in.xfade[i - 1];
            in.power[i] = in.power[i - 1];
        }
    }
    return in;
}

TEST(StrayWaveInPd, LoadsPostsItsBannerAndPlaysAsInTheTestHost) {
    const auto in = varied_inputs();
    std::string console;
    const auto out = realpd::render("strayWave~", {{in.frequency}, {in.xfade}, {in.power}}, length, &console);
    const std::string banner = std::string(wavetrove_classes::find("strayWave")->banner) + "\n";
    EXPECT_NE(console.find(banner), std::string::npos) << console;
    EXPECT_EQ(console.find("error"), std::string::npos) << console;
    same_as_host::expect_same(out, in_test_host({in.frequency, in.xfade, in.power}, 44100.0f, 64, first_seed()));
}

TEST(StrayWaveInPd, OtherBlockSizesAndRatesPlayAsInTheTestHost) {
    const auto in = varied_inputs();
    const std::uint32_t seed = first_seed();
    for (const auto &c : same_as_host::other_blocks_and_rates) {
        SCOPED_TRACE("block~ " + c.block);
        const auto out =
            realpd::render("strayWave~", {{in.frequency}, {in.xfade}, {in.power}}, length, nullptr, {}, c.block);
        same_as_host::expect_same(out, in_test_host({in.frequency, in.xfade, in.power}, c.rate, c.block_length, seed));
    }
}

// Frequency 0 with a straight glide: the phase stays where the message put it.
TEST(StrayWaveInPd, PhaseMessageSetsThePhaseInCycles) {
    const std::uint32_t seed = first_seed();
    std::vector<std::vector<float>> outputs;
    for (float cycles : {0.25f, -0.25f, 1.5f, 2.5f, 7.75f}) {
        SCOPED_TRACE(cycles);
        const auto out = realpd::render("strayWave~", {{{}, 0.0f}, {{}, 1.0f}, {{}, 1.0f}}, 256, nullptr,
                                        {{cycles}});
        same_as_host::expect_same(out, in_test_host({held(0.0f, 256), held(1.0f, 256), held(1.0f, 256)}, 44100.0f,
                                                    64, seed, {{cycles}}));
        // A new object's levels are both 0: wherever the phase is, the first sample is -1.
        EXPECT_EQ(out[0], -1.0f);
        for (int i = 2; i < 256; ++i) ASSERT_EQ(out[i], out[1]) << i;
        outputs.push_back(out);
    }
    // Below one cycle, or below 0, no level moves.
    EXPECT_EQ(outputs[0][1], -1.0f);
    EXPECT_EQ(outputs[1][1], -1.0f);
    // Past 2 cycles both levels become the first sample's candidate and the output holds
    // it; past 1 cycle only the new level does, and at the half cycle the message left
    // the straight glide from -1 is halfway there.
    const float level = outputs[3][1];
    EXPECT_GT(level, -1.0f);
    EXPECT_EQ(outputs[4][1], level);
    EXPECT_NEAR(outputs[2][1], (level - 1.0f) / 2.0f, 1e-6f);
}

// Phase messages outside one cycle while the object glides between levels it has taken:
// each next sample stays on the glide (the test host checks where), never NaN, which
// tabwrite~ would record as 0, or a spike beyond the levels.
TEST(StrayWaveInPd, PhaseMessagesOutsideOneCycleKeepTheGlideBetweenItsLevels) {
    const float messages[] = {-0.25f, 1.25f, 2.0f, 3.0f, 10.0f, 1e10f, -1e10f};
    std::vector<realpd::phase_message> timed;
    for (int i = 0; i < 7; ++i) timed.push_back({messages[i], 4 + 2 * i});
    const std::uint32_t seed = first_seed();
    for (const float power : {0.7f, 1.0f}) {
        SCOPED_TRACE(power);
        const float xfade = power == 1.0f ? 1.0f : 0.5f;
        const auto out = realpd::render("strayWave~", {{{}, 1000.0f}, {{}, xfade}, {{}, power}}, 20 * 64, nullptr,
                                        timed);
        same_as_host::expect_same(out, in_test_host({held(1000.0f, 20 * 64), held(xfade, 20 * 64),
                                                     held(power, 20 * 64)},
                                                    44100.0f, 64, seed, timed));
        for (float v : out) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
    }
}

// At 8192 Hz a frequency of 64 is a cycle of 128 samples, each 64 phase units on. A new
// object's first wrap follows sample 128; from there each cycle runs from the phase 64
// (sample 129) to the phase 8192 (sample 256), and so on.
constexpr int cycle_start(int c) { return 129 + 128 * c; }

TEST(StrayWaveInPd, GlidesBetweenTheLevelsItTakes) {
    constexpr int rate = 8192, cycles = 30, n = length;  // 129 + 128 * 30 samples and some more
    auto render = [](float xfade, float power) {
        return realpd::render("strayWave~", {{{}, 64.0f}, {{}, xfade}, {{}, power}}, n, nullptr, {}, "", rate);
    };
    const auto straight = render(1.0f, 1.0f), cosine = render(0.0f, 1.0f), steps = render(0.5f, 0.0f);
    same_as_host::expect_same(steps, in_test_host({held(64.0f, n), held(0.5f, n), held(0.0f, n)}, 8192.0f, 64,
                                                  first_seed()));
    for (int i = 0; i < cycle_start(0); ++i) {
        ASSERT_EQ(straight[i], -1.0f) << i;
        ASSERT_EQ(cosine[i], -1.0f) << i;
        ASSERT_EQ(steps[i], -1.0f) << i;
    }
    // The same seed in every fresh Pd: the same levels in all three runs. Each cycle
    // ends where the next starts.
    double from = -1.0;
    std::set<float> levels;
    for (int c = 0; c < cycles - 1; ++c) {
        const double to = straight[cycle_start(c) + 127];
        levels.insert(static_cast<float>(to));
        for (int k = 0; k < 128; ++k) {
            const int i = cycle_start(c) + k;
            const double u = (k + 1) / 128.0;
            ASSERT_NEAR(straight[i], from + (to - from) * u, 2e-6) << i;
            ASSERT_NEAR(cosine[i], from + (to - from) * (1.0 - std::cos(M_PI * u)) / 2.0, 2e-6) << i;
            ASSERT_NEAR(steps[i], std::max(from, to), 2e-6) << i;
        }
        from = to;
    }
    EXPECT_GT(levels.size(), static_cast<std::size_t>(cycles - 3));
}

TEST(StrayWaveInPd, NewObjectDrivenBackwardsStaysAtMinusOne) {
    for (float frequency : {-64.0f, -3000.0f, -100000.0f}) {
        const auto out = realpd::render("strayWave~", {{{}, frequency}, {{}, 0.3f}, {{}, 2.0f}}, length);
        for (int i = 0; i < length; ++i) ASSERT_EQ(out[i], -1.0f) << frequency << " at " << i;
    }
}

// Above twice the sample rate every sample takes a new level, so that the output is the
// generator's sequence itself: a new candidate each sample.
TEST(StrayWaveInPd, ConsecutiveBlocksDrawNewCandidates) {
    const auto out = realpd::render("strayWave~", {{{}, 100000.0f}, {{}, 1.0f}, {{}, 1.0f}}, length);
    same_as_host::expect_same(out, in_test_host({held(100000.0f), held(1.0f), held(1.0f)}, 44100.0f, 64, first_seed()));
    EXPECT_EQ(out[0], -1.0f);
    for (int block = 1; block < length / 64; ++block)
        EXPECT_FALSE(std::equal(out.begin() + 64 * block, out.begin() + 64 * (block + 1), out.begin() + 64 * (block - 1)))
            << block;
    const std::set<float> distinct(out.begin(), out.end());
    EXPECT_GT(distinct.size(), static_cast<std::size_t>(length - 16));
    for (float v : out) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}

// Two objects in one patch, created in patch order, take the first two seeds; a second
// run of the same patch renders the same.
// "seed N" fixes an object's sequence: two objects seeded alike play alike, whatever was
// created before them, another seed plays otherwise, and the test host seeded alike
// plays the same samples.
TEST(StrayWaveInPd, SeedMessageFixesTheSequence) {
    realpd::scratch where;
    realpd::patch p;
    const char *names[] = {"a", "b", "c"};
    for (const char *name : names) p.array(name, length);
    const int go = p.obj("loadbang");
    const int order = p.obj("t b b");
    const int frequency = p.obj("sig~ 3000");
    const int xfade = p.obj("sig~ 0.5");
    const int power = p.obj("sig~ 2");
    const int first = p.obj("strayWave~");
    p.obj("strayWave~");  // unseeded, between the two seeded alike
    const int second = p.obj("strayWave~");
    const int other = p.obj("strayWave~");
    const int seed = p.msg("seed 42");
    const int other_seed = p.msg("seed 7");
    const int script = p.msg("\\; pd dsp 1");
    p.connect(go, 0, order, 0);
    p.connect(order, 1, seed, 0);
    p.connect(order, 1, other_seed, 0);
    p.connect(seed, 0, first, 0);
    p.connect(seed, 0, second, 0);
    p.connect(other_seed, 0, other, 0);
    const int duts[] = {first, second, other};
    for (int i = 0; i < 3; ++i) {
        p.connect(frequency, 0, duts[i], 0);
        p.connect(xfade, 0, duts[i], 1);
        p.connect(power, 0, duts[i], 2);
        const int recorder = p.obj(std::string("tabwrite~ ") + names[i]);
        p.connect(duts[i], 0, recorder, 0);
        p.connect(order, 0, recorder, 0);
    }
    p.connect(order, 0, script, 0);
    realpd::write_then_quit(p, order, 200, {"a", "b", "c"});
    const auto r = realpd::run(where, p);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    const auto a = realpd::read_wav(where.path("a.wav")), b = realpd::read_wav(where.path("b.wav")),
               c = realpd::read_wav(where.path("c.wav"));
    same_as_host::expect_same(b, a);
    EXPECT_NE(c, a);
    // The state a seed of 42 gives, pinned in the unit tests.
    same_as_host::expect_same(a, in_test_host({held(3000.0f), held(0.5f), held(2.0f)}, 44100.0f, 64, 0x48c01631u));
}

TEST(StrayWaveInPd, TwoObjectsDifferAndEveryRunIsTheSame) {
    auto run_patch = [] {
        realpd::scratch where;
        realpd::patch p;
        p.array("a", length);
        p.array("b", length);
        const int go = p.obj("loadbang");
        const int frequency = p.obj("sig~ 100000");
        const int one = p.obj("sig~ 1");
        const int first = p.obj("strayWave~");
        const int second = p.obj("strayWave~");
        const int record_a = p.obj("tabwrite~ a");
        const int record_b = p.obj("tabwrite~ b");
        const int script = p.msg("\\; pd dsp 1");
        for (int dut : {first, second}) {
            p.connect(frequency, 0, dut, 0);
            p.connect(one, 0, dut, 1);
            p.connect(one, 0, dut, 2);
        }
        p.connect(first, 0, record_a, 0);
        p.connect(second, 0, record_b, 0);
        p.connect(go, 0, record_a, 0);
        p.connect(go, 0, record_b, 0);
        p.connect(go, 0, script, 0);
        realpd::write_then_quit(p, go, 200, {"a", "b"});
        const auto r = realpd::run(where, p);
        if (r.exit_status != 0) throw std::runtime_error(r.console);
        return std::vector<std::vector<float>>{realpd::read_wav(where.path("a.wav")),
                                               realpd::read_wav(where.path("b.wav"))};
    };
    const auto once = run_patch(), again = run_patch();
    same_as_host::expect_same(again[0], once[0]);
    same_as_host::expect_same(again[1], once[1]);
    int equal = 0;
    for (int i = 0; i < length; ++i) equal += once[0][i] == once[1][i];
    EXPECT_LT(equal, 4);  // both start at -1, then each draws its own
    const auto seeds = fresh_process_seeds(2);
    const std::vector<std::vector<float>> in{held(100000.0f), held(1.0f), held(1.0f)};
    same_as_host::expect_same(once[0], in_test_host(in, 44100.0f, 64, seeds[0]));
    same_as_host::expect_same(once[1], in_test_host(in, 44100.0f, 64, seeds[1]));
}

}  // namespace
