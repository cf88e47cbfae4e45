// check_patch_layout PATCH...: prints what a user would see collide in each patch, and
// fails when there is anything.
// check_patch_layout --iolets PATCH...: prints the connected object boxes with the inlets
// and outlets the checker counts for them, "text<TAB>inlets<TAB>outlets", once each.
#include "patch_layout.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

int main(int argc, char **argv) {
    int status = 0;
    const bool iolets = argc > 1 && std::string(argv[1]) == "--iolets";
    for (int i = iolets ? 2 : 1; i < argc; ++i) {
        std::ifstream file(argv[i]);
        std::stringstream text;
        try {
            if (!file.is_open()) throw std::runtime_error("cannot read it");
            text << file.rdbuf();
            if (iolets) {
                for (const auto &line : layout::counted_iolets(layout::read_patch(text.str())))
                    std::printf("%s\n", line.c_str());
                continue;
            }
            const auto found = layout::findings(layout::read_patch(text.str()));
            for (const auto &f : found) std::printf("%s: %s\n", argv[i], f.c_str());
            if (!found.empty()) status = 1;
            else std::printf("%s: nothing overlaps, every window fits\n", argv[i]);
        } catch (const std::exception &e) {
            std::printf("%s: %s\n", argv[i], e.what());
            status = 1;
        }
    }
    return status;
}
