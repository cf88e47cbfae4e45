// What a shape computes its values with: pow where it is not exact without it, the
// output sample from a double result, the line and half-cosine mix. Relies on the
// host's header for t_sample only.
#pragma once

#include <m_pd.h>

#include <cmath>

namespace wavetrove {

// pow, skipping the call only where the result is exact on every conforming libm.
inline double raise(double base, double exponent) {
    if (exponent == 0.0) return 1.0;
    if (exponent == 1.0) return base;
    return std::pow(base, exponent);
}

// The output sample for a result computed in double precision: rounded to nearest, and
// a zero of its sign below the smallest normal float. Hosts run DSP flushing subnormals
// to zero, and x86 and ARM judge a result just below the smallest normal differently
// (after rounding and before); deciding here makes every host store the same sample.
// Rounding keeps the sign, so the zero takes the rounded value's; no branch, so that
// the output loop vectorizes.
inline t_sample to_sample(double result) {
    const float rounded = static_cast<float>(result);
    return std::fabs(result) < 0x1p-126 ? std::copysign(0.0f, rounded) : rounded;
}

// The rising half of a half-cosine, from a position on a straight line (0 to 1) to the
// cosine's position (0.5 to 1 of a cycle), taken in double and kept in single precision.
inline float rising_cos_phase(float tri_phase) {
    return static_cast<float>(static_cast<double>(tri_phase) * 0.5 + 0.5);
}

// A straight line crossfaded with a half-cosine: the line's share tri_phase * xfade is
// taken in single precision, the cosine level and the mix in double, the result kept
// in single precision.
inline float line_cosine_mix(float line_share, double cosine, float invert_xfade) {
    const double cosine_level = cosine * 0.5 + 0.5;
    return static_cast<float>(static_cast<double>(line_share) +
                              cosine_level * static_cast<double>(invert_xfade));
}

}  // namespace wavetrove
