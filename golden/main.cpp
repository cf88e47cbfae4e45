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
#include "commands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc >= 3 && !std::strcmp(argv[1], "make")) return golden::make(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc == 5 && !std::strcmp(argv[1], "compare")) return golden::compare(argv[2], argv[3], argv[4]);
    const std::vector<std::string> runs(argv + std::min(argc, 4), argv + argc);
    if (argc >= 5 && !std::strcmp(argv[1], "digest")) return golden::digest(argv[2], argv[3], runs);
    if (argc >= 5 && !std::strcmp(argv[1], "check")) return golden::check(argv[2], argv[3], runs);
    std::fprintf(stderr, "usage: golden make <dir> <run>... | golden compare <dir> <run-a> <run-b>\n"
                         "       golden digest <dir> <file> <run>... | golden check <dir> <file> <run>...\n");
    return 2;
}
