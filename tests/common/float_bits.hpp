// A float's bit pattern and back, for comparisons that must tell -0 from 0 and one NaN
// from another.
#pragma once

#include "frame/float_bits.hpp"

#include <cstdint>

namespace floatbits {

inline std::uint32_t bits(float f) { return wavetrove::float_bits(f); }
inline float from_bits(std::uint32_t b) { return wavetrove::float_of_bits(b); }

}  // namespace floatbits
