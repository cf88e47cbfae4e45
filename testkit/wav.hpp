// 32-bit float WAV files, little-endian, every bit kept: written with the plain 44-byte
// header; read from any chunk layout, the extensible format header included (Pd's
// soundfiler writes either). Uses no exceptions: the golden tap, a Pd module, writes
// with it too.
#pragma once

#include "frame/bits.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wav {

// `frames` frames of `count` channels, each an array of samples; false if the file cannot
// be written. Calls nothing of the C++ library, so that a module that writes with it loads
// with an older one than it was built with.
inline bool write(const char *path, const float *const *channels, std::uint32_t count, std::size_t frames,
                  std::uint32_t rate) {
    if (count == 0) return false;
    std::FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    auto put = [f](std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) std::fputc(static_cast<int>((v >> (8 * k)) & 0xff), f);
    };
    const auto bytes = static_cast<std::uint32_t>(frames) * count * 4;
    std::fputs("RIFF", f);
    put(36 + bytes, 4);
    std::fputs("WAVEfmt ", f);
    put(16, 4);
    put(3, 2);  // IEEE float
    put(count, 2);
    put(rate, 4);
    put(rate * count * 4, 4);
    put(count * 4, 2);
    put(32, 2);
    std::fputs("data", f);
    put(bytes, 4);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::uint32_t k = 0; k < count; ++k) put(wavetrove::bits_of(channels[k][i]), 4);
    const bool written = !std::ferror(f);
    return std::fclose(f) == 0 && written;
}

inline bool write(const std::string &path, const std::vector<std::vector<float>> &channels, std::uint32_t rate) {
    std::vector<const float *> starts;
    for (const auto &c : channels) starts.push_back(c.data());
    return !channels.empty() && write(path.c_str(), starts.data(), static_cast<std::uint32_t>(channels.size()),
                                      channels[0].size(), rate);
}

inline bool write(const std::string &path, const std::vector<float> &samples, std::uint32_t rate) {
    return write(path, std::vector<std::vector<float>>{samples}, rate);
}

// The channels of a 32-bit float WAV file, and its sampling rate where `rate` is given;
// false, with the reason in `error`, if it is none or is cut short.
inline bool read(const std::string &path, std::vector<std::vector<float>> &channels, std::string &error,
                 std::uint32_t *rate = nullptr) {
    channels.clear();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "no wav file " + path;
        return false;
    }
    std::vector<unsigned char> d;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) d.insert(d.end(), buffer, buffer + n);
    std::fclose(f);
    auto get = [&d](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k) v = (v << 8) | d[at + static_cast<std::size_t>(k)];
        return v;
    };
    auto is = [&d](std::size_t at, const char *id) {
        return at + 4 <= d.size() && std::string(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at) + 4) == id;
    };
    if (!is(0, "RIFF") || !is(8, "WAVE")) {
        error = "not a wav file " + path;
        return false;
    }
    std::uint32_t count = 0;
    bool is_float = false;
    for (std::size_t at = 12; at + 8 <= d.size();) {
        const std::uint32_t size = get(at + 4, 4);
        if (at + 8 + size > d.size()) break;
        if (is(at, "fmt ") && size >= 16) {
            const std::uint32_t format = get(at + 8, 2);
            count = get(at + 10, 2);
            if (rate) *rate = get(at + 12, 4);
            // 0xfffe: the extensible header, whose sub-format says float
            is_float = get(at + 22, 2) == 32 && (format == 3 || (format == 0xfffe && size >= 26 && get(at + 32, 2) == 3));
        } else if (is(at, "data")) {
            if (!is_float || count == 0) {
                error = "not a 32-bit float wav file " + path;
                return false;
            }
            const std::size_t frames = size / (4 * count);
            channels.assign(count, std::vector<float>(frames));
            for (std::size_t i = 0; i < frames; ++i)
                for (std::uint32_t k = 0; k < count; ++k)
                    channels[k][i] = wavetrove::float_of(get(at + 8 + (i * count + k) * 4, 4));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = "no complete data chunk in " + path;
    return false;
}

}  // namespace wav
