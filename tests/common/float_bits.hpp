// A float's bit pattern and back, for comparisons that must tell -0 from 0 and one NaN
// from another.
#pragma once

#include <cstdint>
#include <cstring>

namespace floatbits {

inline std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline float from_bits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

}  // namespace floatbits
