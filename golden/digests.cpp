// golden digest and golden check: the runs' outputs against the committed reference.
#include "commands.hpp"
#include "input_set.hpp"
#include "recording.hpp"
#include "sha256.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace golden {
namespace {

// A class's output in a canonical form, hashed: every sample as a little-endian 32-bit
// float, every NaN as the quiet NaN 7fc00000 (hosts differ in NaN payloads, and the
// comparison takes any NaN for any other).
std::string output_digest(const std::vector<float> &output) {
    sha256::hasher h;
    for (float v : output) {
        const std::uint32_t b = std::isnan(v) ? 0x7fc00000u : bits_of(v);
        // Shifting the value, rather than copying its memory, gives the same byte order on any
        // host: 1.0f is 3f800000 and is hashed as 00 00 80 3f.
        const unsigned char bytes[4] = {static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8),
                                        static_cast<unsigned char>(b >> 16), static_cast<unsigned char>(b >> 24)};
        h.add(bytes, 4);
    }
    return h.hex();
}

// These lines start with '#', so check() skips them and their wording can change without touching
// a comparison. digest() writes them anew each time.
const char *const digests_header =
    "# The golden outputs every host must give: per class and sampling rate, the SHA-256 of the\n"
    "# output samples as little-endian 32-bit floats, every NaN written as 7fc00000.\n"
    "# Made by golden digest (bash scripts/test-platforms.sh --update-digests); a change of these\n"
    "# lines is a change of output, and its commit says why. See golden/README.md.\n"
    "# class rate digest\n";

// "<class> <rate>" and the digest of each run's output; false if a run is broken.
bool run_digests(const std::vector<class_set> &sets, const std::string &dir, const std::vector<std::string> &runs,
                 std::vector<std::pair<std::string, std::string>> &digests) {
    // Counts over the whole call; a broken recording does not stop the loop, so the remaining runs
    // still print their messages.
    std::size_t broken = 0;
    for (const auto &run : runs)
        for (const auto &s : sets) {
            std::uint32_t rate = 0;
            const auto r = recording(s, dir, run, broken, &rate);
            // Channel 0 alone is hashed, the output. The key pairs the name with the rate
            // recording() reported, for example "peakWave~ 48000", which is what check() looks up.
            if (!r.empty()) digests.push_back({s.name + " " + std::to_string(rate), output_digest(r[0])});
        }
    return broken == 0;
}

}  // namespace

int digest(const std::string &dir, const std::string &file, const std::vector<std::string> &runs) {
    std::vector<std::pair<std::string, std::string>> digests;
    // Nothing is opened for writing before the runs have passed, so a failure here or in the
    // duplicate test below leaves the old reference in place.
    if (!run_digests(golden_set(), dir, runs, digests)) {
        std::printf("golden: %s left as it was: some runs were incomplete or changed their inputs\n", file.c_str());
        return 1;
    }
    std::string text = digests_header;
    // Compares each key with those before it. Two runs at one rate would give the same key twice,
    // and check() can hold one digest per key.
    for (std::size_t i = 0; i < digests.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (digests[j].first == digests[i].first) {
                std::printf("golden: two runs at %s: name one run per rate\n", digests[i].first.c_str());
                return 2;
            }
    for (const auto &d : digests) text += d.first + " " + d.second + "\n";
    std::ofstream out(file);
    out << text;
    // Output may sit in the stream's buffer until now, so the flush is what brings a full disk or
    // similar failure to light.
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
        // Splitting at the last space keeps the space inside the key: the name and rate go to the
        // left, the digest to the right.
        const auto last = line.rfind(' ');
        if (last == std::string::npos) {
            std::printf("golden: %s: not a digest line: %s\n", file.c_str(), line.c_str());
            return 2;
        }
        // If a key occurs twice in the file, the later line replaces the earlier one.
        reference[line.substr(0, last)] = line.substr(last + 1);
    }
    const auto sets = golden_set();
    std::size_t matching = 0, failed = 0;
    std::set<std::string> played, rates;  // "<class> <rate>" of every output, and the rates
    for (const auto &run : runs) {
        std::vector<std::pair<std::string, std::string>> digests;
        // Runs are passed one at a time so that the verdicts can name them. A broken run counts as
        // one failure, on top of any from digests it still delivered.
        if (!run_digests(sets, dir, {run}, digests)) ++failed;
        for (const auto &d : digests) {
            played.insert(d.first);
            rates.insert(d.first.substr(d.first.rfind(' ') + 1));
            const auto known = reference.find(d.first);
            const char *verdict = known == reference.end() ? "has no digest in"
                                  : known->second == d.second ? "as in"
                                                              : "DIFFERS from";
            std::printf("golden: %s: %s Hz %s %s\n", run.c_str(), d.first.c_str(), verdict, file.c_str());
            if (known != reference.end() && known->second == d.second)
                ++matching;
            else
                ++failed;
        }
    }
    // A digest at a rate played but of no output is one of a class since removed.
    for (const auto &known : reference)
        if (rates.count(known.first.substr(known.first.rfind(' ') + 1)) && !played.count(known.first)) {
            // Reference lines at rates that were not played are passed over, so checking a single
            // rate does not fail on the others.
            std::printf("golden: %s has a digest for %s Hz, which is no class of the set\n", file.c_str(),
                        known.first.c_str());
            ++failed;
        }
    std::printf("golden: %zu outputs as in %s, %zu not\n", matching, file.c_str(), failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace golden
