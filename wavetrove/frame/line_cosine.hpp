// What strayWave~ and morphWave~ share: a straight line crossfaded with a half-cosine
// as pow's base, and the rule by which a chunk may leave its cosine out. Relies on the
// shape's lanes holding line_share and invert_xfade.
#pragma once

namespace wavetrove {

// The rising half of a half-cosine, from a position on a straight line (0 to 1) to the
// cosine's position (0.5 to 1 of a cycle), taken in double and kept in single precision.
inline float rising_cos_phase(float tri_phase) {
    return static_cast<float>(static_cast<double>(tri_phase) * 0.5 + 0.5);
}

// A straight line crossfaded with a half-cosine: the line's share tri_phase * xfade is
// taken in single precision, the cosine level and the mix in double, the result kept
// in single precision.
inline float line_cosine_mix(float line_share, double cosine, float invert_xfade) {
    const double cosine_level = cosine * 0.5 + 0.5;
    return static_cast<float>(static_cast<double>(line_share) +
                              cosine_level * static_cast<double>(invert_xfade));
}

// The base and cosine weight of a shape whose lanes hold line_share (tri_phase * xfade)
// and invert_xfade (1 - xfade). The cosine shortcut: with invert_xfade +0 the base is
// the same for every cosine in [-1, 1], since the level lies in [+0, 1] (-1 * 0.5 + 0.5
// is +0), its product with +0 is +0, and line_share + +0 is line_share, a -0 made +0.
// So a chunk whose every weight is +0 and every angle finite needs no cos
// (cosine_ignored, chunk_needs.hpp). A weight of -0 or any other value weighs the cosine.
struct line_cosine_base {
    template <class Lanes>
    static double base(const Lanes &l, int i, double cosine) {
        return static_cast<double>(line_cosine_mix(l.line_share[i], cosine, l.invert_xfade[i]));
    }
    template <class Lanes>
    static float cosine_weight(const Lanes &l, int i) {
        return l.invert_xfade[i];
    }
};

}  // namespace wavetrove
