// The input signals a segment is made of, from a seeded generator of their own.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace golden {

// A SplitMix64 generator: its whole state is s, so equal seeds give equal sequences. The random
// patterns below keep a reference to it, so it must outlive them.
struct rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // n must not be 0, so pick() needs a list that is not empty.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // Rounding to float can yield b itself.
    float uniform(float a, float b) { return static_cast<float>(a + (b - a) * unit()); }
    template <class T>
    const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }
};

// One input signal over a segment: sample i of n.
using pattern = std::function<float(std::size_t i, std::size_t n)>;

inline pattern K(float v) {
    return [v](std::size_t, std::size_t) { return v; };
}
// Dividing by n - 1 puts the last sample on b: from 0 to 4 over five samples gives 0, 1, 2, 3, 4.
// n must be at least 2.
inline pattern ramp(float a, float b) {
    return [a, b](std::size_t i, std::size_t n) {
        return static_cast<float>(a + (static_cast<double>(b) - a) * static_cast<double>(i) / static_cast<double>(n - 1));
    };
}
inline pattern grid(float start, float step) {  // exact when step is a power of two
    return [start, step](std::size_t i, std::size_t) { return start + static_cast<float>(i) * step; };
}
inline pattern sine(float centre, float depth, double period) {
    return [centre, depth, period](std::size_t i, std::size_t) {
        return static_cast<float>(centre + depth * std::sin(6.283185307179586 * static_cast<double>(i) / period));
    };
}
// Each call draws again, so values depend on the order of calls, not on i.
inline pattern each(rng &r, std::vector<float> pool) {
    return [&r, pool](std::size_t, std::size_t) { return r.pick(pool); };
}
inline pattern hold(rng &r, std::vector<float> pool, std::size_t every) {
    // Copies of the pattern share this held value. Samples must be asked for in order from 0; with
    // every = 3, new values come at 0, 3 and 6.
    auto v = std::make_shared<float>(0.0f);
    return [&r, pool, every, v](std::size_t i, std::size_t) {
        if (i % every == 0) *v = r.pick(pool);
        return *v;
    };
}
inline pattern uniform(rng &r, float a, float b) {
    return [&r, a, b](std::size_t, std::size_t) { return r.uniform(a, b); };
}
// An empty table would make size() - 1 wrap around, so at least one value is needed.
inline pattern table(std::vector<float> values) {  // the values in turn, the last one held
    return [values](std::size_t i, std::size_t) { return values[i < values.size() ? i : values.size() - 1]; };
}

}  // namespace golden
