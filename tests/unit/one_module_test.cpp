// The classes built into one module (a unity build): each object schedules the routine
// of its own class, and gives the samples of the class's own module.
#include "pd_test_host.hpp"
#include "frame/bits.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

// The routine of every object made, in order.

std::vector<t_perfroutine> scheduled;

// A new object's first block, every inlet at a value within its range; the seed, where the
// class takes one, fixed, so that two objects made in different modules run alike.
std::vector<t_sample> first_block(const testhost::module &m, const wavetrove_classes::class_info &c, int n) {
    testhost::object o(m);
    const auto &methods = m.registered().methods;
    if (const auto seed = methods.find("seed"); seed != methods.end())
        reinterpret_cast<void (*)(void *, t_float)>(seed->second.function)(o.pointer(), 7.0f);
    std::vector<std::vector<t_sample>> in;
    for (std::size_t i = 0; i < c.signal_inlets; ++i)
        in.push_back(testhost::constant(static_cast<std::size_t>(n), i == 0 ? 1500.0f : 0.3f + 0.1f * i));
    EXPECT_TRUE(o.dsp(48000.0f, n));
    scheduled.push_back(o.scheduled().routine);
    return o.run(in);
}

TEST(OneModule, EachClassSchedulesItsOwnRoutine) {
    constexpr int n = 256;
    std::vector<std::unique_ptr<testhost::module>> together;
    for (const auto &c : wavetrove_classes::all)
        together.push_back(std::make_unique<testhost::module>(c.module, WAVETROVE_ONE_MODULE));
    std::vector<t_perfroutine> routines;
    for (std::size_t k = 0; k < wavetrove_classes::count; ++k) {
        const auto &c = wavetrove_classes::all[k];
        const std::vector<t_sample> expected = first_block(testhost::module::loaded(c.module), c, n);
        const std::vector<t_sample> got = first_block(*together[k], c, n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(wavetrove::bits_of(got[i]), wavetrove::bits_of(expected[i])) << c.name << ", sample " << i;
        routines.push_back(scheduled.back());
    }
    for (std::size_t a = 0; a < routines.size(); ++a)
        for (std::size_t b = a + 1; b < routines.size(); ++b) EXPECT_NE(routines[a], routines[b]);
}

}  // namespace
