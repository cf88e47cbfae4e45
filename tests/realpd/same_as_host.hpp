// The same module driven by the test host, for comparison with the real host.
#pragma once

#include "real_pd.hpp"

#include <functional>
#include <string>
#include <vector>

namespace testhost {
class object;
}

namespace same_as_host {

// Runs a new object of the class on the inlet signals in blocks of the given length,
// with the flush-to-zero mode that Pd sets for its DSP (subnormal operands and results
// become zero), each sample as tabwrite~ records it, so that they match Pd's bit for bit.
// `prepare` may set the new object's fields first (a generator's seed, say).
std::vector<float> render(const std::string &class_name, const std::vector<std::vector<float>> &inlets, float rate,
                          int block_length, const std::vector<realpd::phase_message> &phase_messages = {},
                          const std::function<void(testhost::object &)> &prepare = {});

// A [block~] subpatch and what the object sees in it: the default block, one upsampled
// and one downsampled, so that the "dsp" method meets new sample rates.
struct subpatch {
    std::string block;  // the arguments of [block~]
    float rate;
    int block_length;
};
inline const subpatch other_blocks_and_rates[] = {
    {"16", 44100.0f, 16}, {"64 1 2", 88200.0f, 64}, {"256 1 0.5", 22050.0f, 256}};

// Every sample the same bits (any NaN equal to any NaN).
void expect_same(const std::vector<float> &actual, const std::vector<float> &expected);

}  // namespace same_as_host
