// The object records as the host and the tests see them, field for field.
#pragma once

#include <m_pd.h>

#include <cstdint>
#include <cstring>

namespace records {

struct plain {  // peakWave~ and morphWave~
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_sifactor;
    float x_twopi;
    float x_sr;
};

struct glide {  // strayWave~
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_random_sample;
    float x_old_random_sample;
    float x_sifactor;
    float x_twopi;
    float x_sr;
    std::uint32_t x_randval;
};

inline std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace records
