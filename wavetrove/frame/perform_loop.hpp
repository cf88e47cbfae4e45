// The perform loop: a block in chunks, each chunk first sample by sample (the phase, its
// advance and wrap, the class's own state), then the class's shape over every lane,
// then the outputs by the chunk evaluation. Every lane loop has the chunk's fixed length
// and no branch, so that the compiler can vectorize it; the independent cos and pow calls
// of a chunk overlap in the CPU; every sample is computed exactly as it would be one at
// a time. A chunk whose frequency is one value may take its phases in closed form
// between the wraps (phase.hpp). Relies on the shape's hooks (shape.hpp), the phase and
// the chunk evaluation.
#pragma once

#include <m_pd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chunk.hpp"
#include "chunk_evaluation.hpp"
#include "fp_mode.hpp"
#include "phase.hpp"
#include "shape.hpp"

namespace wavetrove {

// The largest advance (phase units a sample, held over a chunk) for which a build takes
// the phase in closed form, 0 for none: above it the runs between the ends of the
// binades are too few samples to pay for the steps that start them (measured in
// bench/vector_path_bench.cpp and, on ARM, by instruction counts). The closed form gives
// the same phases as the sequential loop, by fewer dependent steps. On 32-bit ARM it
// takes more instructions, not fewer: without vectors the tests of the frequency and of
// every step cost what the runs save.
#if defined(__x86_64__)
constexpr int baseline_closed_form_up_to = 24;  // SSE2: 140 Hz at 48 kHz
#elif defined(__aarch64__)
constexpr int baseline_closed_form_up_to = 40;
#else
constexpr int baseline_closed_form_up_to = 0;
#endif

// Whether every computed lane has the frequency of the first, bit for bit; the last
// first, as a changing frequency mostly tells there.
inline bool one_frequency(const t_sample *frequency, int count) {
    const std::uint32_t first = bits_of(frequency[0]);
    if (bits_of(frequency[count - 1]) != first) return false;
    std::uint32_t differ = 0;
    for (int i = 1; i < count - 1; ++i) differ |= bits_of(frequency[i]) ^ first;
    return differ == 0;
}

template <class Shape, class Evaluation = chunk_evaluation, int closed_form_up_to = baseline_closed_form_up_to>
t_int *perform(t_int *w) {
    static_assert(check_shape<Shape>());
    using record = typename Shape::record;
    using lanes = typename Shape::lanes;
    constexpr int inlets = Shape::inlet_count;
    const ieee_arithmetic mode;
    auto *x = reinterpret_cast<record *>(w[1]);
    const t_sample *in[inlets];
    for (int inlet = 0; inlet < inlets; ++inlet) in[inlet] = reinterpret_cast<const t_sample *>(w[2 + inlet]);
    t_sample *out = reinterpret_cast<t_sample *>(w[2 + inlets]);
    const t_int n = w[3 + inlets];

    float phase = x->x_phase;
    const float si_factor = x->x_sifactor;
    const float twopi = x->x_twopi;
    typename Shape::state state = Shape::load(*x);

    for (t_int start = 0; start < n; start += chunk) {
        const int count = static_cast<int>(std::min<t_int>(chunk, n - start));
        // A chunk shorter than the others is padded, so that every lane loop runs its full length.
        t_sample padded[inlets][chunk];
        chunk_inputs<Shape> src;
        for (std::size_t inlet = 0; inlet < src.size(); ++inlet) {
            if (count == chunk) {
                src[inlet] = in[inlet] + start;
            } else {
                for (int i = 0; i < chunk; ++i) padded[inlet][i] = i < count ? in[inlet][start + i] : 0.0f;
                src[inlet] = padded[inlet];
            }
        }
        lanes l;
        float phases[chunk];
        // Every input of the chunk is read before any output of it is written: the
        // host may hand an inlet and the outlet the same buffer.
        const auto sample = [&](int i) {
            phases[i] = phase;
            Shape::sequential(state, l, i);
            const float si = src[0][i] * si_factor;
            phase = phase + si;
            if (const int cycles = wrap(phase)) Shape::cycles_subtracted(state, l, i, cycles);
        };
        // A chunk shorter than a run (Windows) has none.
        const float first_si = src[0][0] * si_factor;
        if (closed_form_up_to > 0 && chunk > shortest_run &&
            std::fabs(first_si) <= static_cast<float>(closed_form_up_to) && one_frequency(src[0], count)) {
            const float si = first_si;
            for (int i = 0; i != count;) {
                const float before = phase;
                sample(i++);
                const phase_run run = run_after(before, phase, si, count - i);
                if (run.length == 0) continue;
                const auto at = [&](int j) { return float_of(run.first + run.step * static_cast<std::uint32_t>(j)); };
                for (int j = 0; j < run.length; ++j) phases[i + j] = at(j);
                Shape::run_without_wrap(state, l, i, run.length);
                phase = at(run.length);
                i += run.length;
            }
        } else {
            // != rather than <: one instruction less a sample in the chain on AArch64.
            for (int i = 0; i != count; ++i) sample(i);
        }
        typename Shape::state padding = state;  // any state will do
        for (int i = count; i < chunk; ++i) {
            phases[i] = phase;
            Shape::sequential(padding, l, i);
        }
        Shape::shape(l, phases, src, twopi);
        Evaluation::template outputs<Shape>(l, count, out + start);
    }

    x->x_phase = phase;
    Shape::store(*x, state);
    return w + inlets + 4;
}

}  // namespace wavetrove
