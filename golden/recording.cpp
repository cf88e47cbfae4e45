/*
 * Reads back what a run recorded for a class and tests it before its output is compared. The file
 * must have the expected shape, and its input channels must match the regenerated set bit for bit.
 * Failures are printed and counted for the caller.
 */
#include "recording.hpp"

#include "wav_files.hpp"

#include <cinttypes>
#include <cstdio>

namespace golden {

std::string describe(float v) {
    char text[80];
    // Nine significant digits tell any two different finite floats apart, and the bits also
    // separate NaNs: 1.0f reads "1 [3f800000]".
    std::snprintf(text, sizeof text, "%.9g [%08" PRIx32 "]", static_cast<double>(v), bits_of(v));
    return text;
}

std::vector<std::vector<float>> recording(const class_set &s, const std::string &dir, const std::string &run,
                                          std::size_t &broken, std::uint32_t *rate) {
    auto channels = read_wav(dir + "/" + run + "/" + s.name + ".wav", rate);
    // The channel count is tested first, so channels[0] is not touched when nothing was read.
    if (channels.size() != 1 + s.inlets.size() || channels[0].size() != s.frames()) {
        std::printf("golden: %s: %s wrote no complete output (%zu channels of %zu frames)\n", s.name.c_str(),
                    run.c_str(), channels.size(), channels.empty() ? 0 : channels[0].size());
        ++broken;
        return {};
    }
    // Each host must have played every input sample into the object unchanged.
    std::size_t changed = 0;
    for (std::size_t k = 0; k < s.inlets.size(); ++k)
        for (std::size_t i = 0; i < s.frames(); ++i)
            if (bits_of(channels[k + 1][i]) != bits_of(s.in[k][i])) {
                // Only the first ten changes are printed, but all are counted.
                if (changed++ < 10)
                    std::printf("golden: %s: %s played %s[%zu] as %s instead of %s\n", s.name.c_str(), run.c_str(),
                                s.inlets[k].c_str(), i, describe(channels[k + 1][i]).c_str(),
                                describe(s.in[k][i]).c_str());
            }
    if (changed) {
        std::printf("golden: %s: %s changed %zu input samples on the way in\n", s.name.c_str(), run.c_str(), changed);
        ++broken;
    }
    return channels;
}

}  // namespace golden
