// Writes the seed corpus: one folder per class, one small file per edge case.
//   make_seeds <corpus folder>
#include "fuzz_input.hpp"
#include "wavetrove_classes.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using fuzzinput::writer;

const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const float tiny = std::numeric_limits<float>::denorm_min();

struct fill {
    enum kind { constant, ramp, pattern } how = constant;
    std::vector<float> v;
};

fill c(float v) { return {fill::constant, {v}}; }
fill ramp(float start, float step) { return {fill::ramp, {start, step}}; }
// Up to 16 values, repeated over the block.
fill pattern(std::vector<float> v) { return {fill::pattern, std::move(v)}; }

struct seed_writer {
    int inlets;
    writer w;

    void block(std::vector<fill> fills, std::uint8_t share = 0, std::uint16_t split = 0) {
        w.block(share, split);
        for (int i = 0; i < inlets; ++i) {
            const fill f = i < static_cast<int>(fills.size()) ? fills[static_cast<std::size_t>(i)] : c(0.0f);
            if (f.how == fill::constant) w.constant(f.v[0]);
            if (f.how == fill::ramp) w.ramp(f.v[0], f.v[1]);
            if (f.how == fill::pattern) w.pattern(f.v);
        }
    }
};

struct klass {
    std::string name;
    int inlets;
    std::vector<fill> ordinary;  // in-range controls for every inlet
};

void write(const std::string &folder, const std::string &name, const writer &w) {
    const std::string path = folder + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) != w.bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// The ordinary controls with one inlet replaced.
std::vector<fill> with(std::vector<fill> fills, std::size_t inlet, fill f) {
    if (inlet < fills.size()) fills[inlet] = std::move(f);
    return fills;
}

void seeds_for(const klass &k, const std::string &root) {
    const std::string folder = root + "/" + k.name;
    mkdir(folder.c_str(), 0755);
    auto start = [&](bool in_range, float construction_rate = 44100.0f) {
        seed_writer s{k.inlets, {}};
        s.w.header(in_range, construction_rate);
        return s;
    };
    const auto inlets = static_cast<std::size_t>(k.inlets);

    {  // Ordinary use, checked for range: a few blocks, phase messages between them.
        auto s = start(true);
        s.w.rebuild(44100.0f, 64);
        s.block(k.ordinary);
        s.w.phase(0.25f);
        s.block(with(k.ordinary, 0, ramp(-20000.0f, 700.0f)), 1, 17);
        s.w.repeat(8);
        s.w.phase(1.0f);
        s.block(k.ordinary, 2, 63);
        write(folder, "in_range_ordinary", s.w);
    }
    {  // Every control at an edge of its range, at odd block lengths that cut the chunks.
        auto s = start(true);
        s.w.rebuild(48000.0f, 33);
        for (float v : {0.0f, 1.0f, 0.5f, std::nextafter(1.0f, 0.0f)}) {
            std::vector<fill> fills(inlets, c(v));
            fills[0] = c(480.0f);
            s.block(fills, 0, 32);
            s.w.phase(0.0f);
            s.block(fills, 1, 1);
        }
        s.w.rebuild(96000.0f, 1);
        s.block(k.ordinary);
        s.w.repeat(31);
        write(folder, "in_range_edges", s.w);
    }
    {  // A NaN frequency sample makes the phase NaN until a phase message.
        auto s = start(false);
        s.w.rebuild(44100.0f, 64);
        s.block(with(k.ordinary, 0, pattern({440.0f, nan_, 440.0f})));
        s.w.repeat(3);
        s.w.phase(0.5f);
        s.block(k.ordinary);
        write(folder, "nan_frequency", s.w);
    }
    {  // Infinite and huge frequencies: the wrap has to end.
        auto s = start(false);
        s.w.rebuild(44100.0f, 16);
        for (float f : {inf, -inf, 3e38f, -3e38f, 16777216.0f * 44100.0f, 88201.0f, -44099.0f}) {
            s.block(with(k.ordinary, 0, c(f)));
            s.w.phase(0.0f);
        }
        write(folder, "huge_frequency", s.w);
    }
    {  // Phase messages far outside one cycle, infinite and NaN.
        auto s = start(false);
        s.w.rebuild(44100.0f, 8);
        for (float p : {inf, -inf, nan_, 16777216.0f, -16777216.0f, 16777220.0f, 1e30f, -1e30f, 2.5f, -0.25f,
                        262144.0f, -262144.0f, 1.5f}) {
            s.w.phase(p);
            s.block(k.ordinary);
        }
        write(folder, "phase_messages", s.w);
    }
    {  // Sample rates of 0 (at construction and at a rebuild), NaN, infinite, negative, subnormal.
        auto s = start(false, 0.0f);
        s.w.rebuild(0.0f, 64);  // same rate as at construction: scheduled with an infinite factor
        s.block(with(k.ordinary, 0, c(0.0f)));
        s.block(with(k.ordinary, 0, c(440.0f)));
        for (float rate : {44100.0f, 0.0f, -0.0f, nan_, inf, -inf, -44100.0f, tiny, 1e-40f, 3e38f, 1.0f}) {
            s.w.rebuild(rate, 64);
            s.block(k.ordinary);
            s.w.phase(0.25f);
        }
        write(folder, "sample_rates", s.w);
    }
    {  // Block lengths 0, 1, the chunk size and around it, the largest.
        auto s = start(false);
        for (std::uint16_t n : {0, 1, 31, 32, 33, 64, 4096, 0}) {
            s.w.rebuild(44100.0f, n);
            s.block(k.ordinary, 0, static_cast<std::uint16_t>(n / 2));
        }
        write(folder, "block_lengths", s.w);
    }
    {  // The outlet sharing each inlet's buffer in turn.
        auto s = start(false);
        s.w.rebuild(44100.0f, 40);
        for (int share = 0; share < k.inlets; ++share) s.block(with(k.ordinary, 0, ramp(100.0f, 97.0f)), static_cast<std::uint8_t>(share), 7);
        write(folder, "outlet_shares", s.w);
    }
    {  // Subnormals, signed zeros and NaNs of both signs on every inlet.
        auto s = start(false);
        s.w.rebuild(44100.0f, 12);
        const std::vector<float> odd = {tiny, -tiny, 1e-40f, -1e-40f, -0.0f, 0.0f, nan_, -nan_, inf, -inf, 3e38f, -3e38f};
        std::vector<fill> fills(inlets, pattern(odd));
        s.block(fills, 0, 5);
        for (std::size_t i = 0; i < inlets; ++i) s.block(with(k.ordinary, i, pattern(odd)), static_cast<std::uint8_t>(i), 6);
        write(folder, "odd_values", s.w);
    }
    {  // Phase modulation and powers around the limits of the integer conversions.
        auto s = start(false);
        s.w.rebuild(44100.0f, 10);
        const std::vector<float> big = {16777215.0f, -16777215.0f, -16777216.0f, -16777218.0f, 2147483520.0f,
                                        -2147483520.0f, 2147483648.0f, -2147483648.0f, -1e10f, 1e10f};
        for (std::size_t i = 1; i < inlets; ++i) s.block(with(k.ordinary, i, pattern(big)));
        write(folder, "conversion_limits", s.w);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    // In-range controls of every inlet, for each class of the table.
    const std::map<std::string, std::vector<fill>> ordinary = {
        {"peakWave", {c(440.0f), ramp(-2.0f, 0.0625f), c(0.5f)}},
        {"morphWave", {c(440.0f), ramp(-1.0f, 0.03125f), c(0.5f), ramp(0.0f, 0.015625f), c(2.0f), c(0.5f)}},
        {"strayWave", {c(4410.0f), c(0.5f), ramp(0.0f, 0.25f)}},
    };
    for (const auto &k : wavetrove_classes::all) {
        const auto controls = ordinary.find(k.module);
        if (controls == ordinary.end() || controls->second.size() != k.signal_inlets) {
            std::fprintf(stderr, "make_seeds: no ordinary controls for each inlet of %s\n", k.name);
            return 1;
        }
        seeds_for({k.module, static_cast<int>(k.signal_inlets), controls->second}, root);
    }

    {  // Breakpoint exactly 1 at a position of exactly 1.0: a new object's first sample.
        seed_writer s{6, {}};
        s.w.header(true, 44100.0f);
        s.w.rebuild(44100.0f, 4);
        s.block({c(0.0f), c(0.0f), c(1.0f), c(1.0f), c(1.0f), c(1.0f)});
        s.block({c(0.0f), c(0.0f), c(0.0f), c(1.0f), c(0.5f), c(3.0f)});
        s.w.phase(0.0f);
        s.block({c(11025.0f), c(-2.0f), c(0.25f), c(1.0f), c(2.0f), c(0.0f)});
        write(root + "/morphWave", "breakpoint_one", s.w);
    }
    {  // The exact zeros of the bump with negative powers: infinite samples.
        seed_writer s{3, {}};
        s.w.header(false, 44100.0f);
        s.w.rebuild(44100.0f, 4);
        s.block({c(0.0f), pattern({0.0f, 0.5f, -0.5f, 1.0f}), c(-1.0f)});
        s.block({c(0.0f), pattern({0.0f, 0.5f, -0.5f, 1.0f}), c(-3.0f)});
        s.w.phase(0.5f);
        s.block({c(11025.0f), c(0.0f), c(0.0f)});
        write(root + "/peakWave", "bump_zeros", s.w);
    }
    {  // The powers with ways of their own (1/2, 0, 1, 2) and a general one over every phase,
       // by phase_mod ramps, and next to the zero crossings, where the root's enclosure
       // gives way to the library; full chunks and short ones.
        seed_writer s{3, {}};
        s.w.header(true, 48000.0f);
        s.w.rebuild(48000.0f, 64);
        for (const float power : {0.5f, 0.0f, 1.0f, 2.0f, 1.5f}) {
            s.block({c(0.0f), ramp(0.0f, 1.0f / 64.0f), c(power)});
            s.block({c(0.0f), ramp(-3e-6f, 1e-7f), c(power)}, 1, 37);
            s.block({c(0.0f), ramp(0.5f - 3e-6f, 1e-7f), c(power)}, 2, 5);
            s.block({c(440.0f), c(0.0f), c(power)});
        }
        write(root + "/peakWave", "half_angle_powers", s.w);
    }
    {  // strayWave~ above twice the sample rate, backwards, and from a phase beyond two cycles.
        seed_writer s{3, {}};
        s.w.header(false, 44100.0f);
        s.w.rebuild(44100.0f, 16);
        s.block({c(100000.0f), c(0.5f), c(1.0f)});
        s.block({c(-1000.0f), c(1.0f), c(3.0f)});
        s.w.phase(5.5f);
        s.block({c(0.0f), c(-1.0f), c(1.5f)});
        s.block({c(1000.0f), c(2.0f), c(-1.0f)});
        write(root + "/strayWave", "levels", s.w);
    }
    return 0;
}
