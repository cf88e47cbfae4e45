/*
 * Pairs each entry of the class table with the maker registered under its name and collects the
 * sets they build.
 */
#include "input_set.hpp"

#include "set_building.hpp"
#include "wavetrove_classes.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace golden {

std::vector<class_set> golden_set() {
    // Keys are std::string, so find compares the name's text, not its pointer; an entry whose name
    // the table lacks is silently unused.
    const std::map<std::string, class_set (*)(const wavetrove_classes::class_info &)> makers = {
        {"strayWave~", make_stray}, {"morphWave~", make_morph}, {"peakWave~", make_peak}};
    std::vector<class_set> sets;
    for (const auto &c : wavetrove_classes::all) {
        const auto maker = makers.find(c.name);
        if (maker == makers.end()) {
            std::fprintf(stderr, "golden: no input set for %s\n", c.name);
            std::exit(2);
        }
        sets.push_back(maker->second(c));
    }
    return sets;
}

}  // namespace golden
