// The perform loop's phase chain alone, through a shape that shows it: each sample's
// output is the phase it was computed from, the record counts the sequential calls and
// folds every wrap's sample and cycles into a hash. For the closed form's checks and the
// benchmark of the chain.
#pragma once

#include "frame/perform_loop.hpp"

#include <cstdint>

namespace probe {

using wavetrove::chunk;
// Closed form for every chunk where a run may start.
constexpr int every_run = wavetrove::largest_running_advance;

struct record {
    t_object obj;
    t_float x_f;
    float x_phase;
    std::uint32_t x_calls;    // sequential calls
    std::uint32_t x_wraps;    // a hash of the wraps: the call at each and its cycles
    std::uint32_t x_in_runs;  // samples whose phase came in closed form
    float x_sifactor;
    float x_twopi;
    float x_sr;
};

struct phase_shape : wavetrove::shape_base<record> {
    enum inlet { frequency, inlet_count };
    static constexpr const char *hint = "";
    struct state {
        std::uint32_t calls, wraps, in_runs;
    };
    struct lanes {
        double angle[chunk];
        double exponent[chunk];
    };
    static state load(const record &x) { return {x.x_calls, x.x_wraps, x.x_in_runs}; }
    static void store(record &x, const state &s) {
        x.x_calls = s.calls;
        x.x_wraps = s.wraps;
        x.x_in_runs = s.in_runs;
    }
    static void sequential(state &s, lanes &, int) { ++s.calls; }
    static void run_without_wrap(state &s, lanes &, int, int n) {
        s.calls += static_cast<std::uint32_t>(n);
        s.in_runs += static_cast<std::uint32_t>(n);
    }
    static void cycles_subtracted(state &s, lanes &, int, int cycles) {
        s.wraps = (s.wraps ^ (s.calls << 2 | static_cast<std::uint32_t>(cycles))) * 0x9e3779b1u;
    }
    static void shape(lanes &l, const float *phases, const wavetrove::chunk_inputs<phase_shape> &, float) {
        for (int i = 0; i < chunk; ++i) l.angle[i] = static_cast<double>(phases[i]);
    }
    static double base(const lanes &, int, double cosine) { return cosine; }
    static t_sample output(const lanes &, int, double raised) { return static_cast<t_sample>(raised); }
};

// The phase as the sample: no cos, no pow.
struct phase_out {
    template <class Shape>
    static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        for (int i = 0; i < count; ++i) out[i] = static_cast<t_sample>(l.angle[i]);
        return 0;
    }
};

// The perform loop with the phase in closed form up to this advance (0: never).
template <int closed_form_up_to>
t_int *perform(t_int *w) {
    return wavetrove::perform<phase_shape, phase_out, closed_form_up_to>(w);
}

#if defined(__x86_64__)
template <int closed_form_up_to>
__attribute__((target("avx2"), flatten)) t_int *perform_avx2(t_int *w) {
    return wavetrove::perform<phase_shape, phase_out, closed_form_up_to>(w);
}
#endif

// A record at phase `start` with frequencies in phase units (x_sifactor 1).
inline record at(float start) {
    record x{};
    x.x_phase = start;
    x.x_sifactor = 1.0f;
    x.x_twopi = 6.2831855f;
    x.x_sr = 8192.0f;
    return x;
}

// Runs `routine` over one block of n samples; out takes n.
inline void run(t_perfroutine routine, record &x, const t_sample *frequency, t_sample *out, int n) {
    t_int w[] = {0, reinterpret_cast<t_int>(&x), reinterpret_cast<t_int>(frequency), reinterpret_cast<t_int>(out), n};
    routine(w);
}

}  // namespace probe
