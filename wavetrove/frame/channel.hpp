// What the "dsp" method does for every channel it runs, with or without multichannel
// signals: a channel's oscillator started, the sample rate followed, the class's perform
// routine scheduled. Relies on the host's scheduler and the phase's units.
#pragma once

#include <m_pd.h>

#include <array>
#include <cstddef>
#include <utility>

#include "phase.hpp"

namespace wavetrove {

// A channel's oscillator as a new object starts it, at the object's sample rate.
template <class Shape>
void start(typename Shape::record &x, t_float rate) {
    x.x_phase = 0.0f;
    x.x_twopi = 6.2831855f;
    x.x_sr = rate;
    x.x_sifactor = units_per_cycle / rate;
}

// The sample rate the signals come at, taken over when it changes; false for none.
template <class Record>
bool follow_rate(Record *x, t_float rate) {
    constexpr float step = units_per_cycle;
    if (x->x_sr == rate) return true;
    if (rate == 0.0f) {
        // pd_error rather than the host's old error(): where a host lacks that, the
        // name binds to the C library's error(), which ends the process.
        pd_error(x, "zero sampling rate!");
        return false;
    }
    x->x_sr = rate;
    x->x_sifactor = step / rate;
    return true;
}

template <class Record, std::size_t Inlets, std::size_t... Inlet>
void schedule(Record *x, const std::array<t_sample *, Inlets> &in, t_sample *out, int n, t_perfroutine perform,
              std::index_sequence<Inlet...>) {
    dsp_add(perform, static_cast<int>(Inlets + 3), reinterpret_cast<t_int>(x), reinterpret_cast<t_int>(in[Inlet])...,
            reinterpret_cast<t_int>(out), static_cast<t_int>(n));
}

template <class Record, std::size_t Inlets>
void schedule(Record *x, const std::array<t_sample *, Inlets> &in, t_sample *out, int n, t_perfroutine perform) {
    schedule(x, in, out, n, perform, std::make_index_sequence<Inlets>{});
}

}  // namespace wavetrove
