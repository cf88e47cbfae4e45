// The glue to hosts of multichannel signals (Pd 0.54 and later): the host's
// signal_setmultiout found at setup (by name in the host's module on Windows, a weak
// reference on ELF and Mach-O), the records of the channels beyond the first, and the
// "dsp" method that gives the outlet as many channels as the widest input and runs
// every channel through channel.hpp. Relies on the shape's inlet_count and init_channel.
#pragma once

#include <m_pd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "channel.hpp"

#ifdef _WIN32
// The two functions of kernel32.dll that find the host's signal_setmultiout, declared
// here: <windows.h> would bring macros (far, near, min, max) into every name of the frame.
extern "C" __declspec(dllimport) int __stdcall GetModuleHandleExA(unsigned long flags, const char *name,
                                                                  void **module);
extern "C" __declspec(dllimport) void(__stdcall *__stdcall GetProcAddress(void *module, const char *name))();
#else
// Pd 0.54 and later: gives an output signal its channels. Absent from older hosts and
// their header; a weak reference is null there.
#ifdef __APPLE__
extern "C" void signal_setmultiout(t_signal **sig, int nchans) __attribute__((weak_import));
#else
extern "C" void signal_setmultiout(t_signal **sig, int nchans) __attribute__((weak));
#endif
#endif

namespace wavetrove {

// Pd 0.54 and later carry several channels on one connection: s_vec holds s_nchans
// vectors of s_length samples one after another, the first three fields where 0.53 has
// s_n, s_vec and s_sr. The modules build against 0.53's header, which has neither the
// count nor signal_setmultiout, and read them only from a host that has both.
struct multichannel_signal {
    int s_length;
    t_sample *s_vec;
    t_float s_sr;
    int s_nchans;
};

using set_multiout_function = void (*)(t_signal **, int);

// The host's signal_setmultiout where it has one and says it is 0.54 or later, else null.
inline set_multiout_function multichannel_host() {
    int major = 0, minor = 0, bugfix = 0;
    sys_getversion(&major, &minor, &bugfix);
    if (major == 0 && minor < 54) return nullptr;
#ifdef _WIN32
    // The module that holds class_new is the host's.
    constexpr unsigned long by_address = 0x4, unchanged_refcount = 0x2;
    void *pd = nullptr;
    if (!GetModuleHandleExA(by_address | unchanged_refcount, reinterpret_cast<const char *>(&class_new), &pd))
        return nullptr;
    return reinterpret_cast<set_multiout_function>(GetProcAddress(pd, "signal_setmultiout"));
#else
    return &signal_setmultiout;  // a weak reference: null where the host lacks it
#endif
}

// Chosen at setup, a static of its own in each module, and only read after: every Pd
// instance of a process is the same host.
static set_multiout_function set_multiout = nullptr;


// Channels beyond the first: a record each, run by the same perform routine, and a
// copy of the inputs that the outlet's buffer overlaps.
template <class Record>
struct extra_channels {
    Record *records;
    int count;
    t_sample *input_copies;
    int copied_samples;
};

// What a multichannel host allocates for an object: channel 0 is the record itself.
template <class Record>
struct multichannel_object {
    Record first;
    extra_channels<Record> more;
};

// The object's further channels; none in a host without multichannel signals, where
// the object is the bare record.
template <class Record>
extra_channels<Record> *more_channels(Record *x) {
    if (!set_multiout) return nullptr;
    return &reinterpret_cast<multichannel_object<Record> *>(x)->more;
}

// Calls f(record, channel index) for every channel beyond the first.
template <class Record, class F>
void for_each_extra_channel(Record *x, F &&f) {
    if (auto *more = more_channels(x))
        for (int c = 0; c < more->count; ++c) f(more->records[c], c + 1);
}

template <class Shape>
void release(typename Shape::record *x) {
    auto *more = more_channels(x);
    freebytes(more->records, sizeof(*more->records) * static_cast<std::size_t>(more->count));
    freebytes(more->input_copies, sizeof(t_sample) * static_cast<std::size_t>(more->copied_samples));
}


// Whether two runs of samples share any memory.
inline bool overlap(const t_sample *a, int a_length, const t_sample *b, int b_length) {
    const auto a_start = reinterpret_cast<std::uintptr_t>(a), b_start = reinterpret_cast<std::uintptr_t>(b);
    return a_start < b_start + sizeof(t_sample) * static_cast<std::size_t>(b_length) &&
           b_start < a_start + sizeof(t_sample) * static_cast<std::size_t>(a_length);
}

// Memory from the host, grown or shrunk to `count` items; false when it ran out.
template <class T>
bool resize(T *&items, int &count, int new_count) {
    if (new_count == count) return true;
    auto *resized = static_cast<T *>(resizebytes(items, sizeof(T) * static_cast<std::size_t>(count),
                                                 sizeof(T) * static_cast<std::size_t>(new_count)));
    if (!resized && new_count > 0) return false;
    items = resized;
    count = new_count;
    return true;
}

template <class Record>
bool keep_copies(extra_channels<Record> &more, int samples) {
    return resize(more.input_copies, more.copied_samples, samples);
}

// Keeps the first `count` extra channels as they are and starts the ones that are new;
// false when memory ran out.
template <class Shape>
bool keep_channels(typename Shape::record *x, extra_channels<typename Shape::record> &more, int count) {
    using record = typename Shape::record;
    const int kept = std::min(more.count, count);
    if (!resize(more.records, more.count, count)) return false;
    for (int c = 0; c < more.count; ++c) {
        record &channel = more.records[c];
        if (c >= kept) {
            start<Shape>(channel, x->x_sr);
            Shape::init_channel(channel, *x, c + 1);
        }
        channel.x_sr = x->x_sr;
        channel.x_sifactor = x->x_sifactor;
    }
    return true;
}

// One signal inlet as the "dsp" method finds it.
struct multichannel_input {
    t_sample *vec;
    int channels;
    bool copied;  // read from a copy, made before the first channel runs
};

// As many output channels as the widest input has, each run by `perform`; a narrower
// input is used again from its first channel on, so that a single channel feeds every one.
template <class Shape>
void multichannel_dsp(typename Shape::record *x, t_signal **sp, t_perfroutine perform) {
    constexpr std::size_t inlets = Shape::inlet_count;
    // Every input is read before the outlet is set: the output may take over an input's signal.
    std::array<multichannel_input, inlets> in;
    int channels = 1;
    for (std::size_t i = 0; i < inlets; ++i) {
        const auto *signal = reinterpret_cast<const multichannel_signal *>(sp[i]);
        in[i] = {signal->s_vec, std::max(1, signal->s_nchans), false};
        channels = std::max(channels, in[i].channels);
    }
    const int n = sp[0]->s_n;
    const t_float rate = sp[0]->s_sr;
    set_multiout(&sp[inlets], channels);
    t_sample *out = sp[inlets]->s_vec;

    if (!follow_rate(x, rate)) {
        dsp_add_zero(out, channels * n);
        return;
    }
    // An input in the outlet's buffer is safe only where each channel reads what it
    // then overwrites itself; any other is copied.
    int copied_samples = 0;
    for (auto &input : in) {
        input.copied = overlap(input.vec, input.channels * n, out, channels * n) &&
                       !(input.vec == out && input.channels == channels);
        if (input.copied) copied_samples += input.channels * n;
    }
    auto &more = *more_channels(x);
    if (!keep_copies(more, copied_samples) || !keep_channels<Shape>(x, more, channels - 1)) {
        pd_error(x, "out of memory");
        dsp_add_zero(out, channels * n);
        return;
    }
    t_sample *copy = more.input_copies;
    for (auto &input : in) {
        if (!input.copied) continue;
        dsp_add_copy(input.vec, copy, input.channels * n);
        input.vec = copy;
        copy += input.channels * n;
    }
    // Each input's channel for output channel c, counted round without a division (a
    // call on 32-bit ARM).
    std::array<int, inlets> in_channel{};
    for (int c = 0; c < channels; ++c) {
        std::array<t_sample *, inlets> channel_in;
        for (std::size_t i = 0; i < inlets; ++i) {
            channel_in[i] = in[i].vec + in_channel[i] * n;
            if (++in_channel[i] == in[i].channels) in_channel[i] = 0;
        }
        schedule(c == 0 ? x : &more.records[c - 1], channel_in, out + c * n, n, perform);
    }
}

}  // namespace wavetrove
