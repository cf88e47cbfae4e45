// What every class owes the host, checked for each: registration, banner, inlets and
// outlet, initial fields, creation arguments ignored, the argument vector of its perform
// routine, sample-rate tracking, the phase message, advance and wrap, the empty block,
// and the same samples whatever floating-point mode the host runs DSP in.
#include "pd_test_host.hpp"
#include "frame/bits.hpp"
#include "morphWave~.hpp"
#include "peakWave~.hpp"
#include "strayWave~.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct class_under_test {
    const char *module;
    const char *name;
    const char *banner;
    int signal_inlets;
    std::size_t record_size;
    // Where the common fields lie in the record.
    std::size_t x_f, x_phase, x_sifactor, x_twopi, x_sr;
    // Methods beyond "dsp" and "ft1".
    std::vector<std::string> own_methods;
};

template <class Record>
class_under_test described(const wavetrove_classes::class_info &c, std::vector<std::string> own_methods = {}) {
    return {c.module,
            c.name,
            c.banner,
            static_cast<int>(c.signal_inlets),
            sizeof(Record),
            offsetof(Record, x_f),
            offsetof(Record, x_phase),
            offsetof(Record, x_sifactor),
            offsetof(Record, x_twopi),
            offsetof(Record, x_sr),
            std::move(own_methods)};
}

// Every class of the collection's table, with its record and its own methods.
std::vector<class_under_test> every_class() {
    std::vector<class_under_test> all;
    for (const auto &c : wavetrove_classes::all) {
        const std::string module = c.module;
        if (module == "strayWave") all.push_back(described<t_strayWave>(c, {"seed"}));
        else if (module == "morphWave") all.push_back(described<t_morphWave>(c));
        else if (module == "peakWave") all.push_back(described<t_peakWave>(c));
        else throw std::logic_error("the contract test knows no record for " + module);
    }
    return all;
}

const std::vector<class_under_test> classes = every_class();

class ClassContract : public ::testing::TestWithParam<class_under_test> {
protected:
    void SetUp() override {
        module();  // loaded and set up once for the run, before the record is cleared
        testhost::reset();
        testhost::set_sample_rate(48000.0f);
        module().setup();
    }
    static const testhost::module &module() { return testhost::module::loaded(GetParam().module); }

    template <class T>
    static T field(const testhost::object &o, std::size_t offset) {
        T value;
        std::memcpy(&value, static_cast<const char *>(o.pointer()) + offset, sizeof value);
        return value;
    }
    static void set_field(testhost::object &o, std::size_t offset, float value) {
        std::memcpy(static_cast<char *>(o.pointer()) + offset, &value, sizeof value);
    }
    // Everything after the host's header: the fields the class itself keeps.
    static std::vector<unsigned char> fields(const testhost::object &o) {
        const auto *x = static_cast<const unsigned char *>(o.pointer());
        return {x + GetParam().x_f, x + GetParam().record_size};
    }
    // strayWave~'s generator is seeded per object: a copy starts from the same fields.
    static void copy_fields(const testhost::object &from, testhost::object &to) {
        const std::size_t start = GetParam().x_f;
        std::memcpy(static_cast<char *>(to.pointer()) + start, static_cast<const char *>(from.pointer()) + start,
                    GetParam().record_size - start);
    }
    // A block of n samples at one frequency, every other inlet at 0.
    static std::vector<std::vector<t_sample>> at_frequency(std::size_t n, float frequency) {
        std::vector<std::vector<t_sample>> in(static_cast<std::size_t>(GetParam().signal_inlets),
                                              std::vector<t_sample>(n, 0.0f));
        in[0].assign(n, frequency);
        return in;
    }
};

TEST_P(ClassContract, RegistersItsClassAndPostsTheBanner) {
    const auto &expected = GetParam();
    const auto &rec = testhost::recorded();
    // First the hidden class of the class's per-instance record: no object box makes one.
    ASSERT_EQ(rec.classes.size(), 2u);
    const auto &hidden = rec.classes[0];
    EXPECT_EQ(hidden.name, "wavetrove instance");
    EXPECT_EQ(hidden.create, nullptr);
    EXPECT_EQ(hidden.flags, CLASS_PD);
    EXPECT_EQ(hidden.size, sizeof(wavetrove::instance_record));
    EXPECT_TRUE(hidden.methods.empty());
    const auto &c = rec.classes[1];
    EXPECT_EQ(c.name, expected.name);
    EXPECT_EQ(c.free_method, nullptr);
    EXPECT_EQ(c.size, expected.record_size);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.arg_types, std::vector<int>{A_GIMME});
    EXPECT_EQ(c.main_signal_offset, static_cast<int>(expected.x_f));
    std::vector<std::string> methods, expected_methods{"dsp", "ft1"};
    for (const auto &m : c.methods) methods.push_back(m.first);
    expected_methods.insert(expected_methods.end(), expected.own_methods.begin(), expected.own_methods.end());
    std::sort(expected_methods.begin(), expected_methods.end());
    EXPECT_EQ(methods, expected_methods);
    EXPECT_EQ(c.methods.at("dsp").arg_types, std::vector<int>{A_CANT});
    EXPECT_EQ(c.methods.at("ft1").arg_types, std::vector<int>{A_FLOAT});
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].text, expected.banner);
}

TEST_P(ClassContract, ConstructsItsInletsOutletAndCommonFields) {
    const auto &expected = GetParam();
    t_atom arg{};
    arg.a_type = A_FLOAT;
    arg.a_w.w_float = 3.0f;
    testhost::object o(module(), {arg});
    const auto &rec = testhost::recorded();
    const auto further_signal_inlets = static_cast<std::size_t>(expected.signal_inlets - 1);
    ASSERT_EQ(rec.inlets.size(), further_signal_inlets + 1);
    for (std::size_t i = 0; i < rec.inlets.size(); ++i) {
        const bool phase_inlet = i == further_signal_inlets;
        EXPECT_EQ(rec.inlets[i].from, phase_inlet ? "float" : "signal") << i;
        EXPECT_EQ(rec.inlets[i].to, phase_inlet ? "ft1" : "signal") << i;
        EXPECT_EQ(static_cast<void *>(rec.inlets[i].owner), o.pointer()) << i;
        EXPECT_EQ(static_cast<void *>(rec.inlets[i].receiver), o.pointer()) << i;
    }
    EXPECT_EQ(rec.outlets, 1);
    EXPECT_EQ(field<float>(o, expected.x_f), 0.0f);
    EXPECT_EQ(field<float>(o, expected.x_phase), 0.0f);
    EXPECT_EQ(wavetrove::bits_of(field<float>(o, expected.x_twopi)), 0x40c90fdbu);
    EXPECT_EQ(field<float>(o, expected.x_sr), 48000.0f);
    EXPECT_EQ(field<float>(o, expected.x_sifactor), 8192.0f / 48000.0f);
}

TEST_P(ClassContract, IgnoresCreationArguments) {
    std::vector<t_atom> args(3);
    args[0].a_type = A_FLOAT;
    args[0].a_w.w_float = 3.0f;
    args[1].a_type = A_SYMBOL;
    args[1].a_w.w_symbol = gensym("fast");
    args[2].a_type = A_FLOAT;
    args[2].a_w.w_float = -1.0f;
    testhost::object plain(module()), with_args(module(), args);
    copy_fields(plain, with_args);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> frequency(-3000.0f, 3000.0f), unit(0.0f, 1.0f);
    ASSERT_TRUE(plain.dsp(48000.0f, 256));
    ASSERT_TRUE(with_args.dsp(48000.0f, 256));
    for (int block = 0; block < 2; ++block) {
        auto in = at_frequency(256, 0.0f);
        for (std::size_t inlet = 0; inlet < in.size(); ++inlet)
            for (auto &v : in[inlet]) v = inlet == 0 ? frequency(rng) : unit(rng);
        EXPECT_EQ(plain.run(in), with_args.run(in)) << block;
        EXPECT_EQ(fields(plain), fields(with_args)) << block;
    }
}

// Each Pd instance of a host is a session of its own: the hint comes once in each.
TEST_P(ClassContract, HintsAtCreationArgumentsOncePerPdInstance) {
    t_atom arg{};
    arg.a_type = A_FLOAT;
    arg.a_w.w_float = 440.0f;
    for (const int instance : {0, 1, 0, 2, 1}) {
        testhost::current_instance = instance;
        testhost::object first(module(), {arg}), second(module(), {arg});
    }
    testhost::current_instance = 0;
    const auto &posts = testhost::recorded().posts;
    EXPECT_EQ(std::count_if(posts.begin(), posts.end(),
                            [](const testhost::console_line &p) {
                                return p.text.find("creation arguments ignored") != std::string::npos;
                            }),
              3);
}

TEST_P(ClassContract, SchedulesItsRoutineWithTheVectorsInInletOrder) {
    const auto &expected = GetParam();
    testhost::object o(module());
    // Signals of our own, so that each vector's place in the argument vector shows.
    const int signal_count = expected.signal_inlets + 1;
    std::vector<std::vector<t_sample>> buffers(static_cast<std::size_t>(signal_count), std::vector<t_sample>(64));
    std::vector<t_signal> signals(static_cast<std::size_t>(signal_count));
    std::vector<t_signal *> sp;
    for (int i = 0; i < signal_count; ++i) {
        testhost::set_signal(signals[i], buffers[i].data(), 64, 48000.0f);
        sp.push_back(&signals[i]);
    }
    auto *dsp = reinterpret_cast<void (*)(void *, t_signal **)>(module().registered().methods.at("dsp").function);
    dsp(o.pointer(), sp.data());
    const auto &calls = testhost::recorded().dsp_calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(module().is_perform(calls[0].routine));
    const auto &args = calls[0].args;
    ASSERT_EQ(args.size(), static_cast<std::size_t>(signal_count + 2));  // the count
    EXPECT_EQ(args[0], reinterpret_cast<t_int>(o.pointer()));
    for (int i = 0; i < signal_count; ++i) EXPECT_EQ(args[1 + i], reinterpret_cast<t_int>(buffers[i].data())) << i;
    EXPECT_EQ(args.back(), 64);  // the block length, a full t_int
}

TEST_P(ClassContract, TracksTheSampleRate) {
    const auto &c = GetParam();
    testhost::object o(module());
    set_field(o, c.x_phase, 1234.5f);
    EXPECT_TRUE(o.dsp(48000.0f, 64));  // the same rate: nothing changes
    EXPECT_EQ(field<float>(o, c.x_sifactor), 8192.0f / 48000.0f);
    EXPECT_TRUE(o.dsp(96000.0f, 64));
    EXPECT_EQ(field<float>(o, c.x_sr), 96000.0f);
    EXPECT_EQ(field<float>(o, c.x_sifactor), 8192.0f / 96000.0f);
    EXPECT_EQ(field<float>(o, c.x_phase), 1234.5f);

    for (int build = 0; build < 2; ++build) EXPECT_FALSE(o.dsp(0.0f, 64));
    const auto &errors = testhost::recorded().errors;
    ASSERT_EQ(errors.size(), 2u);  // once per build
    for (const auto &e : errors) {
        EXPECT_EQ(e.text, "zero sampling rate!");
        EXPECT_EQ(e.object, o.pointer());
    }
    EXPECT_EQ(field<float>(o, c.x_sr), 96000.0f);
    EXPECT_EQ(field<float>(o, c.x_sifactor), 8192.0f / 96000.0f);
    EXPECT_TRUE(o.dsp(22050.0f, 64));
    EXPECT_EQ(field<float>(o, c.x_sifactor), 8192.0f / 22050.0f);
}

TEST_P(ClassContract, ZeroRateAtConstructionIsReplacedByTheFirstRealRate) {
    const auto &c = GetParam();
    testhost::set_sample_rate(0.0f);
    testhost::object o(module());
    EXPECT_EQ(field<float>(o, c.x_sifactor), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(o.dsp(0.0f, 8));  // equal to the rate it has: no message, scheduled
    EXPECT_TRUE(testhost::recorded().errors.empty());
    // The wrap ends even for the infinite phase a nonzero frequency then gives.
    o.run(at_frequency(8, 100.0f));
    EXPECT_EQ(field<float>(o, c.x_phase), 8192.0f);
    EXPECT_TRUE(o.dsp(44100.0f, 8));
    EXPECT_EQ(field<float>(o, c.x_sifactor), 8192.0f / 44100.0f);
}

TEST_P(ClassContract, PhaseMessageIsInCyclesAndUnwrapped) {
    const auto &c = GetParam();
    testhost::object o(module());
    o.set_phase(0.25f);
    EXPECT_EQ(field<float>(o, c.x_phase), 2048.0f);
    o.set_phase(1.5f);
    EXPECT_EQ(field<float>(o, c.x_phase), 12288.0f);
    ASSERT_TRUE(o.dsp(8192.0f, 1));  // one unit per hertz per sample
    o.run(at_frequency(1, 100.0f));
    EXPECT_EQ(field<float>(o, c.x_phase), 4196.0f);
    o.set_phase(-0.25f);
    EXPECT_EQ(field<float>(o, c.x_phase), -2048.0f);
    o.run(at_frequency(1, 0.0f));
    EXPECT_EQ(field<float>(o, c.x_phase), 6144.0f);
}

TEST_P(ClassContract, PhaseAdvanceAndWrap) {
    const auto &c = GetParam();
    testhost::object o(module());
    ASSERT_TRUE(o.dsp(8192.0f, 1));
    const struct {
        float from, frequency, to;
    } cases[] = {{8000.0f, 192.0f, 8192.0f}, {8000.0f, 192.5f, 0.5f}, {0.0f, -0.5f, 8191.5f},
                 {4096.0f, 1e9f, std::fmod(4096.0f + 1e9f, 8192.0f)}};
    for (const auto &a : cases) {
        set_field(o, c.x_phase, a.from);
        o.run(at_frequency(1, a.frequency));
        EXPECT_EQ(field<float>(o, c.x_phase), a.to) << a.from << " + " << a.frequency;
    }
}

// Every field after the header goes back as it came, the class's own included.
TEST_P(ClassContract, BlockOfLengthZeroWritesNothingAndKeepsEveryField) {
    testhost::object o(module());
    ASSERT_TRUE(o.dsp(48000.0f, 0));
    for (std::size_t at = GetParam().x_phase, k = 0; at + sizeof(float) <= GetParam().record_size; at += sizeof(float))
        set_field(o, at, 777.0f + static_cast<float>(k++));
    const auto before = fields(o);
    EXPECT_TRUE(o.run(at_frequency(0, 0.0f)).empty());  // run checks the returned position
    EXPECT_EQ(fields(o), before);
}

// Hosts differ in the mode they run DSP in (Debian's Pd flushes subnormals to zero, Pd
// on macOS does not); the routine computes in the IEEE default whatever the host's mode,
// and leaves the host's mode as it found it.
TEST_P(ClassContract, ComputesTheSameSamplesWhateverTheHostsFloatingPointMode) {
    constexpr int n = 640;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-0.25f, 1.25f), frequency(-3000.0f, 3000.0f);
    std::uniform_int_distribution<int> die(0, 3);
    const float subnormals[] = {1e-40f, -3e-39f, 0x1p-149f, -0x1p-127f};
    std::vector<std::vector<t_sample>> inlets(static_cast<std::size_t>(GetParam().signal_inlets),
                                              std::vector<t_sample>(n));
    // Each block starts at phase 0 and stays there for 8 samples (frequency 0), where a
    // subnormal phase modulation or power changes the wave most; then anything goes.
    for (std::size_t inlet = 0; inlet < inlets.size(); ++inlet) {
        for (int i = 0; i < n; ++i) {
            const bool held = i % 64 < 8;
            const bool subnormal = held ? i % 2 == 0 : i % 3 == 0;
            if (inlet == 0 && held) inlets[inlet][i] = 0.0f;
            else inlets[inlet][i] = subnormal ? subnormals[die(rng)] : inlet == 0 ? frequency(rng) : unit(rng);
        }
    }
    testhost::object ieee(module()), flushing(module());
    copy_fields(ieee, flushing);
    ASSERT_TRUE(ieee.dsp(48000.0f, 64));
    ASSERT_TRUE(flushing.dsp(48000.0f, 64));
    int differing = 0;
    for (int start = 0; start < n; start += 64) {
        std::vector<std::vector<t_sample>> block;
        for (const auto &signal : inlets) block.emplace_back(signal.begin() + start, signal.begin() + start + 64);
        ieee.set_phase(0.0f);
        flushing.set_phase(0.0f);
        const auto expected = ieee.run(block);
        std::vector<t_sample> out;
        wavetrove::fp_mode during, after;
        {
            testhost::flush_to_zero host_mode;
            during = wavetrove::read_fp_mode();
            out = flushing.run(block);
            after = wavetrove::read_fp_mode();
        }
        EXPECT_EQ(after, during) << "the host's mode is put back";
        EXPECT_NE(during, wavetrove::read_fp_mode());
        for (int i = 0; i < 64; ++i) {
            const bool same = wavetrove::bits_of(out[i]) == wavetrove::bits_of(expected[i]) ||
                              (std::isnan(out[i]) && std::isnan(expected[i]));
            if (!same) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ClassContract, ::testing::ValuesIn(classes),
                         [](const auto &info) { return std::string(info.param.module); });

}  // namespace
