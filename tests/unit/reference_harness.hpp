// What each class's comparison with its sample-by-sample reference shares: the block
// lengths, the random inputs, the phase advance as the plain loops wrap it, and the loop
// over block lengths and buffer sharing.
#pragma once

#include "oscframe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace reference {

// Empty, one sample, either side of one chunk and one past two: every way a block can
// end within the frame's chunks. Then the class's own longer blocks.
inline std::vector<int> block_lengths(std::initializer_list<int> longer = {}) {
    constexpr int chunk = wavetrove::chunk;
    std::vector<int> lengths{0, 1, chunk - 1, chunk, chunk + 1, 2 * chunk + 1};
    lengths.insert(lengths.end(), longer);
    return lengths;
}

// Random inputs: mostly ordinary values, sometimes the exact ones where the computation
// changes its course, sometimes values no input should carry.
class draws {
public:
    explicit draws(std::uint32_t seed) : rng_(seed) {}

    int die() { return die_(rng_); }  // 0 to 19
    float operator()(std::uniform_real_distribution<float> &d) { return d(rng_); }
    float mixed(std::uniform_real_distribution<float> &d, std::initializer_list<float> exact) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        const int roll = die();
        if (roll < 4) return *(exact.begin() + roll % exact.size());
        if (roll == 4) return die() < 10 ? std::numeric_limits<float>::quiet_NaN() : (die() < 10 ? inf : -inf);
        return d(rng_);
    }

private:
    std::mt19937 rng_;
    std::uniform_int_distribution<int> die_{0, 19};
};

// The accumulator wrap as the plain single-precision loops, for phases where they end,
// and a NaN phase started again at 0; returns the cycles subtracted, counted up to 2 as
// the frame counts them.
inline int wrap_by_loops(float &phase) {
    int subtracted = 0;
    for (; phase > 8192.0f; ++subtracted) phase = phase - 8192.0f;
    while (phase < 0.0f) phase = phase + 8192.0f;
    if (phase != phase) phase = 0.0f;
    return subtracted < 2 ? subtracted : 2;
}

// One sample's phase advance and its wrap.
inline int advance(float &phase, float frequency, float si_factor) {
    phase = phase + frequency * si_factor;
    return wrap_by_loops(phase);
}

// Bit for bit, but any NaN for any NaN: a NaN's sign is no part of a result (pow(NaN, 1)
// may flip it, the modules pass the NaN on as it is).
inline bool same_sample(float out, float expected) {
    return std::memcmp(&out, &expected, sizeof out) == 0 || (std::isnan(out) && std::isnan(expected));
}

// Calls run(n, shares) for every block length, with the outlet in a buffer of its own
// (shares -1) and in each inlet's in turn, as the host may hand it; stops at the first
// fatal failure.
template <class Run>
void over_lengths_and_buffers(int inlets, const std::vector<int> &lengths, Run run) {
    for (int shares = -1; shares < inlets; ++shares) {
        for (int n : lengths) {
            const std::string outlet = shares < 0 ? "a buffer of its own" : "inlet " + std::to_string(shares) + "'s";
            SCOPED_TRACE(::testing::Message() << "block of " << n << ", outlet in " << outlet);
            run(n, shares);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace reference
