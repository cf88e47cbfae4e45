// What the vector path's checks share: the comparison of a class's perform routines
// (library calls only, the vector path, its AVX2 build) over generated input blocks.
#pragma once

#include "oscframe.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace check {

// The vector path with a count of the lanes it leaves to the library, per thread.
struct counted_vectors {
    static inline thread_local long library_lanes = 0;
    template <class Shape>
    static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        const int calls = wavetrove::verified_vectors::outputs<Shape>(l, count, out);
        library_lanes += calls;
        return calls;
    }
};

bool has_avx2();

enum class role { frequency, phase_mod, power, xfade, breakpoint };
enum class family { typical, preset, nasty, specials };
constexpr family families[] = {family::typical, family::preset, family::nasty, family::specials};
const char *family_name(family f);

struct tally {
    long samples = 0, library_lanes = 0, mismatches = 0;
    std::string first_mismatch;
};

// Inputs for one block of a class with these inlets.
class inputs {
public:
    inputs(family f, std::uint32_t seed) : family_(f), rng_(seed) {}
    void block(const std::vector<role> &roles, int n, std::vector<std::vector<t_sample>> &in);
    float phase_message();  // cycles, or NaN for none
    bool flush_to_zero() { return unit_(rng_) < 0.5f; }

private:
    float draw(role r, bool per_block);
    float special();
    family family_;
    std::mt19937 rng_;
    std::uniform_real_distribution<float> unit_{0.0f, 1.0f};
    std::vector<float> held_;
};

void set_host_flush_to_zero(bool on);

using routine = t_int *(*)(t_int *);

// Blocks of random length through every routine from equal records, and the
// records between blocks; every output sample and the records after each block must be
// bitwise those of the first routine.
template <class Record>
void compare(const char *name, Record start, const std::vector<role> &roles, const std::vector<routine> &routines,
             family f, long samples, std::uint32_t seed, tally &t) {
    inputs gen(f, seed);
    std::vector<Record> rec(routines.size(), start);
    std::vector<std::vector<t_sample>> in(roles.size()), out(routines.size());
    std::uniform_int_distribution<int> length(1, 300);
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    const long before = counted_vectors::library_lanes;
    long done = 0;
    while (done < samples) {
        const int n = rng() % 4 == 0 ? length(rng) : 64;
        gen.block(roles, n, in);
        const float cycles = gen.phase_message();
        const bool ftz = gen.flush_to_zero();
        for (std::size_t v = 0; v < routines.size(); ++v) {
            if (cycles == cycles) rec[v].x_phase = cycles * 8192.0f;
            out[v].assign(static_cast<std::size_t>(n), 0.0f);
            std::vector<t_int> w{0, reinterpret_cast<t_int>(&rec[v])};
            for (auto &inlet : in) w.push_back(reinterpret_cast<t_int>(inlet.data()));
            w.push_back(reinterpret_cast<t_int>(out[v].data()));
            w.push_back(n);
            set_host_flush_to_zero(ftz);
            routines[v](w.data());
            set_host_flush_to_zero(false);
        }
        for (std::size_t v = 1; v < routines.size(); ++v) {
            for (int i = 0; i < n; ++i) {
                if (std::memcmp(&out[0][i], &out[v][i], sizeof(t_sample)) == 0) continue;
                if (t.mismatches++ == 0) {
                    char text[200];
                    std::snprintf(text, sizeof text, "%s %s, routine %zu, sample %d of a block of %d: %a instead of %a",
                                  name, family_name(f), v, i, n, static_cast<double>(out[v][i]),
                                  static_cast<double>(out[0][i]));
                    t.first_mismatch = text;
                }
            }
            if (std::memcmp(&rec[0], &rec[v], sizeof(Record)) != 0 && t.mismatches++ == 0)
                t.first_mismatch = std::string(name) + ": the records differ after a block";
        }
        done += n;
    }
    t.samples += done;
    t.library_lanes += counted_vectors::library_lanes - before;
}

struct class_check {
    const char *name;
    std::vector<role> roles;  // of the signal inlets, in order
    void (*run)(const class_check &, family, long samples, std::uint32_t seed, tally &);
};

// The library calls alone first; then the routine each module exports, its AVX2 build
// where the processor has AVX2, and the vector path counting its library lanes.
template <class Shape>
void run_class(const class_check &c, family f, long samples, std::uint32_t seed, tally &t) {
    typename Shape::record x{};
    x.x_twopi = 6.2831855f;
    x.x_sr = 48000.0f;
    x.x_sifactor = 8192.0f / 48000.0f;
    Shape::init(x);
    std::vector<routine> routines{wavetrove::perform<Shape, wavetrove::library_calls>, wavetrove::perform<Shape>,
                                  wavetrove::perform<Shape, counted_vectors>};
    if (has_avx2()) routines.push_back(wavetrove::perform_avx2<Shape>);
    compare(c.name, x, c.roles, routines, f, samples, seed, t);
}

extern const class_check peakWave_check, morphWave_check, strayWave_check;

}  // namespace check
