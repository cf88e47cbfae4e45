// golden make: the input files, and each run's patch that plays them.
#include "commands.hpp"
#include "input_set.hpp"
#include "patch.hpp"
#include "probe.hpp"
#include "wav_files.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace golden {

// Writes the shared inputs once, then one patch per run into folders that must already exist,
// since fopen creates none. With no runs only the inputs are written. The first patch that cannot
// be opened ends it with 2, and the files written before it stay.
int make(const std::string &dir, const std::vector<std::string> &runs) {
    const auto sets = golden_set();
    std::size_t total = 0;
    for (const auto &s : sets) {
        write_wav(dir + "/" + s.name + ".in.wav", s.in);
        total += s.frames();
        std::printf("golden: %s: %zu samples, %zu segments, %zu phase messages\n", s.name.c_str(), s.frames(),
                    s.segments.size(), s.phases.size());
    }
    std::vector<std::vector<float>> probe(1);
    for (std::size_t i = 0; i < probe_frames; ++i) probe[0].push_back(probe_values[i % probe_values.size()]);
    write_wav(dir + "/probe.in.wav", probe);
    std::string text = golden_patch(sets);
    for (const auto &run : runs) {
        // Each run edits a fresh copy, or the second run would get "../" twice. The search resumes
        // 11 characters on, the length of "-resize ../", since it would otherwise match its own
        // replacement for ever.
        std::string patch_text = text;
        // Each run reads the shared inputs from the folder above its own.
        for (std::size_t at = 0; (at = patch_text.find("-resize ", at)) != std::string::npos; at += 11)
            patch_text.replace(at, 8, "-resize ../");
        std::FILE *f = std::fopen((dir + "/" + run + "/golden.pd").c_str(), "w");
        if (!f) {
            std::perror((dir + "/" + run + "/golden.pd").c_str());
            return 2;
        }
        std::fputs(patch_text.c_str(), f);
        std::fclose(f);
    }
    std::printf("golden: %zu samples in all\n", total);
    return 0;
}

}  // namespace golden
