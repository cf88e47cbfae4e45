// A float's or a double's bit pattern and back, for arithmetic on the encoding and for
// comparisons that must tell -0 from 0 and one NaN from another.
#pragma once

#include <cstdint>
#include <cstring>

namespace wavetrove {

inline std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline std::uint32_t bits_of(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double double_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline float float_of(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

}  // namespace wavetrove
