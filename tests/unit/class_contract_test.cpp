// What every class owes the host, checked for each: registration, banner, inlets and
// outlet, initial fields, the argument vector of its perform routine, and the same
// samples whatever floating-point mode the host runs DSP in.
#include "pd_test_host.hpp"
#include "records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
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
};

template <class Record>
class_under_test described(const char *module, const char *name, const char *banner, int signal_inlets) {
    return {module,
            name,
            banner,
            signal_inlets,
            sizeof(Record),
            offsetof(Record, x_f),
            offsetof(Record, x_phase),
            offsetof(Record, x_sifactor),
            offsetof(Record, x_twopi),
            offsetof(Record, x_sr)};
}

const class_under_test classes[] = {
    described<records::glide>("strayWave", "strayWave~",
                              "strayWave~: Wanderline (not white noise)\n external by Tamsovik", 3),
    described<records::plain>("morphWave", "morphWave~", "morphWave~: Tiderun\n external by Tamsovik", 6),
    described<records::plain>("peakWave", "peakWave~", "peakWave~: Crestbow\n external by Tamsovik", 3),
};

class ClassContract : public ::testing::TestWithParam<class_under_test> {
protected:
    void SetUp() override {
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
};

TEST_P(ClassContract, RegistersItsClassAndPostsTheBanner) {
    const auto &expected = GetParam();
    const auto &rec = testhost::recorded();
    ASSERT_EQ(rec.classes.size(), 1u);
    const auto &c = rec.classes[0];
    EXPECT_EQ(c.name, expected.name);
    EXPECT_EQ(c.free_method, nullptr);
    EXPECT_EQ(c.size, expected.record_size);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.arg_types, std::vector<int>{A_GIMME});
    EXPECT_EQ(c.main_signal_offset, static_cast<int>(expected.x_f));
    ASSERT_EQ(c.methods.size(), 2u);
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
    EXPECT_EQ(records::bits(field<float>(o, expected.x_twopi)), 0x40c90fdbu);
    EXPECT_EQ(field<float>(o, expected.x_sr), 48000.0f);
    EXPECT_EQ(field<float>(o, expected.x_sifactor), 8192.0f / 48000.0f);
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
        signals[i].s_n = 64;
        signals[i].s_vec = buffers[i].data();
        signals[i].s_sr = 48000.0f;
        signals[i].s_vecsize = 64;
        sp.push_back(&signals[i]);
    }
    auto *dsp = reinterpret_cast<void (*)(void *, t_signal **)>(module().registered().methods.at("dsp").function);
    dsp(o.pointer(), sp.data());
    const auto &calls = testhost::recorded().dsp_calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(reinterpret_cast<void *>(calls[0].routine), module().symbol(std::string(expected.module) + "_perform"));
    const auto &args = calls[0].args;
    ASSERT_EQ(args.size(), static_cast<std::size_t>(signal_count + 2));  // the count
    EXPECT_EQ(args[0], reinterpret_cast<t_int>(o.pointer()));
    for (int i = 0; i < signal_count; ++i) EXPECT_EQ(args[1 + i], reinterpret_cast<t_int>(buffers[i].data())) << i;
    EXPECT_EQ(args.back(), 64);  // the block length, a full t_int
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
    // strayWave~'s generator is seeded per object: both start from the same fields.
    const std::size_t fields = GetParam().x_f;
    std::memcpy(static_cast<char *>(flushing.pointer()) + fields, static_cast<const char *>(ieee.pointer()) + fields,
                GetParam().record_size - fields);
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
            const bool same = records::bits(out[i]) == records::bits(expected[i]) ||
                              (std::isnan(out[i]) && std::isnan(expected[i]));
            if (!same) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ClassContract, ::testing::ValuesIn(classes),
                         [](const auto &info) { return std::string(info.param.module); });

}  // namespace
