// The phase arithmetic of the frame: the units of a cycle, the cycle fraction of a
// value, the modulated phase and the accumulator's wrap. Plain single-precision
// arithmetic on floats; relies on nothing of the host.
#pragma once

#include <cmath>
#include <cstdint>

namespace wavetrove {

// The phase counts 8192 units to a cycle.
constexpr float units_per_cycle = 8192.0f;

// v less its whole cycles: [0, 1) for v > 0 and (0, 1] for v <= 0, so that a whole
// number of 0 or below gives 1.0. Every float beyond the 32-bit integer range is a
// whole number; there the result is v - v (0, or NaN for an infinity). NaN stays NaN.
inline float cycle_fraction(float v) {
    // Written without branches, so that a loop of it vectorizes: every value is
    // computed and the right one selected. The 1 is taken off as the comparison's
    // 0 or 1, which vectorizes into a mask added to the integer.
    const bool in_range = std::fabs(v) < 2147483648.0f;
    const std::int32_t whole = static_cast<std::int32_t>(in_range ? v : 0.0f);
    const std::int32_t below = whole - static_cast<std::int32_t>(!(v > 0.0f));
    const float rest = v - static_cast<float>(below);
    return in_range ? rest : v - v;
}

// The accumulated phase (in units) plus a modulation in cycles, brought into one cycle.
inline float modulated_phase(float phase, float phase_mod) {
    constexpr float units_to_cycles = 1.0f / units_per_cycle;  // 2^-13, exact
    return cycle_fraction(phase * units_to_cycles + phase_mod);
}

// The whole number of cycles nearest to v, for 0 < |v| < 2^36 and far = ±2^36 of v's
// sign: v + far lies where the spacing of floats is exactly 8192, so the sum rounds v to
// whole cycles, and taking far off again is exact. Shorter than a conversion to an
// integer and back, which matters in the phase's chain from sample to sample.
inline float nearest_whole_cycles(float v, float far) { return (v + far) - far; }

// Brings the phase into [0, 8192] exactly as the single-precision loops
//   while (phase > 8192) phase -= 8192;  while (phase < 0) phase += 8192;
// would, in constant time. Below 2^36 in magnitude every subtraction or addition of
// 8192 but the last one of the second loop is exact, so the loops amount to an exact
// reduction; from 2^36 on (infinities included) every float is a whole number of
// cycles, taken to end at 8192 above and at 0 below, where the loops would not end.
// A NaN phase (from a NaN frequency or phase message) starts the cycle again at 0, so
// that the object recovers once its inputs do. Returns the number of cycles
// subtracted, counted up to 2; none for a NaN.
inline int wrap(float &phase) {
    constexpr float step = units_per_cycle;
    constexpr float far = 68719476736.0f;  // 2^36: from here on a float's spacing is 8192 or more
    // Ordered so that a phase in the cycle takes two tests and a NaN falls through both
    // branches: a select for it would lengthen the chain from sample to sample.
    if (phase <= step) {
        if (phase >= 0.0f) return 0;
        if (phase >= -step) {
            phase += step;
        } else if (phase <= -far) {
            phase = 0.0f;
        } else {
            const float rest = phase - nearest_whole_cycles(phase, -far);
            phase = rest < 0.0f ? rest + step : rest;
        }
        return 0;
    }
    if (phase > step) {
        if (phase <= 2.0f * step) {
            phase -= step;
            return 1;
        }
        if (phase >= far) {
            phase = step;
        } else {
            const float rest = phase - nearest_whole_cycles(phase, far);
            phase = rest > 0.0f ? rest : rest + step;
        }
        return 2;
    }
    phase = 0.0f;
    return 0;
}

}  // namespace wavetrove
