#pragma once

#include "input_set.hpp"

#include <cstddef>
#include <vector>

namespace golden {

// The probe of the host's flush-to-zero behaviour: subnormals played from a table, the same
// times 1, and a product of two normal constants that is subnormal.
inline const std::vector<float> probe_values = {1e-40f, -1e-40f, 0x1p-149f, flt_min, -flt_min, 1.0f, nan, 1e-30f};
constexpr std::size_t probe_frames = 2 * block;

}  // namespace golden
