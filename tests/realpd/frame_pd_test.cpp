// What every class does in the real Pd host, whatever its wave: it recovers from a burst
// of NaN at its frequency inlet, as an [expr~] can put out.
#include "real_pd.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

TEST(FrameInPd, EveryClassRecoversFromANanBurst) {
    constexpr int length = 2048, burst_start = 128, burst_end = 194;
    std::vector<float> frequency(length, 440.0f);
    for (int i = burst_start; i < burst_end; ++i) frequency[i] = std::numeric_limits<float>::quiet_NaN();
    for (const auto &c : wavetrove_classes::all) {
        SCOPED_TRACE(c.name);
        // Every shape control halfway, so that each class puts out a wave that is rarely 0.
        std::vector<realpd::signal_input> inlets{{frequency}};
        for (std::size_t i = 1; i < c.signal_inlets; ++i) inlets.push_back({{}, 0.5f});
        const auto out = realpd::render(c.name, inlets, length);
        // tabwrite~ records NaN as 0: after the burst and a cycle (100 samples), the wave.
        int zero = 0;
        for (int i = burst_end + 100; i < length; ++i) zero += out[i] == 0.0f;
        EXPECT_LT(zero, (length - burst_end - 100) / 10);
    }
}

}  // namespace
