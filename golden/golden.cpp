// The golden set: fixed input signals and phase messages for each wavetrove class, played
// into the real Pd host of each platform, and the comparison of what the hosts wrote.
//
//   golden make <dir> <run>...   writes <dir>/<class>.in.wav and, per run, <dir>/<run>/golden.pd
//                                (which writes that run's outputs into <dir>/<run>/)
//   golden compare <dir> <run-a> <run-b>
//                                compares the two runs' outputs bit for bit (any NaN equals any
//                                NaN), checks that each host played the inputs back unchanged,
//                                and reports every differing sample with its inputs
//   golden digest <dir> <file> <run>...
//                                writes the digests of the runs' outputs, per class and rate,
//                                into <file> (the committed reference, golden/digests.txt)
//   golden check <dir> <file> <run>...
//                                compares each run's outputs with the digests in <file>
//
// The set is regenerated in memory by "compare", so it is the same code that says what each
// sample's inputs were.
#include "float_bits.hpp"
#include "pd_patch.hpp"
#include "sha256.hpp"
#include "wav.hpp"
#include "wavetrove_classes.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Generates test signals for three classes, writes them as WAV files beside a Pd patch that plays
// them, and judges what the hosts recorded. The make_* functions fill a class_set through builder,
// golden_set() gathers the sets, and golden_patch() turns them into patch text. compare(),
// digest() and check() build the sets again and load recordings through recording(), which holds
// the played-in inputs against the rebuilt ones. A change to the generator, even one extra random
// draw, therefore calls for a new make and new host runs before results can be judged.
constexpr std::size_t block = 64;           // Pd's default block: phase messages land between blocks
constexpr std::size_t segment_blocks = 32;  // one setting of the inputs
constexpr std::size_t segment = block * segment_blocks;
// At 2048 samples a segment, 400 segments make 819200 samples per class, about 17 seconds at 48000
// Hz. The make_* functions top up to this number with random segments.
constexpr std::size_t segments_per_class = 400;  // the systematic ones, then random ones
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// 2^-126, the smallest positive normal float, not the most negative one. A nonzero value of
// smaller magnitude is subnormal, which is what the tests against flt_min look for.
constexpr float flt_min = std::numeric_limits<float>::min();

using floatbits::bits;

// Compares bits, so 0.0 and -0.0 differ although == would call them equal; two NaNs agree whatever
// their payloads.
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

// The splitmix64 generator. Being plain 64-bit integer arithmetic, it gives the same sequence on
// any platform, which the standard library's distributions do not promise. Values depend on the
// seed and the number of draws before them, so adding, dropping or reordering a draw changes what
// follows it in that class's set.
struct rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53. The result
    // lies in [0, 1), with 1 - 2^-53 as its largest value.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // n must not be zero, so pick() needs a pool with at least one entry.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // The sum is formed in double and then rounded to float, so the result can round to b itself
    // although unit() stays below 1.
    float uniform(float a, float b) { return static_cast<float>(a + (b - a) * unit()); }
    template <class T>
    const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }
};

// One input signal over a segment: sample i of n.
using pattern = std::function<float(std::size_t i, std::size_t n)>;

pattern K(float v) {
    return [v](std::size_t, std::size_t) { return v; };
}
pattern ramp(float a, float b) {
    return [a, b](std::size_t i, std::size_t n) {
        // Dividing by n - 1 makes the last sample land on b; n must be above 1. The arithmetic is
        // in double and rounds once at the end. For 0 to 4 over 2048 samples the step is 4/2047,
        // about 0.00195.
        return static_cast<float>(a + (static_cast<double>(b) - a) * static_cast<double>(i) / static_cast<double>(n - 1));
    };
}
pattern grid(float start, float step) {  // exact when step is a power of two
    // With start -1 and step 2^-9, sample 0 is -1, sample 512 is 0 and sample 2047 is 2.998046875.
    return [start, step](std::size_t i, std::size_t) { return start + static_cast<float>(i) * step; };
}
pattern sine(float centre, float depth, double period) {
    return [centre, depth, period](std::size_t i, std::size_t) {
        return static_cast<float>(centre + depth * std::sin(6.283185307179586 * static_cast<double>(i) / period));
    };
}
// The returned function refers to r and draws once per sample, so r has to outlive it, and the
// samples have to be asked for in a fixed order if the signal is to come out the same. The pool is
// copied, which lets callers pass a temporary list.
pattern each(rng &r, std::vector<float> pool) {
    return [&r, pool](std::size_t, std::size_t) { return r.pick(pool); };
}
pattern hold(rng &r, std::vector<float> pool, std::size_t every) {
    // The lambda's own captures are const when it is called, so the held value lives behind a
    // shared pointer. Copies of the pattern share that value.
    auto v = std::make_shared<float>(0.0f);
    return [&r, pool, every, v](std::size_t i, std::size_t) {
        // Sample 0 draws as well, since 0 % every is 0, which replaces the initial 0.0 before it
        // can be output. every must not be zero. With 200, draws fall on samples 0, 200, 400 and
        // so on.
        if (i % every == 0) *v = r.pick(pool);
        return *v;
    };
}
pattern uniform(rng &r, float a, float b) {
    return [&r, a, b](std::size_t, std::size_t) { return r.uniform(a, b); };
}
pattern table(std::vector<float> values) {  // the values in turn, the last one held
    // values must not be empty, because the clamp takes size() - 1 as its last index.
    return [values](std::size_t i, std::size_t) { return values[i < values.size() ? i : values.size() - 1]; };
}

struct phase_message {
    std::size_t block;  // applies from the first sample of this block
    float cycles;
};

struct segment_info {
    // Counted in samples from the start of the set, while phase_message counts blocks.
    std::size_t start;
    std::string what;
};

// One class's whole test. in[k] holds the samples of inlets[k], and the channels have equal length
// once a segment is complete. Positions in phases and segments count from the start of the set.
// builder::add appends at the end, which keeps segments sorted by start; compare() relies on that.
struct class_set {
    std::string name;
    std::vector<std::string> inlets;  // signal inlets, frequency first
    std::vector<std::vector<float>> in;
    std::vector<phase_message> phases;
    std::vector<segment_info> segments;
    // Needs at least one channel in place. empty_set() leaves in without channels, so this can be
    // called only after a builder has been made for the set.
    std::size_t frames() const { return in[0].size(); }
};

// An empty set for the class, its inlets as the class table names them.
class_set empty_set(const wavetrove_classes::class_info &c) {
    class_set s{c.name, {}, {}, {}, {}};
    for (std::size_t i = 0; i < c.signal_inlets; ++i) s.inlets.push_back(c.inlets[i].name);
    return s;
}

// Appends segments to a class_set owned by the caller, which has to outlive the builder. The
// constructor creates one empty channel per inlet, and add() extends the channels together, so
// they stay aligned.
class builder {
public:
    builder(class_set &s) : set_(s) { set_.in.resize(set_.inlets.size()); }

    // Appends one segment; phase messages are given as (block within the segment, cycles).
    void add(const std::string &what, const std::vector<pattern> &channels,
             const std::vector<std::pair<std::size_t, float>> &phases = {}, std::size_t blocks = segment_blocks) {
        // A pattern list of the wrong length would leave channels unequal or unfilled, so it ends
        // the program before anything is appended.
        if (channels.size() != set_.inlets.size()) {
            std::fprintf(stderr, "golden: %s: %zu patterns for %zu inlets\n", what.c_str(), channels.size(),
                         set_.inlets.size());
            std::exit(2);
        }
        // The start has to be read before the loop below lengthens channel 0.
        const std::size_t start = set_.frames(), n = blocks * block;
        set_.segments.push_back({start, what});
        // One channel is filled completely before the next. Random patterns draw from a shared rng
        // while they are sampled here, so exchanging the two loops would give different signals
        // from the same seed.
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::size_t i = 0; i < n; ++i) set_.in[c].push_back(channels[c](i, n));
        // Turns a block within the segment into a block of the set. The division is exact because
        // segments are whole blocks: for a start of 4096 samples, block 8 becomes 64 + 8 = 72.
        for (const auto &p : phases) set_.phases.push_back({start / block + p.first, p.second});
    }

private:
    class_set &set_;
};

// The value families that every class is driven with.
const std::vector<float> power_family = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 0.25f, 0.75f, 1.5f,
                                         2.5f, 7.3f, 10.0f, 16.5f, 40.0f, 100.0f, 333.3f, 1000.0f, 1e5f, 1e30f,
                                         -0.5f, -1.0f, -2.0f, -3.7f, -40.0f, 1e-3f, 1e-40f, inf, -inf, nan};
const std::vector<float> ordinary_power = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 0.3f, 1.7f, 2.5f, 7.25f, 12.0f};
const std::vector<float> ordinary_frequency = {1.0f, 27.5f, 100.0f, 440.0f, 1000.5f, 5000.0f, 12345.678f, 20000.0f};
// Holds 24000 and 48000, half the rate write_wav() gives the inputs and the rate itself, with
// close neighbours, then magnitudes beyond the signed 32-bit range, infinities, NaN and
// subnormals.
const std::vector<float> extreme_frequency = {0.0f,     -1.0f,   -440.0f, -12000.0f, -23999.0f, 23999.0f, 24000.0f,
                                              47999.9f, 48000.0f, 48000.1f, 96000.0f, 200000.0f, 1e6f,    -1e6f,
                                              3e9f,     8e11f,    1e12f,    -1e12f,   1e30f,     -1e30f,  3e38f,
                                              inf,      -inf,     nan,      1e-40f,   -1e-40f,   1e-30f};
// 8388607.5 is the last float below 2^23, from where on floats have no fractional part. 2147483520
// is the largest float below 2^31, and 2147483648 is the first one too large for a signed 32-bit
// integer.
const std::vector<float> phase_mods = {0.0f,  0.25f, -0.25f, 0.5f,  -0.5f, 1.0f,          -1.0f,
                                       2.75f, -1.25f, 0.999999f, 1e-8f, 1000.3f,   1000000.3f,    8388607.5f,
                                       16777216.0f, 2147483520.0f, 2147483648.0f, 3e9f, -3e9f, -2147483648.0f,
                                       1e20f, nan,   inf,    -inf,  1e-40f};
const std::vector<float> xfades_inside = {0.0f, 1.0f, 0.5f, 0.3f, 0.9f, 1e-7f};
const std::vector<float> xfades_outside = {-0.5f, -1.0f, 1.5f, 2.0f, 10.0f, -1e6f, 1e30f, nan, inf};
const std::vector<float> breakpoints_inside = {0.5f, 0.25f, 0.75f, 0.1f, 0.9f, 1e-7f, 0.9999999f, 0x1p-24f};
const std::vector<float> breakpoints_ends = {0.0f, 1.0f, -0.0f};
const std::vector<float> breakpoints_outside = {-0.5f, -1.0f, 1.5f, 2.0f, 1e30f, -1e30f, 3e38f, nan, inf, -inf};
const std::vector<float> phase_values = {0.0f,    0.25f, 0.5f,        0.75f, 1.0f,  1.5f,  -0.25f,  -3.75f, 0.123456f,
                                         100.125f, 1e5f, 16777216.0f, 3e7f,  1e10f, 1e30f, -1e30f, -1e10f, 2.5e-5f};

// Duplicates are kept, and that is how random_frequencies sets its weights: 8 ordinary values
// twice plus 27 extreme ones give 43 entries, so an ordinary value comes up with chance 2/43 and
// an extreme one with 1/43. That list is built at start-up from the ones above it, so it has to
// stay below them in this file.
std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The random segments' frequencies: ordinary ones twice as often as extreme ones.
const std::vector<float> random_frequencies = join({ordinary_frequency, ordinary_frequency, extreme_frequency});

// A random segment's frequency: one value, noise within ±span, or values held a while.
pattern random_frequency(rng &r, float span) {
    const std::size_t kind = r.below(3);
    // The last case holds a value for 1 to 300 samples. The number of draws differs from case to
    // case, so the branch taken also shapes the later inputs.
    return kind == 0   ? K(r.pick(random_frequencies))
           : kind == 1 ? uniform(r, -span, span)
                       : hold(r, random_frequencies, 1 + r.below(300));
}

// A random segment's phase messages: one at its start and one in a later block.
std::vector<std::pair<std::size_t, float>> random_phase_messages(rng &r) {
    const float first = r.pick(phase_values);
    // Between 1 and 31, so it stays inside the 32-block segment and does not meet the message at
    // block 0. The draws are separate statements, which fixes their order.
    const std::size_t later = 1 + r.below(31);
    return {{0, first}, {later, r.pick(phase_values)}};
}

// Single-precision cycle fraction, as the classes take it (inputs here stay in range).
float fraction(float v) {
    // The cast truncates toward zero, so values at or below zero need one more step down: 2.75
    // gives 0.75, -0.25 gives 0.75, and both 0 and -1 give 1.0 rather than 0. v has to fit a
    // signed 32-bit integer, as the cast is undefined otherwise.
    const auto t = static_cast<std::int32_t>(v);
    return v > 0.0f ? v - static_cast<float>(t) : v - static_cast<float>(t - 1);
}

// peakWave~ at phase 0 with modulation m in (0, 0.5) and power p, in the host's own libm.
double peak_raised(float m, float p) {
    // For m below 0.5 the doubled fraction stays below 1, so it is simply 2m. At m = 0.25 it is
    // 0.5, the angle is about pi, the cosine about -1, and the base of the power about 1.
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
    // Keeps drawing until enough hits are found, since most modulations give none. How many draws
    // that takes depends on what the C library's cos, log and pow return, and so does whatever is
    // drawn from r afterwards.
    while (hits.size() < count) {
        const float m = r.uniform(0.02f, 0.48f);
        const double base = 0.5 - 0.5 * std::cos(static_cast<double>(fraction(m + m) * 6.2831855f));
        // Solves base^p = below_min_low for p. Rounding p to float moves the result: one float
        // step of p changes it by about 87 times p's relative spacing, which is some 175 to 350
        // times the width of the target range. Neighbouring values are therefore tried one by one.
        float p = static_cast<float>(std::log(below_min_low) / std::log(base));
        // Two steps down here and five tries below cover the estimate and two floats on either
        // side of it.
        for (int k = 0; k < 2; ++k) p = std::nextafter(p, 0.0f);
        for (int k = 0; k < 5; ++k, p = std::nextafter(p, inf)) {
            const double y = peak_raised(m, p);
            if (y >= below_min_low && y < 0x1p-126) {
                // The break limits a modulation to one hit, so the list is not filled with near
                // copies.
                hits.push_back({m, p});
                break;
            }
        }
    }
    return hits;
}

// Patterns are listed as frequency, phase modulation, power, and that must be the inlet order of
// the class table; builder::add checks the number, not the order. The systematic part makes 164
// segments, which leaves 236 random ones.
class_set make_peak(const wavetrove_classes::class_info &c) {
    class_set s = empty_set(c);
    builder b(s);
    // The generator is local and has its own seed, so changing the draws of one class leaves the
    // sets of the others as they were.
    rng r{0x7065616b};
    // std::to_string writes six decimals, so 1e-40 and 0 both appear as 0.000000 in the segment
    // text. The segment number in compare()'s report tells them apart.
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
    // Modulations at even positions are tried with frequency 0, those at odd positions with 440.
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
    // The 18 phase values fill 32 blocks by starting over: block 18 sends 0.0 again, and block 31
    // sends entry 13, 1e10.
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block.push_back({k, phase_values[k % phase_values.size()]});
    b.add("a phase message every block, frequency 0", {K(0.0f), K(0.0f), K(3.0f)}, every_block);
    b.add("a phase message every block, frequency 440", {K(440.0f), K(0.1f), K(0.5f)}, every_block);
    // Reuses the block numbers and replaces the values: block 0 gets -0.5 and block 31 gets 31/16
    // - 0.5 = 1.4375.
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
            // A hit serves four samples in a row, one per kind. The first pass uses hits 0 to 511
            // and the second 512 to 1023, which is why segment / 2 of them were made.
            const peak_hit h = hits[half * segment / 4 + i / 4];
            const std::size_t kind = i % 4;
            m.push_back(h.m);
            // The result is close to 2^-126 at power p, so scaling p scales the exponent: 1.05
            // gives about 2^-132, subnormal; 1.5 gives 2^-189, below the smallest subnormal
            // 2^-149; 0.99 gives about 2^-125, normal.
            p.push_back(kind == 0 ? h.p : kind == 1 ? h.p * 1.05f : kind == 2 ? h.p * 1.5f : h.p * 0.99f);
        }
        b.add("output just below the smallest normal float", {K(0.0f), table(m), table(p)}, {{0, 0.0f}});
    }

    // The rest: every input from its families at random.
    while (s.frames() < segments_per_class * segment) {
        // The choices are made in separate statements, so the order of the draws is fixed; as
        // arguments of one function call their order would be left to the compiler.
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

// Patterns are listed as frequency, phase modulation, xfade, breakpoint, rise power, fall power.
// The 21 breakpoints, 15 xfades and the other systematic cases make 159 segments, which leaves 241
// random ones.
class_set make_morph(const wavetrove_classes::class_info &c) {
    class_set s = empty_set(c);
    builder b(s);
    rng r{0x6d6f7270};
    const auto breakpoints = join({breakpoints_inside, breakpoints_ends, breakpoints_outside});
    const auto xfades = join({xfades_inside, xfades_outside});
    for (float k : breakpoints)
        b.add("breakpoint " + std::to_string(k) + ", xfade ramp -0.5..1.5",
              {K(440.0f), K(0.0f), ramp(-0.5f, 1.5f), K(k), hold(r, power_family, 128), hold(r, power_family, 160)});
    for (float x : xfades)
        b.add("xfade " + std::to_string(x) + ", breakpoint ramp -0.25..1.25",
              {K(1000.5f), K(0.0f), K(x), ramp(-0.25f, 1.25f), hold(r, ordinary_power, 100), hold(r, ordinary_power, 90)});
    // One power is fixed for the segment while the other changes from sample to sample, then the
    // roles are swapped, so both are tried against the whole family.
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
    for (std::size_t k = 0; k < phase_mods.size(); ++k)
        b.add("phase_mod " + std::to_string(phase_mods[k]),
              {K(k % 2 ? 440.0f : 0.0f), K(phase_mods[k]), K(0.3f), hold(r, breakpoints, 256), K(1.5f), K(0.5f)},
              {{0, 0.0f}});
    for (float k : {0.0f, 1.0f, 0.5f, 0x1p-24f, 0.9999999f}) {
        b.add("phase_mod grid -1..3 step 2^-9, breakpoint " + std::to_string(k),
              {K(0.0f), grid(-1.0f, 0x1p-9f), K(0.5f), K(k), K(2.0f), K(0.5f)}, {{0, 0.0f}});
    }
    // Breakpoint 1 with the modulated phase at whole numbers (its cycle fraction is 1.0).
    b.add("breakpoint 1 at whole-number phases",
          {K(0.0f), hold(r, {0.0f, -0.0f, -1.0f, -2.0f, 1.0f, 3.0f}, 7), K(0.5f), K(1.0f), each(r, ordinary_power),
           each(r, ordinary_power)},
          {{0, 0.0f}, {10, 1.0f}, {20, -1.0f}});
    // 6000 Hz at a rate of 48000 is exactly an eighth of a cycle per sample, so the phase can
    // reach whole numbers without rounding. At another rate the step may not be exact.
    b.add("breakpoint 1, frequency landing on whole cycles", {K(6000.0f), K(0.0f), K(0.7f), K(1.0f), K(2.0f), K(3.0f)},
          {{0, 0.0f}});
    std::vector<std::pair<std::size_t, float>> every_block;
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block.push_back({k, phase_values[k % phase_values.size()]});
    b.add("a phase message every block", {K(0.0f), K(0.0f), K(0.5f), K(0.3f), K(2.0f), K(0.5f)}, every_block);
    b.add("NaN frequency bursts",
          {each(r, {440.0f, 440.0f, nan, 1000.0f}), K(0.0f), K(0.5f), K(0.5f), K(2.0f), K(1.0f)},
          {{0, 0.0f}, {8, 0.5f}, {16, 1e30f}, {24, -1e30f}});
    b.add("huge phases from messages", {K(440.0f), K(0.0f), K(0.5f), K(0.4f), K(2.0f), K(1.0f)},
          {{0, 1e30f}, {4, -1e30f}, {8, 16777216.0f}, {12, 3e7f}, {16, 1e10f}, {20, -1e10f}, {24, 2.5e-5f}});

    // Straight-line shares (phase_mod / breakpoint) around the smallest normal float, at
    // xfade 1 so that they are the whole base of pow.
    b.add("line share near the smallest normal float",
          {K(0.0f), uniform(r, 0.0f, 1.0f), K(1.0f), each(r, {1e38f, 3e38f, 0x1p126f, 0x1.fffffep127f}),
           each(r, {1e-3f, 0.01f, 0.1f, 0.5f}), K(1.0f)},
          {{0, 0.0f}});

    // add() lengthens s through the builder's reference, which is what ends this loop. The
    // segments are of full length, so the set comes to exactly 400 of them.
    while (s.frames() < segments_per_class * segment) {
        pattern f = random_frequency(r, 30000.0f);
        pattern m = r.below(2) ? K(r.pick(phase_mods)) : uniform(r, -3.0f, 3.0f);
        pattern x = r.below(2) ? K(r.pick(xfades)) : uniform(r, -0.5f, 1.5f);
        pattern k = r.below(2) ? K(r.pick(breakpoints)) : r.below(2) ? uniform(r, -0.2f, 1.2f) : each(r, breakpoints);
        pattern rp = r.below(2) ? K(r.pick(power_family)) : uniform(r, -2.0f, 30.0f);
        pattern fp = r.below(2) ? K(r.pick(power_family)) : each(r, power_family);
        b.add("random", {f, m, x, k, rp, fp}, random_phase_messages(r));
    }
    return s;
}

// Patterns are listed as frequency, xfade, power; there is no phase modulation inlet, so phases
// other than the running one come from messages. The systematic part makes 107 segments, which
// leaves 293 random ones.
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
    for (std::size_t k = 0; k < segment_blocks; ++k) every_block.push_back({k, phase_values[k % phase_values.size()]});
    b.add("a phase message every block, frequency 0", {K(0.0f), K(0.5f), K(2.0f)}, every_block);
    b.add("a phase message every block, frequency 5000", {K(5000.0f), K(0.0f), K(0.5f)}, every_block);
    b.add("NaN frequency bursts", {each(r, {440.0f, 440.0f, nan, 1000.0f}), K(0.5f), K(2.0f)},
          {{0, 0.0f}, {8, 0.5f}, {16, 1e30f}, {24, -1e30f}});
    b.add("huge phases from messages", {K(440.0f), K(0.3f), K(2.0f)},
          {{0, 1e30f}, {4, -1e30f}, {8, 16777216.0f}, {12, 3e7f}, {16, 1e10f}, {20, -1e10f}, {24, 2.5e-5f}});

    while (s.frames() < segments_per_class * segment) {
        // A wider span than the 30000 used for the other two classes; it applies to the noise case
        // alone.
        pattern f = random_frequency(r, 60000.0f);
        pattern x = r.below(2) ? K(r.pick(xfades)) : uniform(r, -0.5f, 1.5f);
        pattern p = r.below(2) ? K(r.pick(power_family)) : r.below(2) ? uniform(r, -2.0f, 30.0f) : each(r, power_family);
        b.add("random", {f, x, p}, random_phase_messages(r));
    }
    return s;
}

// Every class of the table, in its order; a class without its inputs here stops the tool.
std::vector<class_set> golden_set() {
    // The names must equal those of the class table. A new class there needs a maker here, or each
    // command that builds the set stops with status 2.
    const std::map<std::string, class_set (*)(const wavetrove_classes::class_info &)> makers = {
        {"strayWave~", make_stray}, {"morphWave~", make_morph}, {"peakWave~", make_peak}};
    std::vector<class_set> sets;
    for (const auto &c : wavetrove_classes::all) {
        const auto maker = makers.find(c.name);
        if (maker == makers.end()) {
            std::fprintf(stderr, "golden: no input set for %s\n", c.name);
            std::exit(2);
        }
        // The position in this list becomes part of the array names in golden_patch().
        sets.push_back(maker->second(c));
    }
    return sets;
}

// ---- files ----

void write_wav(const std::string &path, const std::vector<std::vector<float>> &channels) {
    // The rate goes into the file as 48000 whatever rate a host runs at. The signals are defined
    // per sample, so a run at another rate plays the same numbers.
    if (!wav::write(path, channels, 48000)) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

// The channels of a WAV written above or by golden_tap~, and its rate; empty on any failure.
std::vector<std::vector<float>> read_wav(const std::string &path, std::uint32_t *rate = nullptr) {
    std::vector<std::vector<float>> channels;
    std::string error;
    // The error text is dropped. Callers see an empty result and test the channel count before
    // they index.
    if (!wav::read(path, channels, error, rate)) return {};
    return channels;
}

using pdpatch::patch;

// The probe of the host's flush-to-zero behaviour: subnormals played from a table, the same
// times 1, and a product of two normal constants that is subnormal.
const std::vector<float> probe_values = {1e-40f, -1e-40f, 0x1p-149f, flt_min, -flt_min, 1.0f, nan, 1e-30f};
// 128 samples hold the eight probe values 16 times over.
constexpr std::size_t probe_frames = 2 * block;

// Builds a patch that runs by itself: on loading it fills the arrays, switches DSP on, plays the
// sets side by side, then has the recordings written and quits Pd. The text is the same for each
// run; make() adjusts the input paths afterwards.
std::string golden_patch(const std::vector<class_set> &sets) {
    patch p(900, 700, 10);
    const int load = p.obj("loadbang");
    // Pd's trigger fires its outlets from right to left. Outlet 2 loads the files, outlet 1 turns
    // DSP on, and outlet 0 starts players, taps and delays, so the arrays are filled before
    // playback begins. Wiring something to the wrong outlet breaks that order.
    const int order = p.obj("t b b b");
    p.connect(load, 0, order, 0);
    const int dsp = p.msg("\\; pd dsp 1");
    p.connect(order, 1, dsp, 0);
    std::size_t longest = probe_frames;
    for (std::size_t c = 0; c < sets.size(); ++c) longest = std::max(longest, sets[c].frames());
    // The delay counts in units of 64 samples, so it follows the host's sampling rate. For 819200
    // samples it waits 12800 + 2 = 12802 blocks, two more than the longest set needs.
    const int finish = p.obj("delay " + std::to_string(longest / block + 2) + " 64 samp");
    p.connect(order, 0, finish, 0);
    // Again right to left: outlet 1 sends the write messages first, then outlet 0 quits. The other
    // way round Pd would be told to quit before the files were written.
    const int last = p.obj("t b b");
    p.connect(finish, 0, last, 0);
    const int quit = p.msg("\\; pd quit");
    p.connect(last, 0, quit, 0);

    // Defines an array and the object that plays it, and returns that object's number for the
    // caller to connect.
    auto player = [&](const std::string &array, std::size_t frames) {
        p.obj("array define " + array + " " + std::to_string(frames));
        const int play = p.obj("tabplay~ " + array);
        p.connect(order, 0, play, 0);
        return play;
    };
    // Makes a recorder that is started by the same bang as the players, so both begin at the same
    // logical time, and is told to write its file once the longest set has been played.
    auto tap = [&](std::size_t channels, std::size_t frames, const std::string &file) {
        const int t = p.obj("golden_tap~ " + std::to_string(channels) + " " + std::to_string(frames));
        const int start = p.msg("start");
        p.connect(order, 0, start, 0);
        p.connect(start, 0, t, 0);
        const int write = p.msg("write " + file);
        p.connect(last, 1, write, 0);
        p.connect(write, 0, t, 0);
        return t;
    };

    for (std::size_t c = 0; c < sets.size(); ++c) {
        const class_set &s = sets[c];
        // soundfiler fills the listed arrays with the file's channels in order, so array names
        // have to be added in inlet order.
        std::string read = "read -resize " + s.name + ".in.wav";
        std::vector<int> players;
        for (std::size_t i = 0; i < s.inlets.size(); ++i) {
            const std::string array = "golden-" + std::to_string(c) + "-" + std::to_string(i);
            read += " " + array;
            players.push_back(player(array, s.frames()));
        }
        const int reader = p.msg(read);
        p.connect(order, 2, reader, 0);
        const int files = p.obj("soundfiler");
        p.connect(reader, 0, files, 0);
        const int object = p.obj(s.name);
        // Channel 0 takes the object's output and channels 1 onward its inputs. recording()
        // expects this layout when it compares channel k + 1 with in[k].
        const int t = tap(1 + s.inlets.size(), s.frames(), s.name + ".wav");
        p.connect(object, 0, t, 0);
        // The player's signal goes both to the object and to the tap, so the recording shows the
        // input the object was given.
        for (std::size_t i = 0; i < players.size(); ++i) {
            p.connect(players[i], 0, object, static_cast<int>(i));
            p.connect(players[i], 0, t, static_cast<int>(i + 1));
        }
        for (const auto &m : s.phases) {
            // Started by the bang that starts the players and counted in blocks, so a message for
            // block 72 arrives 72 * 64 = 4608 samples into playback.
            const int wait = p.obj("delay " + std::to_string(m.block) + " 64 samp");
            p.connect(order, 0, wait, 0);
            const int value = p.msg(pdpatch::number(m.cycles));
            p.connect(wait, 0, value, 0);
            // The inlet after the last signal inlet takes the phase.
            p.connect(value, 0, object, static_cast<int>(s.inlets.size()));
        }
    }

    const int probe_play = player("golden-probe", probe_frames);
    const int probe_read = p.msg("read -resize probe.in.wav golden-probe");
    p.connect(order, 2, probe_read, 0);
    const int probe_files = p.obj("soundfiler");
    p.connect(probe_read, 0, probe_files, 0);
    // Multiplying by 1 leaves a number alone unless the host flushes subnormals in arithmetic, so
    // this channel can differ from the plain table playback beside it.
    const int times_one = p.obj("*~ 1");
    p.connect(probe_play, 0, times_one, 0);
    // Both factors are normal floats, but their product is about 1e-40, which is subnormal; a
    // flushing host gives 0.
    const int tiny = p.obj("sig~ 1e-30");
    const int tiny_product = p.obj("*~ 1e-10");
    p.connect(tiny, 0, tiny_product, 0);
    // compare() reads these channels by position: playback, times 1, product.
    const int probe = tap(3, probe_frames, "probe.wav");
    p.connect(probe_play, 0, probe, 0);
    p.connect(times_one, 0, probe, 1);
    p.connect(tiny_product, 0, probe, 2);
    return p.text();
}

// Writes the shared inputs and the probe into dir, then a patch into each run's folder. Those
// folders must exist already, as fopen creates files but not directories. With no runs given, just
// the WAV files are written.
int make(const std::string &dir, const std::vector<std::string> &runs) {
    const auto sets = golden_set();
    std::size_t total = 0;
    for (const auto &s : sets) {
        write_wav(dir + "/" + s.name + ".in.wav", s.in);
        total += s.frames();
        std::printf("golden: %s: %zu samples, %zu segments, %zu phase messages\n", s.name.c_str(), s.frames(),
                    s.segments.size(), s.phases.size());
    }
    std::vector<std::vector<float>> probe(1);
    for (std::size_t i = 0; i < probe_frames; ++i) probe[0].push_back(probe_values[i % probe_values.size()]);
    write_wav(dir + "/probe.in.wav", probe);
    std::string text = golden_patch(sets);
    for (const auto &run : runs) {
        // The replacement still contains the text searched for, so the search goes on 11
        // characters later, the length of "-resize ../"; otherwise it would find the same place
        // for ever.
        std::string patch_text = text;
        // Each run reads the shared inputs from the folder above its own.
        for (std::size_t at = 0; (at = patch_text.find("-resize ", at)) != std::string::npos; at += 11)
            patch_text.replace(at, 8, "-resize ../");
        std::FILE *f = std::fopen((dir + "/" + run + "/golden.pd").c_str(), "w");
        if (!f) {
            std::perror((dir + "/" + run + "/golden.pd").c_str());
            return 2;
        }
        std::fputs(patch_text.c_str(), f);
        std::fclose(f);
    }
    std::printf("golden: %zu samples in all\n", total);
    return 0;
}

// ---- comparison ----

std::string describe(float v) {
    char text[80];
    std::snprintf(text, sizeof text, "%.9g [%08" PRIx32 "]", static_cast<double>(v), bits(v));
    return text;
}

// NaN comes first because it would fail the comparisons below and end as "ordinary". Zero comes
// before subnormal, whose test it would also pass. So 1e-40 is subnormal, 1e-30 tiny and 1e30
// huge. The words must match kind_names in compare().
const char *magnitude(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return "infinite";
    if (v == 0.0f) return "zero";
    if (std::fabs(v) < flt_min) return "subnormal";
    if (std::fabs(v) < 0x1p-64f) return "tiny";
    if (std::fabs(v) >= 0x1p64f) return "huge";
    return "ordinary";
}

// What a run recorded of a class: its output, then each input as it reached the object.
// Empty when the run wrote no complete recording; a recording whose inputs the host
// changed on the way in is returned all the same. Either counts in `broken`.
std::vector<std::vector<float>> recording(const class_set &s, const std::string &dir, const std::string &run,
                                          std::size_t &broken, std::uint32_t *rate = nullptr) {
    auto channels = read_wav(dir + "/" + run + "/" + s.name + ".wav", rate);
    // The count is tested before channels[0] is read, so an unreadable file, which gives no
    // channels, ends here too.
    if (channels.size() != 1 + s.inlets.size() || channels[0].size() != s.frames()) {
        std::printf("golden: %s: %s wrote no complete output (%zu channels of %zu frames)\n", s.name.c_str(),
                    run.c_str(), channels.size(), channels.empty() ? 0 : channels[0].size());
        ++broken;
        return {};
    }
    // Each host must have played every input sample into the object unchanged.
    std::size_t changed = 0;
    // The test is on bits, stricter than same(): a NaN with another payload or -0.0 in place of
    // 0.0 counts as changed.
    for (std::size_t k = 0; k < s.inlets.size(); ++k)
        for (std::size_t i = 0; i < s.frames(); ++i)
            if (bits(channels[k + 1][i]) != bits(s.in[k][i])) {
                // Prints the first ten changes and goes on counting the rest.
                if (changed++ < 10)
                    std::printf("golden: %s: %s played %s[%zu] as %s instead of %s\n", s.name.c_str(), run.c_str(),
                                s.inlets[k].c_str(), i, describe(channels[k + 1][i]).c_str(),
                                describe(s.in[k][i]).c_str());
            }
    // Adds one to broken however many samples changed.
    if (changed) {
        std::printf("golden: %s: %s changed %zu input samples on the way in\n", s.name.c_str(), run.c_str(), changed);
        ++broken;
    }
    return channels;
}

// Returns 0 if the outputs agree and nothing was broken, 1 for a difference or a broken recording
// or probe, and 2 if the report cannot be opened. The report is emptied at the start, so it
// describes this comparison alone.
int compare(const std::string &dir, const std::string &run_a, const std::string &run_b) {
    const auto sets = golden_set();
    const std::string report_path = dir + "/differences-" + run_a + "-" + run_b + ".txt";
    std::FILE *report = std::fopen(report_path.c_str(), "w");
    if (!report) {
        std::perror(report_path.c_str());
        return 2;
    }
    std::size_t compared = 0, differing = 0, broken = 0;
    for (const auto &s : sets) {
        const auto a = recording(s, dir, run_a, broken);
        const auto b = recording(s, dir, run_b, broken);
        // Both recordings are loaded before this test, so messages about either run are printed.
        // The set adds nothing to the totals, but broken has been raised.
        if (a.empty() || b.empty()) continue;

        std::size_t here = 0;
        std::size_t kinds[6] = {};
        const char *kind_names[6] = {"ordinary", "zero", "tiny", "subnormal", "huge", "infinite"};
        // Kept apart from kinds, whose names have no "NaN". Both tallies describe run_a's output.
        std::size_t nans = 0;
        for (std::size_t i = 0; i < s.frames(); ++i) {
            const float x = a[0][i], y = b[0][i];
            const char *m = magnitude(x);
            if (std::isnan(x)) ++nans;
            for (int k = 0; k < 6; ++k)
                if (!std::strcmp(m, kind_names[k])) ++kinds[k];
            if (same(x, y)) continue;
            ++here;
            // Looks for the last segment starting at or before i. Sample 5000 is in block 78 at
            // sample 8, and since segments start at 0, 2048, 4096 and 6144, it belongs to segment
            // 2.
            std::size_t seg = 0;
            while (seg + 1 < s.segments.size() && s.segments[seg + 1].start <= i) ++seg;
            std::string line = s.name + " sample " + std::to_string(i) + " (block " + std::to_string(i / block) +
                               ", sample " + std::to_string(i % block) + "; segment " + std::to_string(seg) + ": " +
                               s.segments[seg].what + "):";
            for (std::size_t k = 0; k < s.inlets.size(); ++k) line += " " + s.inlets[k] + " " + describe(s.in[k][i]);
            // The newest message at or before the sample's block. When two share a block, >= picks
            // the one added later.
            const phase_message *last = nullptr;
            for (const auto &pm : s.phases)
                if (pm.block <= i / block && (!last || pm.block >= last->block)) last = &pm;
            if (last)
                line += "; last phase message " + pdpatch::number(last->cycles) + " before block " + std::to_string(last->block);
            line += "; " + run_a + " " + describe(x) + ", " + run_b + " " + describe(y);
            std::fprintf(report, "%s\n", line.c_str());
            // The console shows 20 differences per class; the report file holds them in full.
            if (here <= 20) std::printf("golden: differs: %s\n", line.c_str());
        }
        if (here > 20) std::printf("golden: ... %zu more, all in %s\n", here - 20, report_path.c_str());
        std::printf("golden: %s: %zu samples compared, %zu differ; %s outputs: %zu NaN", s.name.c_str(), s.frames(),
                    here, run_a.c_str(), nans);
        for (int k = 0; k < 6; ++k) std::printf(", %zu %s", kinds[k], kind_names[k]);
        std::printf("\n");
        compared += s.frames();
        differing += here;
    }

    // The flush-to-zero probe: what each host did with subnormals.
    for (const auto &run : {run_a, run_b}) {
        const auto p = read_wav(dir + "/" + run + "/probe.wav");
        if (p.size() != 3 || p[0].size() != probe_frames) {
            std::printf("golden: %s wrote no probe output\n", run.c_str());
            ++broken;
            continue;
        }
        // copy_keeps covers the eight probe values by their bits. times_one_keeps covers the three
        // subnormal ones; flt_min itself is normal and is left out by the strict comparison.
        bool copy_keeps = true, times_one_keeps = true;
        for (std::size_t i = 0; i < probe_frames; ++i) {
            const float v = probe_values[i % probe_values.size()];
            copy_keeps = copy_keeps && bits(p[0][i]) == bits(v);
            if (std::fabs(v) < flt_min && v != 0.0f) times_one_keeps = times_one_keeps && bits(p[1][i]) == bits(v);
        }
        // This line informs and does not affect the exit status; a missing probe file does. The
        // product is constant, so its last sample stands for the channel.
        std::printf("golden: %s host: table playback %s subnormals; a signal times 1 %s them; "
                    "1e-30 * 1e-10 gives %s\n",
                    run.c_str(), copy_keeps ? "keeps" : "changes", times_one_keeps ? "keeps" : "flushes",
                    describe(p[2][probe_frames - 1]).c_str());
    }
    std::fclose(report);
    std::printf("golden: %zu output samples compared between %s and %s: %zu differ%s\n", compared, run_a.c_str(),
                run_b.c_str(), differing, broken ? "; some runs were incomplete or changed their inputs" : "");
    return differing == 0 && broken == 0 ? 0 : 1;
}

// ---- digests ----

// A class's output in a canonical form, hashed: every sample as a little-endian 32-bit
// float, every NaN as the quiet NaN 7fc00000 (hosts differ in NaN payloads, and the
// comparison takes any NaN for any other).
std::string output_digest(const std::vector<float> &output) {
    sha256::hasher h;
    for (float v : output) {
        const std::uint32_t b = std::isnan(v) ? 0x7fc00000u : bits(v);
        // Taking bytes by shifting makes the digest independent of the machine's own byte order.
        // 1.0f, 3f800000, goes in as 00 00 80 3f.
        const unsigned char bytes[4] = {static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8),
                                        static_cast<unsigned char>(b >> 16), static_cast<unsigned char>(b >> 24)};
        h.add(bytes, 4);
    }
    return h.hex();
}

// The '#' at the start of these lines is what makes check() skip them.
const char *const digests_header =
    "# The golden outputs every host must give: per class and sampling rate, the SHA-256 of the\n"
    "# output samples as little-endian 32-bit floats, every NaN written as 7fc00000.\n"
    "# Made by golden digest (bash scripts/test-platforms.sh --update-digests); a change of these\n"
    "# lines is a change of output, and its commit says why. See golden/README.md.\n"
    "# class rate digest\n";

// "<class> <rate>" and the digest of each run's output; false if a run is broken.
bool run_digests(const std::vector<class_set> &sets, const std::string &dir, const std::vector<std::string> &runs,
                 std::vector<std::pair<std::string, std::string>> &digests) {
    std::size_t broken = 0;
    for (const auto &run : runs)
        for (const auto &s : sets) {
            std::uint32_t rate = 0;
            const auto r = recording(s, dir, run, broken, &rate);
            // A recording whose inputs changed is not empty, so its digest is listed even though
            // the result will be false. digest() then discards the list, while check() still
            // prints the verdicts.
            if (!r.empty()) digests.push_back({s.name + " " + std::to_string(rate), output_digest(r[0])});
        }
    return broken == 0;
}

int digest(const std::string &dir, const std::string &file, const std::vector<std::string> &runs) {
    std::vector<std::pair<std::string, std::string>> digests;
    // The file is opened further down, after the runs and the duplicate test have passed, so an
    // earlier failure leaves it untouched.
    if (!run_digests(golden_set(), dir, runs, digests)) {
        std::printf("golden: %s left as it was: some runs were incomplete or changed their inputs\n", file.c_str());
        return 1;
    }
    std::string text = digests_header;
    // Two runs at the same rate would yield one key twice, and the reference can hold one digest
    // per class and rate.
    for (std::size_t i = 0; i < digests.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (digests[j].first == digests[i].first) {
                std::printf("golden: two runs at %s: name one run per rate\n", digests[i].first.c_str());
                return 2;
            }
    for (const auto &d : digests) text += d.first + " " + d.second + "\n";
    std::ofstream out(file);
    out << text;
    // Flushing here makes a failed write show up before success is reported.
    if (!out.flush()) {
        std::perror(file.c_str());
        return 2;
    }
    std::printf("golden: %zu digests written to %s\n", digests.size(), file.c_str());
    return 0;
}

int check(const std::string &dir, const std::string &file, const std::vector<std::string> &runs) {
    std::map<std::string, std::string> reference;
    std::ifstream in(file);
    if (!in) {
        std::printf("golden: no digests file %s\n", file.c_str());
        return 2;
    }
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The key itself contains a space, so the line is cut at the last one: "peakWave~ 48000"
        // on the left, the digest on the right.
        const auto last = line.rfind(' ');
        if (last == std::string::npos) {
            std::printf("golden: %s: not a digest line: %s\n", file.c_str(), line.c_str());
            return 2;
        }
        reference[line.substr(0, last)] = line.substr(last + 1);
    }
    const auto sets = golden_set();
    std::size_t matching = 0, failed = 0;
    std::set<std::string> played, rates;  // "<class> <rate>" of every output, and the rates
    for (const auto &run : runs) {
        std::vector<std::pair<std::string, std::string>> digests;
        // One run per call lets the verdicts name it. A broken run adds one failure of its own.
        if (!run_digests(sets, dir, {run}, digests)) ++failed;
        for (const auto &d : digests) {
            played.insert(d.first);
            rates.insert(d.first.substr(d.first.rfind(' ') + 1));
            const auto known = reference.find(d.first);
            const char *verdict = known == reference.end() ? "has no digest in"
                                  : known->second == d.second ? "as in"
                                                              : "DIFFERS from";
            std::printf("golden: %s: %s Hz %s %s\n", run.c_str(), d.first.c_str(), verdict, file.c_str());
            // An output without a reference digest counts as failed, just like one that differs,
            // so a new class or rate needs digest first.
            if (known != reference.end() && known->second == d.second)
                ++matching;
            else
                ++failed;
        }
    }
    // A digest at a rate played but of no output is one of a class since removed.
    for (const auto &known : reference)
        if (rates.count(known.first.substr(known.first.rfind(' ') + 1)) && !played.count(known.first)) {
            // Digests at a rate none of the runs used do not reach this point, so a check of one
            // rate alone can pass.
            std::printf("golden: %s has a digest for %s Hz, which is no class of the set\n", file.c_str(),
                        known.first.c_str());
            ++failed;
        }
    std::printf("golden: %zu outputs as in %s, %zu not\n", matching, file.c_str(), failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !std::strcmp(argv[1], "make")) return make(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc == 5 && !std::strcmp(argv[1], "compare")) return compare(argv[2], argv[3], argv[4]);
    // With fewer than four arguments the start is pulled back to argc, giving an empty list
    // instead of a range that runs backwards.
    const std::vector<std::string> runs(argv + std::min(argc, 4), argv + argc);
    // Five arguments mean that at least one run was named, for digest as for check.
    if (argc >= 5 && !std::strcmp(argv[1], "digest")) return digest(argv[2], argv[3], runs);
    if (argc >= 5 && !std::strcmp(argv[1], "check")) return check(argv[2], argv[3], runs);
    std::fprintf(stderr, "usage: golden make <dir> <run>... | golden compare <dir> <run-a> <run-b>\n"
                         "       golden digest <dir> <file> <run>... | golden check <dir> <file> <run>...\n");
    return 2;
}
