// Every class in a host of multichannel signals (the test host as Pd 0.55): how it
// registers, and what its "dsp" method asks of the host for exact channel layouts, a zero
// sample rate and an output that takes over an input's signal.
#include "multichannel_host.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace wavetrove_classes {
void PrintTo(const class_info &c, std::ostream *os) { *os << c.name; }
}  // namespace wavetrove_classes

namespace {

constexpr int n = 64;

class MultichannelHost : public testing::TestWithParam<wavetrove_classes::class_info> {
protected:
    void SetUp() override {
        testhost::reset();
        testhost::multichannel::requested.clear();
        testhost::multichannel::takes_over = nullptr;
    }
    const testhost::module &module() const { return testhost::module::loaded(GetParam().module); }

    // Inputs of the given channel counts, each sample numbered (inlet, channel, index), and
    // a placeholder for the output, as the host hands them to "dsp". An input may be given
    // room for more channels than it has, for an output to take it over.
    void signals(const std::vector<int> &channels, t_float rate = 44100.0f, int room = 0) {
        buffers_.clear();
        signals_.clear();
        for (std::size_t i = 0; i < channels.size(); ++i) {
            std::vector<t_sample> b(static_cast<std::size_t>(std::max(channels[i], room) * n));
            for (std::size_t j = 0; j < b.size(); ++j) b[j] = static_cast<float>(1000 * i + j) * 1e-3f;
            buffers_.push_back(std::move(b));
        }
        for (std::size_t i = 0; i < channels.size(); ++i)
            signals_.push_back({n, buffers_[i].data(), rate, channels[i]});
        signals_.push_back({n, nullptr, rate, 0});
        sp_.clear();
        for (auto &s : signals_) sp_.push_back(reinterpret_cast<t_signal *>(&s));
    }
    void dsp(testhost::object &o) {
        auto *method = reinterpret_cast<void (*)(void *, t_signal **)>(module().registered().methods.at("dsp").function);
        method(o.pointer(), sp_.data());
    }
    const wavetrove::multichannel_signal &output() const {
        return *reinterpret_cast<const wavetrove::multichannel_signal *>(sp_.back());
    }

    std::vector<std::vector<t_sample>> buffers_;
    std::vector<wavetrove::multichannel_signal> signals_;  // the layout of Pd 0.54 and later
    std::vector<t_signal *> sp_;
};

TEST_P(MultichannelHost, RegistersAsMultichannelWithAFreeMethod) {
    const auto &c = module().registered();
    EXPECT_EQ(c.flags, 0x10);  // CLASS_MULTICHANNEL
    EXPECT_NE(c.free_method, nullptr);
}

// With one channel everywhere, the routine and its arguments of a host without channels.
TEST_P(MultichannelHost, OneChannelSchedulesWhatAnOlderHostGets) {
    testhost::object o(module());
    signals(std::vector<int>(GetParam().signal_inlets, 1));
    dsp(o);
    EXPECT_EQ(testhost::multichannel::requested, std::vector<int>{1});
    const auto &calls = testhost::recorded().dsp_calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(module().is_perform(calls[0].routine));
    std::vector<t_int> expected{reinterpret_cast<t_int>(o.pointer())};
    for (const auto &b : buffers_) expected.push_back(reinterpret_cast<t_int>(b.data()));
    expected.push_back(reinterpret_cast<t_int>(output().s_vec));
    expected.push_back(n);
    EXPECT_EQ(calls[0].args, expected);
}

TEST_P(MultichannelHost, ZeroRateSetsTheChannelsAndZeroesThem) {
    testhost::object o(module());
    std::vector<int> channels(GetParam().signal_inlets, 1);
    channels[0] = 3;
    signals(channels, 0.0f);
    dsp(o);
    EXPECT_EQ(testhost::multichannel::requested, std::vector<int>{3});
    ASSERT_EQ(testhost::recorded().errors.size(), 1u);
    EXPECT_EQ(testhost::recorded().errors[0].text, "zero sampling rate!");
    const auto &calls = testhost::recorded().dsp_calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].routine, testhost::zero_perform);
    EXPECT_EQ(calls[0].args, (std::vector<t_int>{reinterpret_cast<t_int>(output().s_vec), 3 * n}));
}

// 4 channels on the first inlet, 3 on the last, 1 elsewhere: channel c reads channel c % 3
// of the last input. Where the output takes over the last input's signal, that input is
// copied first, and every channel puts out what it does with a signal of its own.
TEST_P(MultichannelHost, AnOutputTakingOverANarrowerInputReadsACopy) {
    const auto inlets = GetParam().signal_inlets;
    std::vector<int> channels(inlets, 1);
    channels[0] = 4;
    channels[inlets - 1] = 3;
    std::vector<std::vector<t_sample>> outputs;
    for (const bool take_over : {false, true}) {
        SCOPED_TRACE(take_over ? "taking over" : "a signal of its own");
        testhost::reset();
        testhost::object o(module());
        // strayWave~'s objects draw other levels unless seeded alike.
        const auto &methods = module().registered().methods;
        if (auto seed = methods.find("seed"); seed != methods.end())
            reinterpret_cast<void (*)(void *, t_float)>(seed->second.function)(o.pointer(), 1.0f);
        signals(channels, 44100.0f, 4);
        const t_sample *last = buffers_.back().data();
        testhost::multichannel::takes_over = take_over ? sp_[inlets - 1] : nullptr;
        dsp(o);
        const auto &calls = testhost::recorded().dsp_calls;
        ASSERT_EQ(calls.size(), take_over ? 5u : 4u);
        const t_sample *read_last = last;
        if (take_over) {
            EXPECT_EQ(calls[0].routine, testhost::copy_perform);
            EXPECT_EQ(calls[0].args[0], reinterpret_cast<t_int>(last));
            EXPECT_EQ(calls[0].args[2], 3 * n);
            read_last = reinterpret_cast<const t_sample *>(calls[0].args[1]);
        }
        for (int c = 0; c < 4; ++c) {
            const auto &args = calls[calls.size() - 4 + static_cast<std::size_t>(c)].args;
            EXPECT_EQ(args[1], reinterpret_cast<t_int>(buffers_[0].data() + c * n)) << c;
            EXPECT_EQ(args[inlets], reinterpret_cast<t_int>(read_last + (c % 3) * n)) << c;
            EXPECT_EQ(args[inlets + 1], reinterpret_cast<t_int>(output().s_vec + c * n)) << c;
        }
        testhost::run_scheduled();
        outputs.emplace_back(output().s_vec, output().s_vec + 4 * n);
    }
    EXPECT_EQ(0, std::memcmp(outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof(t_sample)));
}

INSTANTIATE_TEST_SUITE_P(EveryClass, MultichannelHost, testing::ValuesIn(wavetrove_classes::all),
                         [](const auto &info) { return std::string(info.param.module); });

}  // namespace
