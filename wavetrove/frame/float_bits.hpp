// A float's bit pattern and back, for arithmetic on the patterns themselves. Relies on
// nothing.
#pragma once

#include <cstdint>
#include <cstring>

namespace wavetrove {

inline std::uint32_t float_bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline float float_of_bits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

}  // namespace wavetrove
