/*
 * Produces the reference samples for a comparison with real Pd and checks two recordings bit for
 * bit. The render function loads a module in the test host, sets up one object, then feeds it the
 * inputs block by block, so state carries over between blocks. Its result goes to expect_same
 * beside the samples from realpd::render.
 */
#include "same_as_host.hpp"

#include "frame/bits.hpp"
#include "pd_test_host.hpp"
#include "real_pd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace same_as_host {

std::vector<float> render(const std::string &class_name, const std::vector<std::vector<float>> &inlets, float rate,
                          int block_length, const std::vector<realpd::phase_message> &phase_messages,
                          const std::function<void(testhost::object &)> &prepare) {
    const auto &m = testhost::module::loaded(class_name);
    testhost::object o(m);
    // Runs before any phase message and before dsp, so both meet the prepared fields.
    if (prepare) prepare(o);
    for (const auto &m : phase_messages)
        if (m.block == 0) o.set_phase(m.cycles);
    if (!o.dsp(rate, block_length)) throw std::runtime_error("not scheduled");
    std::vector<float> out;
    const std::size_t n = inlets[0].size();
    // A last partial block is dropped: 100 samples in blocks of 64 give 64.
    for (std::size_t start = 0; start + static_cast<std::size_t>(block_length) <= n; start += block_length) {
        std::vector<std::vector<float>> block;
        for (const auto &signal : inlets)
            block.emplace_back(signal.begin() + static_cast<long>(start),
                               signal.begin() + static_cast<long>(start) + block_length);
        // Pd's clock counts blocks of 64 samples at the patch's own rate.
        for (const auto &m : phase_messages)
            if (m.block > 0 && static_cast<std::size_t>(m.block) * 64 == start) o.set_phase(m.cycles);
        testhost::flush_to_zero mode;
        // Pd hands the main inlet and the outlet the same buffer.
        for (float sample : o.run(block, 0)) out.push_back(realpd::recorded(sample));
    }
    return out;
}

void expect_same(const std::vector<float> &actual, const std::vector<float> &expected) {
    // A size mismatch returns here, before the loop could index past the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    int differing = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const std::uint32_t a = wavetrove::bits_of(actual[i]), e = wavetrove::bits_of(expected[i]);
        const bool same = a == e || (std::isnan(actual[i]) && std::isnan(expected[i]));
        // Every difference is counted, but only the first five are printed.
        if (!same && ++differing <= 5)
            ADD_FAILURE() << "sample " << i << ": " << actual[i] << " (0x" << std::hex << a << ") instead of "
                          << expected[i] << " (0x" << e << ")" << std::dec;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace same_as_host
