// morphWave~: each cycle rises from -1 to +1 up to a movable breakpoint and falls
// back to -1; each segment crossfades a straight line with a half-cosine and is bent
// by its own power. Breakpoint, crossfade and both powers are read every sample.
#include "oscframe.hpp"

typedef struct _morphWave {
    t_object obj;
    t_float x_f;
    float x_phase;
    float x_sifactor;
    float x_twopi;
    float x_sr;
} t_morphWave;

static t_class *morphWave_class;

namespace {

struct rise_fall_wave : wavetrove::shape_base<t_morphWave> {
    enum inlet { frequency, phase_mod, xfade, breakpoint, rise_power, fall_power, inlet_count };

    struct sample {
        double angle;
        double exponent;
        float line_share;
        float invert_xfade;
    };

    static sample shape(state &, float phase, float twopi, const wavetrove::inputs<rise_fall_wave> &in) {
        const float breakpoint_local = in[breakpoint];
        const float xfade_local = in[xfade];
        float rise_power_local = in[rise_power];
        float fall_power_local = in[fall_power];
        const float invert_xfade = 1.0f - xfade_local;

        float phase_wrap = wavetrove::modulated_phase(phase, in[phase_mod]);
        // With the breakpoint at 1 the falling segment has no length, and a position of
        // 1.0 would divide 0 by 0 there; it is the same point as the next cycle's start.
        if (phase_wrap == 1.0f && breakpoint_local == 1.0f) phase_wrap = 0.0f;

        float tri_phase;
        float cos_phase;
        if (phase_wrap < breakpoint_local) {
            tri_phase = phase_wrap / breakpoint_local;
            cos_phase = wavetrove::rising_cos_phase(tri_phase);
            fall_power_local = 0.0f;
        } else {
            const float invert_brk = 1.0f - breakpoint_local;
            const float past_breakpoint = phase_wrap - breakpoint_local;
            cos_phase = (past_breakpoint / invert_brk) * 0.5f;
            tri_phase = (invert_brk - past_breakpoint) / invert_brk;
            rise_power_local = 0.0f;
        }
        const float power_add = rise_power_local + fall_power_local;
        return {static_cast<double>(cos_phase * twopi), static_cast<double>(power_add), tri_phase * xfade_local,
                invert_xfade};
    }

    static double base(const sample &s, double cosine) {
        return static_cast<double>(wavetrove::line_cosine_mix(s.line_share, cosine, s.invert_xfade));
    }

    static t_sample output(const sample &, double raised) { return wavetrove::to_sample(raised * 2.0 - 1.0); }
};

}  // namespace

WAVETROVE_EXPORT void *morphWave_new(t_symbol *, int, t_atom *) {
    return wavetrove::construct<rise_fall_wave>(morphWave_class);
}

WAVETROVE_EXPORT t_int *morphWave_perform(t_int *w) { return wavetrove::perform<rise_fall_wave>(w); }

WAVETROVE_EXPORT void morphWave_dsp(t_morphWave *x, t_signal **sp) {
    wavetrove::dsp<rise_fall_wave>(x, sp, morphWave_perform);
}

WAVETROVE_EXPORT void morphWave_ft1(t_morphWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void morphWave_tilde_setup(void) {
    morphWave_class = wavetrove::register_class<rise_fall_wave>(
        "morphWave~", morphWave_new, morphWave_dsp, morphWave_ft1,
        "morphWave~: Tiderun\n external by Tamsovik");
}
