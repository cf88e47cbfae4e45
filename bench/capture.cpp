// Records, for every scenario, the arguments of each cos and pow call that one pass
// of the library calls alone makes (the perform routine as it was before the vector
// path, compiled here), with the pass's output, for the timing program's floor.
#include "captured.hpp"
#include "class_routines.hpp"
#include "driver.hpp"
#include "wavetrove_classes.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace recorder {
extern bool open;
extern std::vector<double> angles;
extern std::vector<double> pow_args;
}  // namespace recorder

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s capture-file\n", argv[0]);
        return 2;
    }
    try {
        for (const auto &c : wavetrove_classes::all) {
            bool covered = false;
            for (const auto &s : bench::scenarios()) covered = covered || s.cls == c.module;
            if (!covered) throw std::runtime_error(std::string("no scenario for ") + c.name);
        }
        std::vector<bench::captured> all;
        for (const auto &s : bench::scenarios()) {
            bench::driven_object o(s, routines::of(s.cls).library);
            bench::captured c;
            c.key = bench::key_of(s.cls, s.name);
            recorder::angles.clear();
            recorder::pow_args.clear();
            o.restart();
            for (int b = 0; b < bench::blocks; ++b) {
                const std::size_t cos_before = recorder::angles.size();
                const std::size_t pow_before = recorder::pow_args.size() / 2;
                recorder::open = true;
                o.run_block(b);
                recorder::open = false;
                c.cos_per_block.push_back(static_cast<std::uint32_t>(recorder::angles.size() - cos_before));
                c.pow_per_block.push_back(static_cast<std::uint32_t>(recorder::pow_args.size() / 2 - pow_before));
            }
            // One cos a sample, but none with xfade 1, where the cosine is weighed by +0.
            const std::size_t cos_calls = s.kind == bench::role::shortcut ? 0 : static_cast<std::size_t>(bench::samples);
            if (recorder::angles.size() != cos_calls)
                throw std::runtime_error(c.key + ": the cos calls did not reach the recorder");
            c.angles = recorder::angles;
            c.pow_args = recorder::pow_args;
            c.output_hash = bench::output_hash(o.output());
            all.push_back(std::move(c));
        }
        bench::save(argv[1], all);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "capture: %s\n", e.what());
        return 1;
    }
    return 0;
}
