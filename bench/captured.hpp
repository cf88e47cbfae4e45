// The cos and pow calls that one pass of a scenario makes, as the argument capture
// records them and the timing program replays them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Carries recorded math calls between two programs through a binary file of raw in-memory values,
// with no version or type marker. save writes a record count, then each record's fields in a fixed
// order; load reads them back in that same order, so a field added to one must be added to the
// other at the same place. Every vector is preceded by its 64-bit length, and a short read or
// write throws.
struct captured {
    std::string key;  // class and scenario name
    std::uint64_t output_hash = 0;
    std::vector<double> angles;                 // every cos argument, in call order
    std::vector<double> pow_args;               // base, exponent of every pow call, in call order
    std::vector<std::uint32_t> cos_per_block;
    // Counts calls, not doubles: a block with 3 pow calls covers 6 entries of pow_args, and the
    // replay steps its pointer by twice this count.
    std::vector<std::uint32_t> pow_per_block;
};

// The timing program finds records by this exact text, such as "peakWave~ | 440 Hz, power 2", so
// renaming a scenario calls for a new capture.
inline std::string key_of(const std::string &cls, const std::string &name) { return cls + "~ | " + name; }

namespace file {

template <class T>
void put(std::FILE *f, const T *p, std::size_t n) {
    // With n of 0 the call is skipped, since an empty vector's data() may be null.
    if (n && std::fwrite(p, sizeof(T), n, f) != n) throw std::runtime_error("cannot write the capture");
}
template <class T>
void get(std::FILE *f, T *p, std::size_t n) {
    if (n && std::fread(p, sizeof(T), n, f) != n) throw std::runtime_error("truncated capture");
}
template <class T>
void put_vector(std::FILE *f, const std::vector<T> &v) {
    const std::uint64_t n = v.size();
    put(f, &n, 1);
    put(f, v.data(), v.size());
}
template <class T>
std::vector<T> get_vector(std::FILE *f) {
    std::uint64_t n = 0;
    get(f, &n, 1);
    // Sized before the read, because get fills existing elements.
    std::vector<T> v(n);
    get(f, v.data(), v.size());
    return v;
}

}  // namespace file

inline void save(const std::string &path, const std::vector<captured> &all) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot open " + path);
    const std::uint64_t n = all.size();
    file::put(f, &n, 1);
    for (const auto &c : all) {
        // The key goes out as length and characters, without a terminator.
        file::put_vector(f, std::vector<char>(c.key.begin(), c.key.end()));
        file::put(f, &c.output_hash, 1);
        file::put_vector(f, c.angles);
        file::put_vector(f, c.pow_args);
        file::put_vector(f, c.cos_per_block);
        file::put_vector(f, c.pow_per_block);
    }
    std::fclose(f);
}

inline std::vector<captured> load(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path + ": run the argument capture first");
    std::uint64_t n = 0;
    file::get(f, &n, 1);
    std::vector<captured> all(n);
    for (auto &c : all) {
        const auto key = file::get_vector<char>(f);
        c.key.assign(key.begin(), key.end());
        file::get(f, &c.output_hash, 1);
        c.angles = file::get_vector<double>(f);
        c.pow_args = file::get_vector<double>(f);
        c.cos_per_block = file::get_vector<std::uint32_t>(f);
        c.pow_per_block = file::get_vector<std::uint32_t>(f);
    }
    std::fclose(f);
    return all;
}

}  // namespace bench
