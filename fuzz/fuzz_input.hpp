// The byte format a fuzz input is read in, shared by the fuzzer and the seed writer.
//
//   header:  flags (1 byte: bit 0 = in-range mode), construction sample rate (float)
//   then operations until the bytes run out, each an opcode byte (taken modulo 4):
//     rebuild  sample rate (float), block length (u16, modulo max_block + 1)
//     phase    the phase message in cycles (float)
//     block    outlet-share (1 byte), split point (u16), then per inlet a fill:
//                mode byte (modulo 6) and its data, see fill_mode
//     repeat   count (1 byte): runs the last block's inputs again, 1 to 32 times
// Missing bytes read as zero. Floats and u16 are little-endian bit patterns.
//
// In in-range mode every value is brought into the documented range of its inlet (a
// value already inside stays as it is), so that the output range can be checked.
#pragma once

#include "frame/bits.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fuzzinput {

constexpr int max_block = 4096;
constexpr std::size_t max_samples_per_input = 1 << 17;
constexpr int max_blocks_per_input = 512;

enum opcode : std::uint8_t { op_rebuild, op_phase, op_block, op_repeat, op_count };

enum fill_mode : std::uint8_t {
    fill_constant,     // one float for the whole block
    fill_edge,         // one index into edge_values for the whole block
    fill_raw,          // n floats
    fill_edge_each,    // n indices into edge_values
    fill_ramp,         // start and step floats: start + i * step
    fill_pattern,      // a length byte (1 to 16) and that many floats, repeated
    fill_count
};

using wavetrove::bits_of;
using wavetrove::float_of;

// Values where the arithmetic changes behaviour: signed zeros, NaNs, infinities,
// subnormals, the ends of the float range, whole cycles and the limits of the
// integer conversions and of the wrap.
inline const std::vector<float> &edge_values() {
    static const std::vector<float> values = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.25f, 0.75f, 2.0f, -2.0f, 1.5f, -0.25f,
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        float_of(0x7f800001u),  // signalling NaN
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        FLT_MIN, -FLT_MIN, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        float_of(0x007fffffu), FLT_MAX, -FLT_MAX,
        8192.0f, -8192.0f, 16384.0f, std::nextafter(16384.0f, 1e30f), std::nextafter(8192.0f, 1e30f),
        std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), std::nextafter(0.5f, 0.0f),
        16777216.0f, -16777216.0f, 16777218.0f, -16777218.0f, -16777215.0f,
        2147483648.0f, -2147483648.0f, 2147483520.0f, -2147483520.0f,
        137438953472.0f, 137438986240.0f, 274877906944.0f, -137438986240.0f, -274877906944.0f,
        44100.0f, 48000.0f, 22050.0f, 88200.0f, 1e-7f, 1e-30f, 1e30f, 3e38f, 1000.0f, 440.0f, 3.0f, -3.0f,
        0x1p-13f, 0x1p-25f, -0x1p-25f, 6.2831855f, 1e6f, -1e6f, 0.001f,
    };
    return values;
}

class reader {
public:
    reader(const std::uint8_t *data, std::size_t size) : p_(data), left_(size) {}
    bool empty() const { return left_ == 0; }
    std::uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    std::uint16_t u16() {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    float f32() { return float_of(u32()); }

private:
    const std::uint8_t *p_;
    std::size_t left_;
};

struct range {
    float lo, hi;
};

// A value of any bits brought into [lo, hi]; a value inside stays exactly as it is.
inline float bring_into(float v, range r) {
    if (v >= r.lo && v <= r.hi) return v;
    const double fraction = static_cast<double>(bits_of(v) & 0xffffffu) / 16777216.0;
    const double mapped = static_cast<double>(r.lo) + (static_cast<double>(r.hi) - static_cast<double>(r.lo)) * fraction;
    const float f = static_cast<float>(mapped);
    return f < r.lo ? r.lo : (f > r.hi ? r.hi : f);
}

// The encoder the seed writer uses.
class writer {
public:
    void byte(std::uint8_t b) { bytes.push_back(b); }
    void u16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v & 0xff));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void f32(float f) {
        const std::uint32_t b = bits_of(f);
        u16(static_cast<std::uint16_t>(b & 0xffff));
        u16(static_cast<std::uint16_t>(b >> 16));
    }
    void header(bool in_range, float construction_rate) {
        byte(in_range ? 1 : 0);
        f32(construction_rate);
    }
    void rebuild(float rate, std::uint16_t n) {
        byte(op_rebuild);
        f32(rate);
        u16(n);
    }
    void phase(float cycles) {
        byte(op_phase);
        f32(cycles);
    }
    // A block: the caller then writes one fill per inlet.
    void block(std::uint8_t share, std::uint16_t split) {
        byte(op_block);
        byte(share);
        u16(split);
    }
    void constant(float v) {
        byte(fill_constant);
        f32(v);
    }
    void edge(std::uint8_t index) {
        byte(fill_edge);
        byte(index);
    }
    void ramp(float start, float step) {
        byte(fill_ramp);
        f32(start);
        f32(step);
    }
    // Up to 16 values, repeated over the block.
    void pattern(const std::vector<float> &values) {
        byte(fill_pattern);
        byte(static_cast<std::uint8_t>(values.size() - 1));
        for (float v : values) f32(v);
    }
    void repeat(std::uint8_t count) {
        byte(op_repeat);
        byte(count);
    }
    std::vector<std::uint8_t> bytes;
};

// Index of a value in edge_values, for seeds.
inline std::uint8_t edge_index(float v) {
    const auto &values = edge_values();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (bits_of(values[i]) == bits_of(v)) return static_cast<std::uint8_t>(i);
    return 0;
}

}  // namespace fuzzinput
