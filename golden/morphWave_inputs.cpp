// morphWave~'s inputs.
#include "set_building.hpp"

#include <string>
#include <vector>

namespace golden {

// Patterns go in inlet order: frequency, phase_mod, xfade, breakpoint, rise_power, fall_power.
// builder::add draws the samples channel by channel as each segment is added, so inserting,
// removing or reordering segments that use r changes the random values of the segments after them.
class_set make_morph(const wavetrove_classes::class_info &c) {
    class_set s = empty_set(c);
    builder b(s);
    // The fixed seed makes the set come out the same each time it is built, and a generator of its
    // own keeps changes here from moving another class's draws.
    rng r{0x6d6f7270};
    const auto breakpoints = join({breakpoints_inside, breakpoints_ends, breakpoints_outside});
    const auto xfades = join({xfades_inside, xfades_outside});
    // The two powers are held for 128 and 160 samples, so they change together only every 640
    // samples and more pairs of values meet.
    for (float k : breakpoints)
        b.add("breakpoint " + std::to_string(k) + ", xfade ramp -0.5..1.5",
              {K(440.0f), K(0.0f), ramp(-0.5f, 1.5f), K(k), hold(r, power_family, 128), hold(r, power_family, 160)});
    for (float x : xfades)
        b.add("xfade " + std::to_string(x) + ", breakpoint ramp -0.25..1.25",
              {K(1000.5f), K(0.0f), K(x), ramp(-0.25f, 1.25f), hold(r, ordinary_power, 100), hold(r, ordinary_power, 90)});
    // One power stays at p while the other is drawn anew for each sample, then the roles swap.
    for (float p : power_family) {
        b.add("rise_power " + std::to_string(p),
              {K(440.0f), K(0.0f), hold(r, xfades_inside, 300), hold(r, breakpoints_inside, 200), K(p),
               each(r, power_family)});
        b.add("fall_power " + std::to_string(p),
              {K(-2000.0f), K(0.0f), hold(r, xfades_inside, 300), hold(r, breakpoints_inside, 200),
               each(r, power_family), K(p)});
    }
    for (float f : extreme_frequency)
        b.add("frequency " + std::to_string(f),
              {K(f), K(0.0f), K(0.5f), hold(r, breakpoints, 300), hold(r, ordinary_power, 200), K(2.0f)}, {{0, 0.25f}});
    // Even indices run at frequency 0, where the phase set by the message stays put and phase_mod
    // alone moves it; odd ones run at 440.
    for (std::size_t k = 0; k < phase_mods.size(); ++k)
        b.add("phase_mod " + std::to_string(phase_mods[k]),
              {K(k % 2 ? 440.0f : 0.0f), K(phase_mods[k]), K(0.3f), hold(r, breakpoints, 256), K(1.5f), K(0.5f)},
              {{0, 0.0f}});
    for (float k : {0.0f, 1.0f, 0.5f, 0x1p-24f, 0.9999999f}) {
        // Sample i has phase_mod -1 + i / 512, so sample 768 gives exactly 0.5.
        b.add("phase_mod grid -1..3 step 2^-9, breakpoint " + std::to_string(k),
              {K(0.0f), grid(-1.0f, 0x1p-9f), K(0.5f), K(k), K(2.0f), K(0.5f)}, {{0, 0.0f}});
    }
    // Breakpoint 1 with the modulated phase at whole numbers (its cycle fraction is 1.0).
    b.add("breakpoint 1 at whole-number phases",
          {K(0.0f), hold(r, {0.0f, -0.0f, -1.0f, -2.0f, 1.0f, 3.0f}, 7), K(0.5f), K(1.0f), each(r, ordinary_power),
           each(r, ordinary_power)},
          {{0, 0.0f}, {10, 1.0f}, {20, -1.0f}});
    // At a sample rate of 48000, 6000 Hz advances 6000 / 48000 = 0.125 of a cycle per sample, so
    // every eighth sample completes a cycle.
    b.add("breakpoint 1, frequency landing on whole cycles", {K(6000.0f), K(0.0f), K(0.7f), K(1.0f), K(2.0f), K(3.0f)},
          {{0, 0.0f}});
    std::vector<std::pair<std::size_t, float>> every_block;
    // The 18 phase values repeat, so block 18 gets the first one again.
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block.push_back({k, phase_values[k % phase_values.size()]});
    b.add("a phase message every block", {K(0.0f), K(0.0f), K(0.5f), K(0.3f), K(2.0f), K(0.5f)}, every_block);
    b.add("NaN frequency bursts",
          {each(r, {440.0f, 440.0f, nan, 1000.0f}), K(0.0f), K(0.5f), K(0.5f), K(2.0f), K(1.0f)},
          {{0, 0.0f}, {8, 0.5f}, {16, 1e30f}, {24, -1e30f}});
    // Floats from 2^23 up have no fraction, so every message here but the last is a whole number
    // of cycles.
    b.add("huge phases from messages", {K(440.0f), K(0.0f), K(0.5f), K(0.4f), K(2.0f), K(1.0f)},
          {{0, 1e30f}, {4, -1e30f}, {8, 16777216.0f}, {12, 3e7f}, {16, 1e10f}, {20, -1e10f}, {24, 2.5e-5f}});

    // Straight-line shares (phase_mod / breakpoint) around the smallest normal float, at
    // xfade 1 so that they are the whole base of pow.
    b.add("line share near the smallest normal float",
          {K(0.0f), uniform(r, 0.0f, 1.0f), K(1.0f), each(r, {1e38f, 3e38f, 0x1p126f, 0x1.fffffep127f}),
           each(r, {1e-3f, 0.01f, 0.1f, 0.5f}), K(1.0f)},
          {{0, 0.0f}});

    // Random segments only fill what the fixed ones above leave of the class's length.
    while (s.frames() < segments_per_class * segment) {
        pattern f = random_frequency(r, 30000.0f);
        pattern m = r.below(2) ? K(r.pick(phase_mods)) : uniform(r, -3.0f, 3.0f);
        pattern x = r.below(2) ? K(r.pick(xfades)) : uniform(r, -0.5f, 1.5f);
        // Half the segments hold one breakpoint, a quarter use uniform noise and a quarter pick
        // from the list at each sample.
        pattern k = r.below(2) ? K(r.pick(breakpoints)) : r.below(2) ? uniform(r, -0.2f, 1.2f) : each(r, breakpoints);
        pattern rp = r.below(2) ? K(r.pick(power_family)) : uniform(r, -2.0f, 30.0f);
        pattern fp = r.below(2) ? K(r.pick(power_family)) : each(r, power_family);
        b.add("random", {f, m, x, k, rp, fp}, random_phase_messages(r));
    }
    return s;
}

}  // namespace golden
