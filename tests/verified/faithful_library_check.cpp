// The vector path's acceptance rule against every faithful library, as a program:
//   faithful_library_check SAMPLES THREADS
// Here cos and pow are this program's own: each returns one of the doubles within 1 ulp
// of the true value (true_values.hpp; at most four of them), always the same for the
// same arguments. Run after run, cos returns the i-th of its doubles and pow the j-th
// (the last where there are fewer), for every i and j, and then doubles scattered over
// them by the arguments' bits. Each run compares every class's perform routines as the
// pipeline check does (vector_path_check.hpp): a sample the vector path keeps must be
// the one the library calls give with that library, and a sample it leaves to the
// library gets the same answer, so every sample must match bitwise. So every sample
// kept is the same for every value a faithful library may give each of its calls.
// Exits non-zero on a mismatch, or if the calls missed these two.
#include "true_values.hpp"
#include "vector_path_check.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr int most_values = 4;  // around a power of two: t - ulp, t - ulp/2, t, t + ulp
constexpr int scattered = -1;

// Set before the threads start, read by every thread's calls.
std::atomic<int> cos_choice{0}, pow_choice{0};
std::atomic<long> calls_answered{0};

using wavetrove::bits_of;

std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    return h ^ (h >> 33);
}

// The choice-th double from f.lowest up, the last choice f.highest, or one scattered by
// the arguments.
double answer(const truth::faithful &f, int choice, std::uint64_t arguments) {
    calls_answered.fetch_add(1, std::memory_order_relaxed);
    if (choice == scattered) choice = static_cast<int>(mixed(arguments) % most_values);
    if (choice == most_values - 1) return f.highest;
    double v = f.lowest;
    for (int k = 0; k < choice && v < f.highest; ++k) v = std::nextafter(v, f.highest);
    return v;
}

}  // namespace

extern "C" double cos(double x) noexcept {
    return answer(truth::cos_of(x), cos_choice.load(std::memory_order_relaxed), bits_of(x));
}

extern "C" double pow(double base, double power) noexcept {
    return answer(truth::pow_of(base, power), pow_choice.load(std::memory_order_relaxed),
                  bits_of(base) * 3 + bits_of(power));
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SAMPLES THREADS\n", argv[0]);
        return 2;
    }
    const long samples = std::atol(argv[1]);
    const int threads = std::max(1, std::atoi(argv[2]));
    std::printf("faithful libraries (%s), every class and input family, %ld samples each:\n",
                routines::has_fma()    ? "library calls, vector path, its AVX2 build, with FMA where the class has it"
                : routines::has_avx2() ? "library calls, vector path, its AVX2 build"
                                       : "library calls, vector path (no AVX2 here)",
                samples);
    long mismatches = 0;
    try {
        for (int c = scattered; c < most_values; ++c) {
            for (int p = scattered; p < most_values; ++p) {
                if ((c == scattered) != (p == scattered)) continue;
                cos_choice = c;
                pow_choice = p;
                const check::tally t = check::compare_every_class(samples, threads, false);
                if (c == scattered)
                    std::printf("  scattered:");
                else
                    std::printf("  cos's value %d, pow's %d:", c, p);
                std::printf(" %ld samples, %ld to the library, %ld mismatches\n", t.samples, t.library_lanes,
                            t.mismatches);
                mismatches += t.mismatches;
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "faithful_library_check: %s\n", e.what());
        return 1;
    }
    const long answered = calls_answered.load();
    std::printf("faithful libraries: %ld calls answered with true values\n", answered);
    if (answered == 0) {
        std::printf("  none: the routines called another cos and pow than this program's\n");
        return 1;
    }
    return mismatches ? 1 : 0;
}
