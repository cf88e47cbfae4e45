// The settings the benchmark runs each class at: the typical ones, the expensive extremes
// and the shapes the frame computes with fewer calls (xfade exactly 1: no cos).
// The argument capture and the timing program build exactly the same objects and
// signals from this list, so that the floor replays the very cos and pow calls timed.
#pragma once

#include <m_pd.h>

#include "strayWave~.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

constexpr float rate = 48000.0f;
constexpr int block = 64;                 // the host's default block
constexpr int blocks = 64;                // per pass: 4096 samples, inputs and records stay in L2
constexpr long samples = long{block} * blocks;
constexpr std::uint32_t stray_seed = 0x2545f491u;  // strayWave~'s generator, fixed for every run

// A frequency whose phase advance is the given number of 1/8192-cycle units per sample.
constexpr float advance(double units) { return static_cast<float>(units * (static_cast<double>(rate) / 8192.0)); }

// Uniform in [0, 1) per index and stream, the same in every process.
inline float noise(long i, std::uint32_t stream) {
    std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9e3779b9u ^ stream * 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<float>(h >> 8) * 0x1p-24f;
}

enum class role { typical, extreme, shortcut, subnormal, wrap };

using signal = std::function<float(long)>;

struct scenario {
    std::string cls;  // module name, without "~"
    std::string name;
    role kind;
    std::vector<signal> inlets;  // one per signal inlet, frequency first
    float start_cycles = 0.0f;   // phase message before the first block
    void (*prepare)(void *record) = nullptr;  // state fixed in the new object's record
};

// Sets strayWave~'s generator to stray_seed.
inline void fixed_generator(void *record) { static_cast<t_strayWave *>(record)->x_randval = stray_seed; }

inline signal constant(float v) {
    return [v](long) { return v; };
}
inline signal uniform(float lo, float hi, std::uint32_t stream) {
    return [=](long i) { return lo + (hi - lo) * noise(i, stream); };
}

inline std::vector<scenario> scenarios() {
    const signal zero = constant(0.0f);
    const signal f440 = constant(440.0f);
    std::vector<scenario> s;
    auto stray = [&s](std::string name, role kind, std::vector<signal> inlets) {
        s.push_back({"strayWave", std::move(name), kind, std::move(inlets), 0.0f, fixed_generator});
    };
    // peakWave~: frequency, phase_mod, power
    s.push_back({"peakWave", "440 Hz, power 0.5", role::typical, {f440, zero, constant(0.5f)}});
    s.push_back({"peakWave", "440 Hz, power 2", role::typical, {f440, zero, constant(2.0f)}});
    s.push_back({"peakWave", "440 Hz, power 1 (pow skipped)", role::extreme, {f440, zero, constant(1.0f)}});
    s.push_back({"peakWave", "power 0.1..8 at random", role::extreme, {f440, zero, uniform(0.1f, 8.0f, 1)}});
    s.push_back({"peakWave", "phase_mod at random, power 3.7", role::extreme,
                 {f440, uniform(-2.0f, 2.0f, 2), constant(3.7f)}});
    s.push_back({"peakWave", "19 kHz, power 0.5", role::extreme, {constant(19000.0f), zero, constant(0.5f)}});
    // morphWave~: frequency, phase_mod, xfade, breakpoint, rise_power, fall_power
    s.push_back({"morphWave", "440 Hz, brk 0.5, xfade 0.5, powers 2/0.5", role::typical,
                 {f440, zero, constant(0.5f), constant(0.5f), constant(2.0f), constant(0.5f)}});
    s.push_back({"morphWave", "440 Hz, brk 0.3, xfade 0, powers 1.5/3", role::typical,
                 {f440, zero, constant(0.0f), constant(0.3f), constant(1.5f), constant(3.0f)}});
    s.push_back({"morphWave", "440 Hz, powers 1/1 (pow skipped)", role::extreme,
                 {f440, zero, constant(0.5f), constant(0.5f), constant(1.0f), constant(1.0f)}});
    s.push_back({"morphWave", "brk at random: segments alternate", role::extreme,
                 {f440, zero, constant(0.5f), uniform(0.0f, 1.0f, 3), constant(2.0f), constant(0.5f)}});
    s.push_back({"morphWave", "all controls at random, powers 0.1..8", role::extreme,
                 {uniform(20.0f, 20000.0f, 4), uniform(-1.0f, 1.0f, 5), uniform(0.0f, 1.0f, 6),
                  uniform(0.0f, 1.0f, 7), uniform(0.1f, 8.0f, 8), uniform(0.1f, 8.0f, 9)}});
    s.push_back({"morphWave", "triangle: xfade 1, brk 0.3, powers 1/1", role::shortcut,
                 {f440, zero, constant(1.0f), constant(0.3f), constant(1.0f), constant(1.0f)}});
    s.push_back({"morphWave", "xfade 1, brk 0.5, powers 2/0.5", role::shortcut,
                 {f440, zero, constant(1.0f), constant(0.5f), constant(2.0f), constant(0.5f)}});
    // strayWave~: frequency, xfade, power
    stray("440 Hz, xfade 0.5, power 2", role::typical, {f440, constant(0.5f), constant(2.0f)});
    stray("440 Hz, xfade 0, power 0.5", role::typical, {f440, constant(0.0f), constant(0.5f)});
    stray("440 Hz, power 1 (pow skipped)", role::extreme, {f440, constant(0.5f), constant(1.0f)});
    stray("57.3 kHz: new level every sample", role::extreme,
          {constant(57300.0f), constant(0.5f), constant(2.0f)});
    stray("power 0.1..8 at random", role::extreme,
          {f440, constant(0.5f), uniform(0.1f, 8.0f, 10)});
    stray("straight lines: xfade 1, power 1", role::shortcut,
          {f440, constant(1.0f), constant(1.0f)});
    stray("xfade 1, power 2", role::shortcut, {f440, constant(1.0f), constant(2.0f)});

    // A control held at a subnormal value (the routines keep subnormals, whatever mode
    // the host runs DSP in): the same settings as a typical case but for that control.
    const signal tiny = constant(1e-40f);
    s.push_back({"peakWave", "phase_mod 1e-40, power 2", role::subnormal, {f440, tiny, constant(2.0f)}});
    s.push_back({"peakWave", "power 1e-40", role::subnormal, {f440, zero, tiny}});
    s.push_back({"morphWave", "xfade 1e-40, brk 0.5, powers 2/0.5", role::subnormal,
                 {f440, zero, tiny, constant(0.5f), constant(2.0f), constant(0.5f)}});
    s.push_back({"morphWave", "phase_mod 1e-40, brk 0.5, xfade 0.5", role::subnormal,
                 {f440, tiny, constant(0.5f), constant(0.5f), constant(2.0f), constant(0.5f)}});
    stray("xfade 1e-40, power 2", role::subnormal, {f440, tiny, constant(2.0f)});
    stray("frequency 1e-40, xfade 0.5, power 2", role::subnormal,
          {tiny, constant(0.5f), constant(2.0f)});

    // The wrap at every magnitude of the advance: in range, one pass, beyond two
    // cycles, about 2^30 either way, beyond 2^36 (where every float is whole cycles).
    // The negative one is kept off whole cycles, where the phase would stay at 0.
    const struct {
        const char *name;
        float frequency;
    } advances[] = {{"advance 75 (440 Hz)", 440.0f},           {"advance 6144: wraps 3 in 4", advance(6144)},
                    {"advance 20000: 2 cycles or more", advance(20000)}, {"advance 2^30", advance(0x1p30)},
                    {"advance -2^30 - 128", advance(-0x1p30 - 128)}, {"advance 2^40", advance(0x1p40)}};
    for (const auto &a : advances) {
        const signal f = constant(a.frequency);
        s.push_back({"peakWave", std::string("wrap: ") + a.name, role::wrap, {f, zero, constant(0.5f)}});
        s.push_back({"morphWave", std::string("wrap: ") + a.name, role::wrap,
                     {f, zero, constant(0.5f), constant(0.5f), constant(2.0f), constant(0.5f)}});
        stray(std::string("wrap: ") + a.name, role::wrap, {f, constant(0.5f), constant(2.0f)});
    }
    return s;
}

// The scenario's inlet signals over one pass.
inline std::vector<std::vector<t_sample>> signals(const scenario &s) {
    std::vector<std::vector<t_sample>> v;
    for (const auto &in : s.inlets) {
        std::vector<t_sample> x(static_cast<std::size_t>(samples));
        for (long i = 0; i < samples; ++i) x[static_cast<std::size_t>(i)] = in(i);
        v.push_back(std::move(x));
    }
    return v;
}

}  // namespace bench
