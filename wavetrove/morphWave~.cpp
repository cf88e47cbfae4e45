// morphWave~: each cycle rises from -1 to +1 up to a movable breakpoint and falls
// back to -1; each segment crossfades a straight line with a half-cosine and is bent
// by its own power. Breakpoint, crossfade and both powers are read every sample.
// Both segments are computed for every sample and the sample's own is selected.
#include "morphWave~.hpp"
#include "oscframe.hpp"

// Set at setup and only read after; a Pd class serves every instance of the process.
static t_class *morphWave_class;

namespace {

using wavetrove::chunk;

struct rise_fall_wave : wavetrove::shape_base<t_morphWave> {
    enum inlet { frequency, phase_mod, xfade, breakpoint, rise_power, fall_power, inlet_count };

    struct lanes {
        double angle[chunk];
        double exponent[chunk];
        float line_share[chunk];
        float invert_xfade[chunk];
    };

    static void shape(lanes &l, const float *phase, const wavetrove::chunk_inputs<rise_fall_wave> &in,
                      float twopi) {
        for (int i = 0; i < chunk; ++i) {
            const float breakpoint_local = in[breakpoint][i];
            const float xfade_local = in[xfade][i];
            // Every input read before anything is chosen: a read after the choice would keep
            // the loop from vectorizing.
            const float rise_power_local = in[rise_power][i];
            const float fall_power_local = in[fall_power][i];
            const float invert_xfade = 1.0f - xfade_local;

            const float modulated = wavetrove::modulated_phase(phase[i], in[phase_mod][i]);
            const float phase_wrap = modulated == 1.0f && breakpoint_local == 1.0f ? 0.0f : modulated;

            const float rise_tri = phase_wrap / breakpoint_local;
            const float rise_cos = wavetrove::rising_cos_phase(rise_tri);
            const float invert_brk = 1.0f - breakpoint_local;
            const float past_breakpoint = phase_wrap - breakpoint_local;
            const float fall_cos = (past_breakpoint / invert_brk) * 0.5f;
            const float fall_tri = (invert_brk - past_breakpoint) / invert_brk;

            const bool rising = phase_wrap < breakpoint_local;
            const float tri_phase = rising ? rise_tri : fall_tri;
            const float cos_phase = rising ? rise_cos : fall_cos;
            // Both powers summed with the other segment's at 0 are this segment's own: the
            // sum would only turn -0 into +0, and pow raises to either zero alike.
            const float power_add = rising ? rise_power_local : fall_power_local;
            l.angle[i] = static_cast<double>(cos_phase * twopi);
            l.exponent[i] = static_cast<double>(power_add);
            l.line_share[i] = tri_phase * xfade_local;
            l.invert_xfade[i] = invert_xfade;
        }
    }

    static double base(const lanes &l, int i, double cosine) {
        return static_cast<double>(wavetrove::line_cosine_mix(l.line_share[i], cosine, l.invert_xfade[i]));
    }
    static float cosine_weight(const lanes &l, int i) { return l.invert_xfade[i]; }

    static t_sample output(const lanes &, int, double raised) { return wavetrove::to_sample(raised * 2.0 - 1.0); }
};

}  // namespace

WAVETROVE_EXPORT void *morphWave_new(t_symbol *s, int argc, t_atom *) {
    return wavetrove::construct<rise_fall_wave>(morphWave_class, s, argc);
}

WAVETROVE_EXPORT t_int *morphWave_perform(t_int *w) { return wavetrove::perform<rise_fall_wave>(w); }

WAVETROVE_EXPORT void morphWave_dsp(t_morphWave *x, t_signal **sp) {
    wavetrove::dsp<rise_fall_wave>(x, sp);
}

WAVETROVE_EXPORT void morphWave_ft1(t_morphWave *x, t_float f) { wavetrove::set_phase(x, f); }

WAVETROVE_EXPORT void morphWave_tilde_setup(void) {
    morphWave_class = wavetrove::register_class<rise_fall_wave>(
        "morphWave~", morphWave_new, morphWave_dsp, morphWave_ft1, morphWave_perform,
        "morphWave~: Tiderun\n external by Tamsovik");
}
