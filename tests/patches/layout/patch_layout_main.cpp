// check_patch_layout PATCH...: prints what a user would see collide in each patch, and
// fails when there is anything.
#include "patch_layout.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

int main(int argc, char **argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i]);
        std::stringstream text;
        try {
            if (!file.is_open()) throw std::runtime_error("cannot read it");
            text << file.rdbuf();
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
