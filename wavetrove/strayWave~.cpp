// strayWave~: once per cycle a new random level; over the following cycle a glide
// from the previous level to the new one, a straight line crossfaded with a
// half-cosine and bent by a signal-rate power.
#include "oscframe.hpp"

typedef struct _strayWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_random_sample;
    float x_old_random_sample;
    float x_sifactor;
    float x_twopi;
    float x_sr;
    std::uint32_t x_randval;  // the object's own candidate generator, carried from block to block
} t_strayWave;

static t_class *strayWave_class;

namespace {

// Seeds differ from object to object and repeat from run to run of the same patch.
std::uint32_t next_seed() {
    static std::uint32_t objects_created;
    std::uint32_t h = ++objects_created;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

struct glide_wave : wavetrove::shape_base<t_strayWave> {
    enum inlet { frequency, xfade, power, inlet_count };

    struct state {
        float random_sample;
        float old_random_sample;
        std::uint32_t randval;
    };

    struct sample {
        double angle;
        double exponent;
        float line_share;
        float invert_xfade;
        float scale;
        float offset;
        float noise;
    };

    static void init(t_strayWave &x) {
        x.x_random_sample = 0.0f;
        x.x_old_random_sample = 0.0f;
        x.x_randval = next_seed();
    }

    static state load(const t_strayWave &x) { return {x.x_random_sample, x.x_old_random_sample, x.x_randval}; }

    static void store(t_strayWave &x, const state &s) {
        x.x_random_sample = s.random_sample;
        x.x_old_random_sample = s.old_random_sample;
        x.x_randval = s.randval;
    }

    static sample shape(state &s, float phase, float twopi, const wavetrove::inputs<glide_wave> &in) {
        constexpr float step = 8192.0f;
        const auto centred = static_cast<std::int32_t>(s.randval & 0x7fffffffu) - 0x40000000;
        const float candidate = static_cast<float>(centred) * 9.313225746154785e-10f;  // 2^-30
        s.randval = s.randval * 435898247u + 382842987u;
        const float noise = static_cast<float>(static_cast<double>(candidate) * 0.5 + 0.5);

        const float xfade_local = in[xfade];
        const float invert_xfade = 1.0f - xfade_local;

        // Midpoint and half distance of the two bipolar levels, by way of their magnitudes.
        float sample_diff = s.random_sample - s.old_random_sample;
        if (sample_diff < 0.0f) sample_diff = -sample_diff;
        const float random_bipolar = s.random_sample * 2.0f - 1.0f;
        const float old_random_bipolar = s.old_random_sample * 2.0f - 1.0f;
        const float abs_random_bipolar = random_bipolar < 0.0f ? -random_bipolar : random_bipolar;
        const float abs_old_random_bipolar = old_random_bipolar < 0.0f ? -old_random_bipolar : old_random_bipolar;
        const float max_absolute_sample =
            abs_random_bipolar > abs_old_random_bipolar ? abs_random_bipolar : abs_old_random_bipolar;
        float offset = max_absolute_sample - sample_diff;
        const float max_sample = random_bipolar > old_random_bipolar ? random_bipolar : old_random_bipolar;
        if (!(max_sample > sample_diff)) offset = -offset;
        const float scale = sample_diff;

        float tri_phase;
        float cos_phase;
        if (s.random_sample > s.old_random_sample) {
            tri_phase = phase / step;
            cos_phase = wavetrove::rising_cos_phase(tri_phase);
        } else {
            cos_phase = (phase / step) * 0.5f;
            tri_phase = 1.0f - phase / step;
        }
        return {static_cast<double>(cos_phase * twopi),
                static_cast<double>(in[power]),
                tri_phase * xfade_local,
                invert_xfade,
                scale,
                offset,
                noise};
    }

    // One cycle moves the levels on by one; two or more leave both at this sample's candidate.
    static void cycles_subtracted(state &s, const sample &current, int cycles) {
        s.old_random_sample = cycles == 1 ? s.random_sample : current.noise;
        s.random_sample = current.noise;
    }

    static double base(const sample &s, double cosine) {
        return static_cast<double>(wavetrove::line_cosine_mix(s.line_share, cosine, s.invert_xfade));
    }

    static t_sample output(const sample &s, double raised) {
        return wavetrove::to_sample((raised * 2.0 - 1.0) * static_cast<double>(s.scale) +
                                    static_cast<double>(s.offset));
    }
};

}  // namespace

WAVETROVE_EXPORT void *strayWave_new(t_symbol *, int, t_atom *) {
    return wavetrove::construct<glide_wave>(strayWave_class);
}

WAVETROVE_EXPORT t_int *strayWave_perform(t_int *w) { return wavetrove::perform<glide_wave>(w); }

WAVETROVE_EXPORT void strayWave_dsp(t_strayWave *x, t_signal **sp) {
    wavetrove::dsp<glide_wave>(x, sp, strayWave_perform);
}

WAVETROVE_EXPORT void strayWave_ft1(t_strayWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void strayWave_tilde_setup(void) {
    strayWave_class = wavetrove::register_class<glide_wave>(
        "strayWave~", strayWave_new, strayWave_dsp, strayWave_ft1,
        "strayWave~: Wanderline (not white noise)\n external by Tamsovik");
}
