// What the vector path's checks share: the comparison of a class's perform routines
// (every lane by the library's calls, the library calls only, the vector path, its AVX2
// build) over generated input blocks.
#pragma once

#include "class_routines.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace check {

enum class role { frequency, phase_mod, power, xfade, breakpoint };
enum class family { typical, preset, nasty, specials, shortcuts };
constexpr family families[] = {family::typical, family::preset, family::nasty, family::specials,
                               family::shortcuts};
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

// Blocks of random length through every routine of a class from equal records, and
// the same phase messages between blocks; every output sample and the records after
// each block must be bitwise those of every lane by the library's calls (every_call).
void compare(const routines::class_routines &c, const std::vector<role> &roles, family f, long samples,
             std::uint32_t seed, tally &t);

// compare() for every class and input family, SAMPLES samples each over THREADS
// threads: their sum. Prints a line for each, or for each with a mismatch only. Throws
// std::invalid_argument for a class with an inlet it has no way to draw.
tally compare_every_class(long samples, int threads, bool line_each);

}  // namespace check
