// strayWave~: once per cycle a new random level; over the following cycle a glide from
// the previous level to the new one, a straight line crossfaded with a half-cosine and
// bent by a signal-rate power. Per sample, with u the position in the cycle (phase /
// 8192), m the xfade, L and H the lower and higher of the two bipolar levels:
//   rising (new level above the old):  tri = u,     cos_phase = u * 0.5 + 0.5
//   falling:                           tri = 1 - u, cos_phase = u * 0.5
//   base = tri * m + (cos(cos_phase * 2pi) * 0.5 + 0.5) * (1 - m)   (the mix in double)
//   out  = (pow(base, power) * 2 - 1) * (H - L) / 2 + (H + L) / 2    (double, rounded once)
// The generator and the levels run sample by sample (a wrap moves the levels on); the
// glide is computed in both directions and the sample's own selected. The record as
// the host lays it out, and the shape the frame runs; the tests include both.
#pragma once

#include <m_pd.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/instance.hpp"
#include "frame/line_cosine.hpp"
#include "frame/phase.hpp"
#include "frame/shape.hpp"
#include "frame/shape_helpers.hpp"

typedef struct _strayWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_random_sample;      // the new level, where the glide ends (0 to 1)
    float x_old_random_sample;  // the old level, where it starts
    float x_sifactor;           // sample increment: phase units per sample for 1 Hz
    float x_twopi;
    float x_sr;
    std::uint32_t x_randval;  // the object's own candidate generator, carried from block to block
    std::uint32_t x_seed;     // where the generator started: further channels derive theirs from it
} t_strayWave;

// "seed N" (strayWave~.cpp).
void strayWave_seed(t_strayWave *x, t_float seed);

namespace wavetrove {

// A bijective 32-bit hash: neighbouring inputs give unrelated generator states.
inline std::uint32_t mixed(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Channel c's generator starts from the object's seed and c alone, so that fixing the
// seed fixes every channel. Adding an odd multiple of c gives every channel another
// state, and the hash makes them unrelated.
inline std::uint32_t channel_seed(std::uint32_t seed, int channel) {
    return mixed(seed + static_cast<std::uint32_t>(channel) * 0x9e3779b9u);
}

struct strayWave_shape : shape_base<t_strayWave>, line_cosine_base {
    enum inlet { frequency, xfade, power, inlet_count };
    static constexpr const char *hint =
        "for 440 new levels a second (then 1 into xfade and power, the 2nd and 3rd inlets, for straight lines "
        "between them)";

    struct state {
        float random_sample;
        float old_random_sample;
        std::uint32_t randval;
    };

    // The generator's step, and the step undone (270782007 is the multiplier's inverse modulo 2^32).
    static constexpr std::uint32_t multiplier = 435898247u, increment = 382842987u;
    static std::uint32_t step_on(std::uint32_t randval) { return randval * multiplier + increment; }
    static std::uint32_t step_back(std::uint32_t randval) { return (randval - increment) * 270782007u; }

    // n steps at once, for n up to a chunk: r A^n + C_n, where C_n is where n steps take 0.
    struct jump {
        std::uint32_t factor, increment;
    };
    static constexpr std::array<jump, chunk + 1> jumps = [] {
        std::array<jump, chunk + 1> t{};
        t[0] = {1u, 0u};
        for (int n = 1; n <= chunk; ++n)
            t[n] = {t[n - 1].factor * multiplier, t[n - 1].increment * multiplier + increment};
        return t;
    }();

    struct lanes {
        double angle[chunk];
        double exponent[chunk];
        float random_sample[chunk];      // the new level, as the sample found it
        float old_random_sample[chunk];  // the old level
        float line_share[chunk];
        float invert_xfade[chunk];
        float scale[chunk];
        float offset[chunk];
    };

    static void add_methods(t_class *c) {
        class_addmethod(c, as_method(strayWave_seed), gensym("seed"), A_FLOAT, A_NULL);
    }

    // Seeds differ from object to object and repeat from run to run of the same patch:
    // the count of the objects made in this Pd instance, so that each instance of a host
    // that runs several starts as a Pd of its own would.
    static void init(t_strayWave &x) {
        x.x_random_sample = 0.0f;
        x.x_old_random_sample = 0.0f;
        x.x_seed = mixed(++this_instance<strayWave_shape>().objects_created);
        x.x_randval = x.x_seed;
    }
    // Levels 0, so flat at -1 until the first wrap, as a new object.
    static void init_channel(t_strayWave &channel, const t_strayWave &first, int c) {
        channel.x_random_sample = 0.0f;
        channel.x_old_random_sample = 0.0f;
        channel.x_seed = channel_seed(first.x_seed, c);
        channel.x_randval = channel.x_seed;
    }

    static state load(const t_strayWave &x) { return {x.x_random_sample, x.x_old_random_sample, x.x_randval}; }

    static void store(t_strayWave &x, const state &s) {
        x.x_random_sample = s.random_sample;
        x.x_old_random_sample = s.old_random_sample;
        x.x_randval = s.randval;
    }

    // The generator moves on every sample; the levels are this sample's, before its wrap.
    static void sequential(state &s, lanes &l, int i) {
        s.randval = step_on(s.randval);
        l.random_sample[i] = s.random_sample;
        l.old_random_sample[i] = s.old_random_sample;
    }

    // n samples without a wrap: the levels stay, the generator moves on n steps.
    static void run_without_wrap(state &s, lanes &l, int from, int n) {
        for (int i = from; i < from + n; ++i) {
            l.random_sample[i] = s.random_sample;
            l.old_random_sample[i] = s.old_random_sample;
        }
        const jump &j = jumps[static_cast<std::size_t>(n)];
        s.randval = s.randval * j.factor + j.increment;
    }

    // One cycle moves the levels on by one; two or more leave both at this sample's
    // candidate, a level in [0, 1] from the generator's state as the sample found it
    // (taken back here, at a wrap, rather than kept on every sample).
    static void cycles_subtracted(state &s, lanes &, int, int cycles) {
        const auto centred = static_cast<std::int32_t>(step_back(s.randval) & 0x7fffffffu) - 0x40000000;
        const float candidate = static_cast<float>(centred) * 9.313225746154785e-10f;  // 2^-30
        const float noise = static_cast<float>(static_cast<double>(candidate) * 0.5 + 0.5);
        s.old_random_sample = cycles == 1 ? s.random_sample : noise;
        s.random_sample = noise;
    }

    static void shape(lanes &l, const float *phase, const chunk_inputs<strayWave_shape> &in, float twopi) {
        constexpr float step = units_per_cycle;
        const auto lane = [&](int i, float position) {
            const float random_sample = l.random_sample[i];
            const float old_random_sample = l.old_random_sample[i];
            const float xfade_local = in[xfade][i];
            const float invert_xfade = 1.0f - xfade_local;

            // Midpoint and half distance of the two bipolar levels, by way of their magnitudes.
            const float signed_diff = random_sample - old_random_sample;
            const float sample_diff = signed_diff < 0.0f ? -signed_diff : signed_diff;
            const float random_bipolar = random_sample * 2.0f - 1.0f;
            const float old_random_bipolar = old_random_sample * 2.0f - 1.0f;
            const float abs_random_bipolar = random_bipolar < 0.0f ? -random_bipolar : random_bipolar;
            const float abs_old_random_bipolar = old_random_bipolar < 0.0f ? -old_random_bipolar : old_random_bipolar;
            const float max_absolute_sample =
                abs_random_bipolar > abs_old_random_bipolar ? abs_random_bipolar : abs_old_random_bipolar;
            const float offset = max_absolute_sample - sample_diff;
            const float max_sample = random_bipolar > old_random_bipolar ? random_bipolar : old_random_bipolar;

            const float rise_cos = rising_cos_phase(position);
            const float fall_cos = position * 0.5f;
            const float fall_tri = 1.0f - position;
            const bool rising = random_sample > old_random_sample;
            const float tri_phase = rising ? position : fall_tri;
            const float cos_phase = rising ? rise_cos : fall_cos;

            l.angle[i] = static_cast<double>(cos_phase * twopi);
            l.exponent[i] = static_cast<double>(in[power][i]);
            l.line_share[i] = tri_phase * xfade_local;
            l.invert_xfade[i] = invert_xfade;
            l.scale[i] = sample_diff;
            l.offset[i] = max_sample > sample_diff ? offset : -offset;
        };
        for (int i = 0; i < chunk; ++i) lane(i, phase[i] / step);
        // Only the first sample after a phase message outside one cycle lies outside
        // [0, 8192], every later one following a wrap, so only a chunk's first sample can.
        // Its glide position is taken within the cycle, so that it stays between the two
        // levels instead of carrying the curve on beyond its ends.
        if (!(phase[0] >= 0.0f && phase[0] <= step)) lane(0, cycle_fraction(phase[0] / step));
    }

    // base and cosine_weight: line_cosine_base.

    static t_sample output(const lanes &l, int i, double raised) {
        return to_sample((raised * 2.0 - 1.0) * static_cast<double>(l.scale[i]) +
                                    static_cast<double>(l.offset[i]));
    }
};

}  // namespace wavetrove
