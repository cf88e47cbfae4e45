// The golden set's inputs: for each class, the signal of every inlet and the phase
// messages, in segments of one setting each.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace golden {

constexpr std::size_t block = 64;           // Pd's default block: phase messages land between blocks
constexpr std::size_t segment_blocks = 32;  // one setting of the inputs
constexpr std::size_t segment = block * segment_blocks;
constexpr std::size_t segments_per_class = 400;  // the systematic ones, then random ones
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float flt_min = std::numeric_limits<float>::min();

struct phase_message {
    std::size_t block;  // applies from the first sample of this block
    float cycles;
};

struct segment_info {
    std::size_t start;
    std::string what;
};

struct class_set {
    std::string name;
    std::vector<std::string> inlets;  // signal inlets, frequency first
    std::vector<std::vector<float>> in;
    std::vector<phase_message> phases;
    std::vector<segment_info> segments;
    std::size_t frames() const { return in[0].size(); }
};

// Every class of the table, in its order; a class without its inputs here stops the tool.
std::vector<class_set> golden_set();

}  // namespace golden
