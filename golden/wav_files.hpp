// The set's WAV files: written or the tool stops; read as empty on any failure.
#pragma once

#include "wav.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace golden {

inline void write_wav(const std::string &path, const std::vector<std::vector<float>> &channels) {
    if (!wav::write(path, channels, 48000)) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

// The channels of a WAV written by write_wav or by golden_tap~, and its rate; empty on any failure.
inline std::vector<std::vector<float>> read_wav(const std::string &path, std::uint32_t *rate = nullptr) {
    std::vector<std::vector<float>> channels;
    std::string error;
    if (!wav::read(path, channels, error, rate)) return {};
    return channels;
}

}  // namespace golden
