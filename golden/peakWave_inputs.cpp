// peakWave~'s inputs.
#include "set_building.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace golden {
namespace {

// Single-precision cycle fraction, as the classes take it (inputs here stay in range).
float fraction(float v) {
    const auto t = static_cast<std::int32_t>(v);
    return v > 0.0f ? v - static_cast<float>(t) : v - static_cast<float>(t - 1);
}

// peakWave~ at phase 0 with modulation m in (0, 0.5) and power p, in the host's own libm.
double peak_raised(float m, float p) {
    const float wrap_double = fraction(fraction(m) + fraction(m));
    const double cosine = std::cos(static_cast<double>(wrap_double * 6.2831855f));
    return std::pow(0.5 - 0.5 * cosine, static_cast<double>(p));
}

// Results in [2^-126 - 2^-151, 2^-126): rounded to 24 bits with an unbounded exponent they
// give the smallest normal float. Flush-to-zero that tests for tininess after rounding (x86)
// keeps them as that normal; one that tests before rounding (ARM) gives 0. A conversion from
// double can land there (no quotient of two floats can).
constexpr double below_min_low = 0x1p-126 - 0x1p-151;

struct peak_hit {
    float m, p;
};

// peakWave~ modulations and powers whose result lies there.
std::vector<peak_hit> peak_below_min(rng &r, std::size_t count) {
    std::vector<peak_hit> hits;
    while (hits.size() < count) {
        const float m = r.uniform(0.02f, 0.48f);
        const double base = 0.5 - 0.5 * std::cos(static_cast<double>(fraction(m + m) * 6.2831855f));
        float p = static_cast<float>(std::log(below_min_low) / std::log(base));
        for (int k = 0; k < 2; ++k) p = std::nextafter(p, 0.0f);
        for (int k = 0; k < 5; ++k, p = std::nextafter(p, inf)) {
            const double y = peak_raised(m, p);
            if (y >= below_min_low && y < 0x1p-126) {
                hits.push_back({m, p});
                break;
            }
        }
    }
    return hits;
}

}  // namespace

class_set make_peak(const wavetrove_classes::class_info &c) {
    class_set s = empty_set(c);
    builder b(s);
    rng r{0x7065616b};
    for (float p : power_family)
        for (float f : {440.0f, 23999.7f, -1000.5f})
            b.add("power " + std::to_string(p) + ", frequency " + std::to_string(f), {K(f), K(0.0f), K(p)});
    b.add("power ramp 0..4", {K(440.0f), K(0.0f), ramp(0.0f, 4.0f)});
    b.add("power ramp -3..3", {K(3000.0f), K(0.0f), ramp(-3.0f, 3.0f)});
    b.add("power ramp 0..200", {K(440.0f), sine(0.0f, 0.3f, 777.0), ramp(0.0f, 200.0f)});
    b.add("power ramp 1000..0", {K(3000.0f), K(0.1f), ramp(1000.0f, 0.0f)});
    for (float f : extreme_frequency)
        b.add("frequency " + std::to_string(f), {K(f), K(0.0f), hold(r, ordinary_power, 200)}, {{0, 0.25f}});
    b.add("frequency sweep -24000..24000", {ramp(-24000.0f, 24000.0f), K(0.0f), K(2.0f)}, {{0, 0.0f}});
    b.add("frequency sweep 0..1e6", {ramp(0.0f, 1e6f), K(0.3f), K(0.5f)});
    for (std::size_t k = 0; k < phase_mods.size(); ++k)
        b.add("phase_mod " + std::to_string(phase_mods[k]),
              {K(k % 2 ? 440.0f : 0.0f), K(phase_mods[k]), hold(r, power_family, 256)}, {{0, 0.0f}});
    for (float p : {0.5f, 2.0f, 40.0f, 0.0f}) {
        b.add("phase_mod grid -1..3 step 2^-9, power " + std::to_string(p), {K(0.0f), grid(-1.0f, 0x1p-9f), K(p)},
              {{0, 0.0f}});
        b.add("phase_mod sweep -2..2 at frequency 0, power " + std::to_string(p),
              {K(0.0f), ramp(-2.0f, 2.0f), K(p)}, {{0, 0.0f}});
    }
    std::vector<std::pair<std::size_t, float>> every_block;
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block.push_back({k, phase_values[k % phase_values.size()]});
    b.add("a phase message every block, frequency 0", {K(0.0f), K(0.0f), K(3.0f)}, every_block);
    b.add("a phase message every block, frequency 440", {K(440.0f), K(0.1f), K(0.5f)}, every_block);
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block[k].second = static_cast<float>(k) * 0.0625f - 0.5f;
    b.add("phase messages -0.5..1.4375 every block", {K(0.0f), K(0.0f), each(r, ordinary_power)}, every_block);
    b.add("NaN frequency bursts", {each(r, {440.0f, 440.0f, 440.0f, nan, 1000.0f}), K(0.0f), K(2.0f)},
          {{0, 0.0f}, {8, 0.5f}, {16, 1e30f}, {24, -1e30f}});
    b.add("NaN and infinite phase_mod bursts", {K(440.0f), each(r, {0.0f, 0.25f, nan, inf, -inf}), K(1.5f)},
          {{0, 0.0f}});
    b.add("huge phases from messages", {K(440.0f), K(0.0f), K(2.0f)},
          {{0, 1e30f}, {4, -1e30f}, {8, 16777216.0f}, {12, 3e7f}, {16, 1e10f}, {20, -1e10f}, {24, 2.5e-5f}});

    // Outputs just below the smallest normal float, beside subnormal and normal ones: the hit
    // itself, its power a little larger (subnormal), much larger (0) and a little smaller (normal).
    const auto hits = peak_below_min(r, segment / 2);
    for (std::size_t half = 0; half < 2; ++half) {
        std::vector<float> m, p;
        for (std::size_t i = 0; i < segment; ++i) {
            const peak_hit h = hits[half * segment / 4 + i / 4];
            const std::size_t kind = i % 4;
            m.push_back(h.m);
            p.push_back(kind == 0 ? h.p : kind == 1 ? h.p * 1.05f : kind == 2 ? h.p * 1.5f : h.p * 0.99f);
        }
        b.add("output just below the smallest normal float", {K(0.0f), table(m), table(p)}, {{0, 0.0f}});
    }

    // The rest: every input from its families at random.
    while (s.frames() < segments_per_class * segment) {
        const std::size_t kind = r.below(4);
        pattern f = kind == 0   ? K(r.pick(random_frequencies))
                    : kind == 1 ? uniform(r, -30000.0f, 30000.0f)
                    : kind == 2 ? hold(r, random_frequencies, 1 + r.below(300))
                                : sine(0.0f, 20000.0f, 1000.0 + r.below(5000));
        pattern m = r.below(2) ? K(r.pick(phase_mods)) : r.below(2) ? uniform(r, -3.0f, 3.0f) : sine(0.0f, 2.0f, 500.0);
        pattern p = r.below(2) ? K(r.pick(power_family)) : r.below(2) ? uniform(r, -2.0f, 60.0f) : each(r, power_family);
        b.add("random", {f, m, p}, random_phase_messages(r));
    }
    return s;
}

}  // namespace golden
