// What a shape computes its values with: pow where it is not exact without it, and the
// output sample from a double result. Relies on the host's header for t_sample only.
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

}  // namespace wavetrove
