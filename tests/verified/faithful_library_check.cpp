// The vector path's acceptance rule against every faithful library, as a program:
//   faithful_library_check SAMPLES THREADS
// Here cos and pow are this program's own: each returns one of the doubles within 1 ulp
// of the true value (true_values.hpp), always the same for the same arguments, chosen
// in turn the lowest, the highest, the lowest cos with the highest pow and the other
// way round, and scattered over them by the arguments' bits. With each choice every
// class's perform routines run as in the pipeline check (vector_path_check.hpp): a
// sample the vector path keeps must be the one the library calls give with that
// library, and a sample it leaves to the library gets the same answer, so every sample
// must match bitwise. Exits non-zero on a mismatch, or if the calls missed these two.
#include "true_values.hpp"
#include "vector_path_check.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

enum class choice { lowest, highest, lowest_cos_highest_pow, highest_cos_lowest_pow, scattered };

// Set before the threads start, read by every thread's calls.
std::atomic<choice> chosen{choice::lowest};
std::atomic<long> calls_answered{0};

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double double_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    return h ^ (h >> 33);
}

double answer(const truth::faithful &f, bool high, std::uint64_t arguments) {
    calls_answered.fetch_add(1, std::memory_order_relaxed);
    if (chosen.load(std::memory_order_relaxed) != choice::scattered) return high ? f.highest : f.lowest;
    const std::uint64_t a = bits_of(f.lowest), b = bits_of(f.highest), h = mixed(arguments);
    // Between two doubles of one sign their bit patterns count the doubles in between.
    if (((a ^ b) >> 63) == 0 && f.lowest == f.lowest) {
        const std::uint64_t first = a < b ? a : b, last = a < b ? b : a;
        return double_of(first + h % (last - first + 1));
    }
    return h & 1 ? f.highest : f.lowest;
}

bool cos_high() {
    const choice c = chosen.load(std::memory_order_relaxed);
    return c == choice::highest || c == choice::highest_cos_lowest_pow;
}

bool pow_high() {
    const choice c = chosen.load(std::memory_order_relaxed);
    return c == choice::highest || c == choice::lowest_cos_highest_pow;
}

}  // namespace

extern "C" double cos(double x) noexcept { return answer(truth::cos_of(x), cos_high(), bits_of(x)); }

extern "C" double pow(double base, double power) noexcept {
    return answer(truth::pow_of(base, power), pow_high(), bits_of(base) * 3 + bits_of(power));
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SAMPLES THREADS\n", argv[0]);
        return 2;
    }
    const long samples = std::atol(argv[1]);
    const int threads = std::max(1, std::atoi(argv[2]));
    const struct {
        choice c;
        const char *name;
    } choices[] = {{choice::lowest, "lowest"},
                   {choice::highest, "highest"},
                   {choice::lowest_cos_highest_pow, "cos low, pow high"},
                   {choice::highest_cos_lowest_pow, "cos high, pow low"},
                   {choice::scattered, "scattered"}};
    std::printf("faithful libraries: %s\n", routines::has_avx2() ? "library calls, vector path, its AVX2 build"
                                                                 : "library calls, vector path (no AVX2 here)");
    bool same = true;
    try {
        for (const auto &c : choices) {
            chosen = c.c;
            char label[32];
            std::snprintf(label, sizeof label, "%-18s ", c.name);
            same = check::compare_every_class(samples, threads, label) && same;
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
    return same ? 0 : 1;
}
