// The vector path against the library calls, as a program:
//   vector_path_check pipeline SAMPLES THREADS  every class's perform routines, from
//       the library calls alone to the AVX2 build, over SAMPLES samples per class and
//       per input family (typical, preset-like, nasty, special values, the settings of
//       the chunk's shortcuts), half the blocks with the host flushing subnormals: every
//       sample bitwise that of every lane by the library's calls
// Prints what it checked and exits non-zero on any mismatch.
#include "vector_path_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "pipeline") {
        std::printf("pipeline: %s\n", routines::has_fma() ? "library calls, vector path, its AVX2 build, with FMA where the class has it" : routines::has_avx2() ? "library calls, vector path, its AVX2 build"
                                                           : "library calls, vector path (no AVX2 on this processor)");
        try {
            return check::compare_every_class(std::atol(argv[2]), std::max(1, std::atoi(argv[3])), true).mismatches ? 1
                                                                                                              : 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vector_path_check: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: %s pipeline SAMPLES THREADS\n", argv[0]);
    return 2;
}
