// strayWave~'s inputs.
#include "set_building.hpp"

#include <string>
#include <vector>

namespace golden {

// Builds the input set for one class by adding named cases, each three signal patterns (frequency,
// xfade, power) and optional phase messages given as block and value. Fixed edge cases go in
// first, then random ones fill the set to its length. One generator with a constant seed serves
// them all, so adding or reordering draws changes the cases after them.
class_set make_stray(const wavetrove_classes::class_info &c) {
    class_set s = empty_set(c);
    builder b(s);
    rng r{0x73747261};
    const auto xfades = join({xfades_inside, xfades_outside});
    for (float p : power_family)
        for (float f : {440.0f, 20000.0f})
            b.add("power " + std::to_string(p) + ", frequency " + std::to_string(f),
                  {K(f), hold(r, xfades_inside, 500), K(p)});
    for (float x : xfades) b.add("xfade " + std::to_string(x), {K(3000.0f), K(x), hold(r, power_family, 200)});
    for (float f : extreme_frequency)
        b.add("frequency " + std::to_string(f), {K(f), K(0.5f), hold(r, ordinary_power, 200)}, {{0, 0.25f}});
    b.add("frequency sweep -96000..96000", {ramp(-96000.0f, 96000.0f), K(0.2f), K(1.5f)}, {{0, 0.0f}});
    std::vector<std::pair<std::size_t, float>> every_block;
    // The values repeat in order when there are more blocks than values, so phase_values must not
    // be empty.
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block.push_back({k, phase_values[k % phase_values.size()]});
    b.add("a phase message every block, frequency 0", {K(0.0f), K(0.5f), K(2.0f)}, every_block);
    b.add("a phase message every block, frequency 5000", {K(5000.0f), K(0.0f), K(0.5f)}, every_block);
    b.add("NaN frequency bursts", {each(r, {440.0f, 440.0f, nan, 1000.0f}), K(0.5f), K(2.0f)},
          {{0, 0.0f}, {8, 0.5f}, {16, 1e30f}, {24, -1e30f}});
    // From 8388608 up a float has no fractional part, so 16777216 and 3e7 are whole cycles.
    b.add("huge phases from messages", {K(440.0f), K(0.3f), K(2.0f)},
          {{0, 1e30f}, {4, -1e30f}, {8, 16777216.0f}, {12, 3e7f}, {16, 1e10f}, {20, -1e10f}, {24, 2.5e-5f}});

    // The frames already added count, so long fixed cases leave less room for random ones.
    while (s.frames() < segments_per_class * segment) {
        // Drawn in separate statements because the evaluation order of call arguments is
        // unspecified, which could change the set between compilers.
        pattern f = random_frequency(r, 60000.0f);
        pattern x = r.below(2) ? K(r.pick(xfades)) : uniform(r, -0.5f, 1.5f);
        pattern p = r.below(2) ? K(r.pick(power_family)) : r.below(2) ? uniform(r, -2.0f, 30.0f) : each(r, power_family);
        b.add("random", {f, x, p}, random_phase_messages(r));
    }
    return s;
}

}  // namespace golden
