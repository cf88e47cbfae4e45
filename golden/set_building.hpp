// What each class's inputs are built from: the segments appended to its set, the value
// families every class is driven with, and the random segments' choices.
#pragma once

#include "input_set.hpp"
#include "signals.hpp"
#include "wavetrove_classes.hpp"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace golden {

// An empty set for the class, its inlets as the class table names them.
inline class_set empty_set(const wavetrove_classes::class_info &c) {
    class_set s{c.name, {}, {}, {}, {}};
    for (std::size_t i = 0; i < c.signal_inlets; ++i) s.inlets.push_back(c.inlets[i].name);
    return s;
}

class builder {
public:
    builder(class_set &s) : set_(s) { set_.in.resize(set_.inlets.size()); }

    // Appends one segment; phase messages are given as (block within the segment, cycles).
    void add(const std::string &what, const std::vector<pattern> &channels,
             const std::vector<std::pair<std::size_t, float>> &phases = {}, std::size_t blocks = segment_blocks) {
        if (channels.size() != set_.inlets.size()) {
            std::fprintf(stderr, "golden: %s: %zu patterns for %zu inlets\n", what.c_str(), channels.size(),
                         set_.inlets.size());
            std::exit(2);
        }
        const std::size_t start = set_.frames(), n = blocks * block;
        set_.segments.push_back({start, what});
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::size_t i = 0; i < n; ++i) set_.in[c].push_back(channels[c](i, n));
        for (const auto &p : phases) set_.phases.push_back({start / block + p.first, p.second});
    }

private:
    class_set &set_;
};

// The value families that every class is driven with.
inline const std::vector<float> power_family = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 0.25f, 0.75f, 1.5f,
                                         2.5f, 7.3f, 10.0f, 16.5f, 40.0f, 100.0f, 333.3f, 1000.0f, 1e5f, 1e30f,
                                         -0.5f, -1.0f, -2.0f, -3.7f, -40.0f, 1e-3f, 1e-40f, inf, -inf, nan};
inline const std::vector<float> ordinary_power = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 0.3f, 1.7f, 2.5f, 7.25f, 12.0f};
inline const std::vector<float> ordinary_frequency = {1.0f, 27.5f, 100.0f, 440.0f, 1000.5f, 5000.0f, 12345.678f, 20000.0f};
inline const std::vector<float> extreme_frequency = {0.0f,     -1.0f,   -440.0f, -12000.0f, -23999.0f, 23999.0f, 24000.0f,
                                              47999.9f, 48000.0f, 48000.1f, 96000.0f, 200000.0f, 1e6f,    -1e6f,
                                              3e9f,     8e11f,    1e12f,    -1e12f,   1e30f,     -1e30f,  3e38f,
                                              inf,      -inf,     nan,      1e-40f,   -1e-40f,   1e-30f};
inline const std::vector<float> phase_mods = {0.0f,  0.25f, -0.25f, 0.5f,  -0.5f, 1.0f,          -1.0f,
                                       2.75f, -1.25f, 0.999999f, 1e-8f, 1000.3f,   1000000.3f,    8388607.5f,
                                       16777216.0f, 2147483520.0f, 2147483648.0f, 3e9f, -3e9f, -2147483648.0f,
                                       1e20f, nan,   inf,    -inf,  1e-40f};
inline const std::vector<float> xfades_inside = {0.0f, 1.0f, 0.5f, 0.3f, 0.9f, 1e-7f};
inline const std::vector<float> xfades_outside = {-0.5f, -1.0f, 1.5f, 2.0f, 10.0f, -1e6f, 1e30f, nan, inf};
inline const std::vector<float> breakpoints_inside = {0.5f, 0.25f, 0.75f, 0.1f, 0.9f, 1e-7f, 0.9999999f, 0x1p-24f};
inline const std::vector<float> breakpoints_ends = {0.0f, 1.0f, -0.0f};
inline const std::vector<float> breakpoints_outside = {-0.5f, -1.0f, 1.5f, 2.0f, 1e30f, -1e30f, 3e38f, nan, inf, -inf};
inline const std::vector<float> phase_values = {0.0f,    0.25f, 0.5f,        0.75f, 1.0f,  1.5f,  -0.25f,  -3.75f, 0.123456f,
                                         100.125f, 1e5f, 16777216.0f, 3e7f,  1e10f, 1e30f, -1e30f, -1e10f, 2.5e-5f};

inline std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The random segments' frequencies: ordinary ones twice as often as extreme ones.
inline const std::vector<float> random_frequencies = join({ordinary_frequency, ordinary_frequency, extreme_frequency});

// A random segment's frequency: one value, noise within ±span, or values held a while.
inline pattern random_frequency(rng &r, float span) {
    const std::size_t kind = r.below(3);
    return kind == 0   ? K(r.pick(random_frequencies))
           : kind == 1 ? uniform(r, -span, span)
                       : hold(r, random_frequencies, 1 + r.below(300));
}

// A random segment's phase messages: one at its start and one in a later block.
inline std::vector<std::pair<std::size_t, float>> random_phase_messages(rng &r) {
    const float first = r.pick(phase_values);
    const std::size_t later = 1 + r.below(31);
    return {{0, first}, {later, r.pick(phase_values)}};
}

// Each class's set, in its own file.
class_set make_peak(const wavetrove_classes::class_info &c);
class_set make_morph(const wavetrove_classes::class_info &c);
class_set make_stray(const wavetrove_classes::class_info &c);

}  // namespace golden
