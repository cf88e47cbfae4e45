// What a run recorded of a class, checked against the inputs the set says it played.
#pragma once

#include "frame/bits.hpp"
#include "input_set.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace golden {

using wavetrove::bits_of;

// A sample's value and bits, as reports show it.
std::string describe(float v);

// What a run recorded of a class: its output, then each input as it reached the object.
// Empty when the run wrote no complete recording; a recording whose inputs the host
// changed on the way in is returned all the same. Either counts in `broken`.
std::vector<std::vector<float>> recording(const class_set &s, const std::string &dir, const std::string &run,
                                          std::size_t &broken, std::uint32_t *rate = nullptr);

}  // namespace golden
