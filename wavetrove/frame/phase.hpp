// The phase arithmetic of the frame: the units of a cycle, the cycle fraction of a
// value, the modulated phase, the accumulator's wrap and its runs in closed form while
// the advance holds. Plain single-precision arithmetic on floats, and on their bit
// patterns; relies on nothing of the host.
#pragma once

#include <cmath>
#include <cstdint>

#include "bits.hpp"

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

// Phases in closed form while the advance si holds: the phase before a run's first
// sample is `first` (bits), and each of its `length` samples adds `step` to the bits
// (modulo 2^32, so that a step down is a large number); none of them wraps.
struct phase_run {
    std::uint32_t first;
    std::uint32_t step;
    int length;
};

// A run shorter than this costs more than the sequential steps it saves (measured).
constexpr int shortest_run = 16;

// The largest advance with runs that long: a binade below 8192 is 4096 units wide at most.
constexpr int largest_running_advance = 4096 / shortest_run;

// The run that may follow a sample whose advance by si took the phase from `before` to
// `after` (wrapped), at most `room` samples long; length 0 where none may, or where it
// would be shorter than shortest_run.
//
// Inside one binade [2^k, 2^(k+1)) every float is a multiple of u = 2^(k-23), so the sum
// of a phase there and si is si modulo u: every rounded step that stays in the binade is
// the same d, and the bits go up by d/u a sample. Going up (si >= 0), d = fl(2^k + si) -
// 2^k, which holds up to 2^(k+1) included (a sum that rounds to 2^(k+1) rounds so on
// either grid); going down, d = fl(2^(k+1) + si) - 2^(k+1), which holds down to 2^k + u
// (below 2^k the spacing halves). Where the sum ties, both bases round to an even
// multiple of u, as every step from an even multiple does: so a run starts only from a
// phase just rounded by a step within its binade, whose multiple is even if the sums tie.
// The exponent field 0 is the binade [0, 2^-126) with u = 2^-149, where the same holds.
// No run starts from a negative phase (-0 would become +0), 8192 or above (that binade
// runs past the wrap), a non-finite value, or below 12 |si| (a binade of six steps or
// fewer); every wrap is a real step of the accumulator, so the wraps and their cycles
// come from those steps alone. d = 0 (si below half a unit) holds the phase for good.
inline phase_run run_after(float before, float after, float si, int room) {
    constexpr std::uint32_t binade = 1u << 23;         // the bits of one binade
    constexpr std::uint32_t cycle_bits = 0x46000000u;  // 8192
    const std::uint32_t from = bits_of(after);
    const std::uint32_t exponent = from >> 23;
    if (room < shortest_run || bits_of(before) >> 23 != exponent || from >= cycle_bits ||
        !(after >= 12.0f * std::fabs(si)))
        return {from, 0u, 0};
    const std::uint32_t low = exponent * binade;  // 2^k, or 0 for the field 0
    const std::uint32_t high = low + binade;      // 2^(k+1)
    std::uint32_t step, magnitude, span;  // the bits of a step and how far they may go
    if (si >= 0.0f) {
        magnitude = bits_of(float_of(low) + si) - low;
        step = magnitude;
        span = high - from;
    } else {
        if (from == low) return {from, 0u, 0};
        magnitude = high - bits_of(float_of(high) + si);
        step = 0u - magnitude;
        span = from - low - 1u;
    }
    if (std::uint64_t{magnitude} * shortest_run > span) return {from, 0u, 0};
    const bool whole_room = std::uint64_t{magnitude} * static_cast<std::uint32_t>(room) <= span;
    // The quotient of two integers below 2^24 in double precision, truncated, is exact;
    // without a division instruction (32-bit ARM) an integer one would be a call.
    const double steps = static_cast<double>(span) / static_cast<double>(magnitude);
    return {from, step, whole_room ? room : static_cast<int>(steps)};
}

}  // namespace wavetrove
