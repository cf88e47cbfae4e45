// The oscillator frame that every wavetrove class plugs into: class registration,
// construction, the "dsp" method with its sample-rate tracking, the phase message,
// and the perform loop with the phase accumulator and its wrap.
//
// A class supplies a record (obj, x_f, x_phase, its own fields, x_sifactor, x_twopi,
// x_sr), declared in a header of the class's name (t_peakWave in peakWave~.hpp) so that
// the tests compile against the very same struct, and a shape: a struct deriving from
// shape_base that names its signal inlets (frequency first), holds its per-chunk values
// in `lanes` (one array of `chunk` entries per value, with at least `angle` and
// `exponent`), and computes in stages:
//   sequential(state, lanes, i)             sample by sample, with the phase chain:
//   cycles_subtracted(state, lanes, i, k)   the class's own running state, the second
//                                            after a sample whose wrap took off k cycles
//   shape(lanes, phases, inputs, twopi)     every lane of the chunk at once, no state:
//                                            the cos angle, the exponent and the rest
//   base(lanes, i, cos(angle))  -> double   the first argument of pow
//   output(lanes, i, pow(base, exponent)) -> t_sample
// The perform loop runs each stage over a chunk of samples before the next, so that the
// independent cos and pow calls of a chunk overlap in the CPU. Every lane loop has the
// chunk's fixed length and no branch, so that the compiler can vectorize it; every
// sample is computed exactly as it would be one at a time.
// On x86-64 the last three stages first run on enclosures of cos and pow computed in
// vectors (verified_vectors): base and output must be monotone in their double
// argument for a lane's fixed values, so that both ends of an enclosure bound every
// value between them.
//
// In a host of multichannel signals (Pd 0.54 and later) each further channel is a record
// of its own, run by the same perform routine; a shape starts one with init_channel.
#pragma once

#include <m_pd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "frame/libc_floor.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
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

#if defined(__x86_64__)
#include <cpuid.h>

#include "verified_math.hpp"
#endif

static_assert(sizeof(t_float) == 4, "wavetrove needs a host with 32-bit t_float");
static_assert(sizeof(t_sample) == 4, "wavetrove needs a host with 32-bit t_sample");
static_assert(sizeof(t_int) == sizeof(void *), "t_int must hold a pointer");

#ifdef _WIN32
#define WAVETROVE_EXPORT extern "C" __declspec(dllexport)
#else
#define WAVETROVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace wavetrove {

// The phase counts 8192 units to a cycle.
constexpr float units_per_cycle = 8192.0f;

// v less its whole cycles: [0, 1) for v > 0 and (0, 1] for v <= 0, so that a whole
// number of 0 or below gives 1.0. Every float beyond the 32-bit integer range is a
// whole number; there the result is v - v (0, or NaN for an infinity). NaN stays NaN.
inline float cycle_fraction(float v) {
    // Written without branches, so that a loop of it vectorizes: every value is
    // computed and the right one selected. The 1 is taken off as the comparison's
    // 0 or 1, which vectorizes into a mask added to the integer.
    const bool in_range = std::fabs(v) < 2147483648.0f;
    const std::int32_t whole = static_cast<std::int32_t>(in_range ? v : 0.0f);
    const std::int32_t below = whole - static_cast<std::int32_t>(!(v > 0.0f));
    const float rest = v - static_cast<float>(below);
    return in_range ? rest : v - v;
}

// The accumulated phase (in units) plus a modulation in cycles, brought into one cycle.
inline float modulated_phase(float phase, float phase_mod) {
    constexpr float units_to_cycles = 1.0f / units_per_cycle;  // 2^-13, exact
    return cycle_fraction(phase * units_to_cycles + phase_mod);
}

// The whole number of cycles nearest to v, for 0 < |v| < 2^36 and far = ±2^36 of v's
// sign: v + far lies where the spacing of floats is exactly 8192, so the sum rounds v to
// whole cycles, and taking far off again is exact. Shorter than a conversion to an
// integer and back, which matters in the phase's chain from sample to sample.
inline float nearest_whole_cycles(float v, float far) { return (v + far) - far; }

// Brings the phase into [0, 8192] exactly as the single-precision loops
//   while (phase > 8192) phase -= 8192;  while (phase < 0) phase += 8192;
// would, in constant time. Below 2^36 in magnitude every subtraction or addition of
// 8192 but the last one of the second loop is exact, so the loops amount to an exact
// reduction; from 2^36 on (infinities included) every float is a whole number of
// cycles, taken to end at 8192 above and at 0 below, where the loops would not end.
// A NaN phase (from a NaN frequency or phase message) starts the cycle again at 0, so
// that the object recovers once its inputs do. Returns the number of cycles
// subtracted, counted up to 2; none for a NaN.
inline int wrap(float &phase) {
    constexpr float step = units_per_cycle;
    constexpr float far = 68719476736.0f;  // 2^36: from here on a float's spacing is 8192 or more
    // Ordered so that a phase in the cycle takes two tests and a NaN falls through both
    // branches: a select for it would lengthen the chain from sample to sample.
    if (phase <= step) {
        if (phase >= 0.0f) return 0;
        if (phase >= -step) {
            phase += step;
        } else if (phase <= -far) {
            phase = 0.0f;
        } else {
            const float rest = phase - nearest_whole_cycles(phase, -far);
            phase = rest < 0.0f ? rest + step : rest;
        }
        return 0;
    }
    if (phase > step) {
        if (phase <= 2.0f * step) {
            phase -= step;
            return 1;
        }
        if (phase >= far) {
            phase = step;
        } else {
            const float rest = phase - nearest_whole_cycles(phase, far);
            phase = rest > 0.0f ? rest : rest + step;
        }
        return 2;
    }
    phase = 0.0f;
    return 0;
}

// pow, skipping the call only where the result is exact on every conforming libm.
inline double raise(double base, double exponent) {
    if (exponent == 0.0) return 1.0;
    if (exponent == 1.0) return base;
    return std::pow(base, exponent);
}

// The output sample for a result computed in double precision: rounded to nearest, and
// a zero of its sign below the smallest normal float. Hosts run DSP flushing subnormals
// to zero, and x86 and ARM judge a result just below the smallest normal differently
// (after rounding and before); deciding here makes every host store the same sample.
// Rounding keeps the sign, so the zero takes the rounded value's; no branch, so that
// the output loop vectorizes.
inline t_sample to_sample(double result) {
    const float rounded = static_cast<float>(result);
    return std::fabs(result) < 0x1p-126 ? std::copysign(0.0f, rounded) : rounded;
}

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

// The processor's floating-point control register: MXCSR on x86, FPSCR on 32-bit ARM,
// FPCR on AArch64. Read and written inline, with no call.
#if defined(__x86_64__) || defined(__i386__)
using fp_mode = unsigned int;
inline fp_mode read_fp_mode() { return _mm_getcsr(); }
inline void write_fp_mode(fp_mode mode) { _mm_setcsr(mode); }
// Every exception masked, round to nearest, no flush-to-zero, no denormals-are-zero.
inline fp_mode ieee_fp_mode(fp_mode) { return 0x1f80u; }
inline fp_mode flush_to_zero_fp_mode(fp_mode mode) { return mode | 0x8040u; }
#elif defined(__aarch64__)
using fp_mode = std::uint64_t;
inline fp_mode read_fp_mode() {
    fp_mode mode;
    __asm__ volatile("mrs %0, fpcr" : "=r"(mode));
    return mode;
}
inline void write_fp_mode(fp_mode mode) { __asm__ volatile("msr fpcr, %0" : : "r"(mode) : "memory"); }
// Clears AHP, DN, FZ, RMode, FZ16 and the trap enables.
inline fp_mode ieee_fp_mode(fp_mode mode) { return mode & ~fp_mode{0x07c89f00u}; }
inline fp_mode flush_to_zero_fp_mode(fp_mode mode) { return mode | fp_mode{0x01000000u}; }
#elif defined(__arm__) && defined(__ARM_FP)
using fp_mode = std::uint32_t;
inline fp_mode read_fp_mode() {
    fp_mode mode;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(mode));
    return mode;
}
inline void write_fp_mode(fp_mode mode) { __asm__ volatile("vmsr fpscr, %0" : : "r"(mode) : "memory"); }
// Clears AHP, DN, FZ, RMode, Stride, FZ16, Len and the trap enables.
inline fp_mode ieee_fp_mode(fp_mode mode) { return mode & ~fp_mode{0x07ff9f00u}; }
inline fp_mode flush_to_zero_fp_mode(fp_mode mode) { return mode | 0x01000000u; }
#else
#error "wavetrove sets the floating-point mode of its perform routines: no known register for this processor"
#endif

// Holds the IEEE default mode for as long as it lives and puts the host's back after.
// Pd never sets the mode itself; hosts run DSP in whatever mode their start-up code
// left (Debian's builds flush subnormals to zero, Pd on macOS keeps them), and the
// classes' arithmetic is the IEEE one on every host only if the modules choose it.
class ieee_arithmetic {
public:
    ieee_arithmetic() : host_(read_fp_mode()) { write_fp_mode(ieee_fp_mode(host_)); }
    ~ieee_arithmetic() { write_fp_mode(host_); }
    ieee_arithmetic(const ieee_arithmetic &) = delete;
    ieee_arithmetic &operator=(const ieee_arithmetic &) = delete;

private:
    fp_mode host_;
};

// Samples per chunk: enough independent cos and pow calls to overlap, small enough
// to stay on the stack and in the L1 cache. Windows compilers probe every page of a
// frame beyond 4 KiB with a call (___chkstk_ms): there a chunk of 16 keeps the perform
// routine's frame, with the vector path's arrays, within one page. The chunk changes no
// sample, only their grouping.
#ifdef _WIN32
constexpr int chunk = 16;
#else
constexpr int chunk = 64;
#endif

// What a shape without state of its own inherits.
template <class Record>
struct shape_base {
    using record = Record;
    struct state {};
    static void add_methods(t_class *) {}
    static void init(Record &) {}
    // A channel beyond the first, started beside the object's own (channel 0): the
    // class's own fields of the record, which the frame does not know.
    static void init_channel(Record &, const Record &, int) {}
    static state load(const Record &) { return {}; }
    static void store(Record &, const state &) {}
    template <class Lanes>
    static void sequential(state &, Lanes &, int) {}
    template <class Lanes>
    static void cycles_subtracted(state &, Lanes &, int, int) {}
};

// The host keeps every method as a pointer to a function of no arguments.
template <class Function>
t_method as_method(Function *f) {
    return reinterpret_cast<t_method>(f);
}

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

// Chosen at setup; a static of its own in each module.
static set_multiout_function set_multiout = nullptr;

// The class's perform routine for this processor (its exported one, or a build of it for
// the processor's vector unit), chosen at setup and scheduled by the "dsp" method.
static t_perfroutine scheduled_perform = nullptr;

template <class Shape>
t_perfroutine perform_for_this_processor(t_perfroutine baseline);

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

template <class Shape>
t_class *register_class(const char *name, void *(*create)(t_symbol *, int, t_atom *),
                        void (*dsp_method)(typename Shape::record *, t_signal **),
                        void (*phase_method)(typename Shape::record *, t_float), t_perfroutine perform,
                        const char *banner) {
    using record = typename Shape::record;
    static_assert(std::is_standard_layout_v<record>, "the host sees the record as a C struct");
    static_assert(offsetof(record, obj) == 0, "the host header comes first");
    constexpr int multichannel_flag = 0x10;  // CLASS_MULTICHANNEL of Pd 0.54 and later
    set_multiout = multichannel_host();
    scheduled_perform = perform_for_this_processor<Shape>(perform);
    // Without multichannel signals, registered exactly as by hosts before them.
    t_class *c = set_multiout
                     ? class_new(gensym(name), reinterpret_cast<t_newmethod>(as_method(create)),
                                 as_method(release<Shape>), sizeof(multichannel_object<record>),
                                 multichannel_flag, A_GIMME, A_NULL)
                     : class_new(gensym(name), reinterpret_cast<t_newmethod>(as_method(create)), nullptr,
                                 sizeof(record), 0, A_GIMME, A_NULL);
    class_domainsignalin(c, static_cast<int>(offsetof(record, x_f)));
    class_addmethod(c, as_method(dsp_method), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(c, as_method(phase_method), gensym("ft1"), A_FLOAT, A_NULL);
    Shape::add_methods(c);
    post("%s", banner);
    return c;
}

// A channel's oscillator as a new object starts it, at the object's sample rate.
template <class Shape>
void start(typename Shape::record &x, t_float rate) {
    x.x_phase = 0.0f;
    x.x_twopi = 6.2831855f;
    x.x_sr = rate;
    x.x_sifactor = units_per_cycle / rate;
}

template <class Shape>
void *construct(t_class *c) {
    auto *x = reinterpret_cast<typename Shape::record *>(pd_new(c));
    for (int inlet = 1; inlet < Shape::inlet_count; ++inlet)
        inlet_new(&x->obj, &x->obj.ob_pd, &s_signal, &s_signal);
    inlet_new(&x->obj, &x->obj.ob_pd, &s_float, gensym("ft1"));
    outlet_new(&x->obj, &s_signal);
    start<Shape>(*x, sys_getsr());
    Shape::init(*x);
    return x;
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

// As many output channels as the widest input has; a narrower input is used again
// from its first channel on, so that a single channel feeds every one.
template <class Shape>
void multichannel_dsp(typename Shape::record *x, t_signal **sp) {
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
        schedule(c == 0 ? x : &more.records[c - 1], channel_in, out + c * n, n, scheduled_perform);
    }
}

template <class Shape>
void dsp(typename Shape::record *x, t_signal **sp) {
    constexpr std::size_t inlets = Shape::inlet_count;
    if (set_multiout) {
        multichannel_dsp<Shape>(x, sp);
        return;
    }
    if (!follow_rate(x, sp[0]->s_sr)) return;
    std::array<t_sample *, inlets> in;
    for (std::size_t i = 0; i < inlets; ++i) in[i] = sp[i]->s_vec;
    schedule(x, in, sp[inlets]->s_vec, sp[0]->s_n, scheduled_perform);
}

// Every channel jumps to the same phase.
template <class Record>
void set_phase(Record *x, t_float f) {
    constexpr float scale_input = units_per_cycle;
    x->x_phase = f * scale_input;
    for_each_extra_channel(x, [x](Record &channel, int) { channel.x_phase = x->x_phase; });
}

template <class Shape>
using chunk_inputs = std::array<const t_sample *, Shape::inlet_count>;

// A chunk's outputs from its lanes, by the library's cos and pow on every lane: every
// cos, the pow bases, every pow and the outputs. Returns the number of lanes computed so.
struct library_calls {
    template <class Shape>
    [[gnu::always_inline]] static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        double curve[chunk];
        // One loop for the padding too: a fill loop of its own becomes a call to
        // memset_pattern16 on Darwin.
        for (int i = 0; i < chunk; ++i) curve[i] = i < count ? std::cos(l.angle[i]) : 1.0;
        for (int i = 0; i < chunk; ++i) curve[i] = Shape::base(l, i, curve[i]);
        for (int i = 0; i < count; ++i) curve[i] = raise(curve[i], l.exponent[i]);
        if (count == chunk) {
            for (int i = 0; i < chunk; ++i) out[i] = Shape::output(l, i, curve[i]);
        } else {
            for (int i = 0; i < count; ++i) out[i] = Shape::output(l, i, curve[i]);
        }
        return count;
    }
};

#if defined(__x86_64__)
// A chunk's outputs from cos and pow evaluated in vectors, every lane with an enclosure
// of what the library's calls would give (verified_math.hpp). Both ends of the cos
// enclosure go through the class's own base, which is monotone in the cosine; both ends
// of the pow enclosure through its own output, monotone in the power. A lane whose two
// output floats are the same is decided; every other lane is computed by the library
// calls, exactly as library_calls does. A chunk where most lanes of a sample cannot be
// decided (a cos argument out of reach, a base spread wider than its power allows) goes
// to library_calls whole. Returns the number of lanes computed by the library.
struct verified_vectors {
    template <class Shape>
    [[gnu::always_inline]] static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        // The base's enclosure from the cosine's, ordered (base may fall as the cosine rises).
        const auto enclose_base = [&l](int i, double &lo, double &hi) {
            const verified::cos_enclosure c = verified::enclose_cos(l.angle[i]);
            const double from_lo = Shape::base(l, i, c.lo), from_hi = Shape::base(l, i, c.hi);
            lo = from_lo < from_hi ? from_lo : from_hi;
            hi = from_lo < from_hi ? from_hi : from_lo;
        };
        // Whether a lane is likely to be left to the library: a cos argument out of reach,
        // a base spread wider than its power allows, or a power beyond pow's reach
        // (|p log2 b| estimated from b's exponent field, 1 to 2046 for a normal b, so that
        // |log2 b| < |field - 1023| + 1). Only a guess for the chunk: every lane is
        // decided, or not, by its own enclosures.
        const auto hopeless = [&l](int i, double lo, double hi) {
            const double power = l.exponent[i];
            const bool narrow = (hi - lo) * std::fabs(power) < 0x1p-24 * lo;
            const auto field = static_cast<double>(static_cast<int>((verified::bits_of(lo) >> 52) & 0x7ffu));
            const bool reached = power == 1.0 || std::fabs(power) * (std::fabs(field - 1023.0) + 1.0) <= 1000.0;
            return power != 0.0 && !(narrow && reached);
        };
        // Two lanes tried first, the first and the middle one: where both are hopeless, as
        // in a parked object (a new one with nothing connected), the chunk goes to the
        // library whole for the cost of two enclosures.
        int first_hopeless = 0;
        for (const int i : {0, count / 2}) {
            double lo, hi;
            enclose_base(i, lo, hi);
            first_hopeless += hopeless(i, lo, hi);
        }
        if (first_hopeless == 2) return library_calls::outputs<Shape>(l, count, out);

        double base_lo[chunk], base_hi[chunk];
        for (int i = 0; i < chunk; ++i) enclose_base(i, base_lo[i], base_hi[i]);
        // Then eight spread over the chunk, likewise; where none has a power that takes
        // pow, pow's enclosure is left out, and a lane with such a power that the sample
        // missed goes to the library.
        int hopeless_lanes = 0, powers = 0;
        for (int k = 0; k < 8; ++k) {
            const int i = k * count / 8;
            hopeless_lanes += hopeless(i, base_lo[i], base_hi[i]);
            powers += l.exponent[i] != 0.0 && l.exponent[i] != 1.0;
        }
        if (hopeless_lanes > 4) return library_calls::outputs<Shape>(l, count, out);

        double spread[chunk], pow_lo[chunk], pow_hi[chunk];
        const bool pow_taken = powers > 0;
        const double *raised_lo = base_lo, *raised_hi = base_hi;  // read only where pow is taken
        if (pow_taken) {
            for (int i = 0; i < chunk; ++i) spread[i] = (base_hi[i] - base_lo[i]) / base_lo[i];
            verified::enclose_pow<chunk>(base_lo, spread, l.exponent, pow_lo, pow_hi);
            raised_lo = pow_lo;
            raised_hi = pow_hi;
        }
        std::uint32_t decided[chunk];
        auto decide = [&](int i) {
            const double power = l.exponent[i];
            // The powers raise() takes without pow: 0 gives 1 whatever the base, 1 the base.
            const bool none = power == 0.0, base_itself = power == 1.0;
            constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
            const double pow_lo_i = pow_taken ? raised_lo[i] : unknown, pow_hi_i = pow_taken ? raised_hi[i] : unknown;
            const double lo = none ? 1.0 : base_itself ? base_lo[i] : pow_lo_i;
            const double hi = none ? 1.0 : base_itself ? base_hi[i] : pow_hi_i;
            const t_sample out_lo = Shape::output(l, i, lo), out_hi = Shape::output(l, i, hi);
            // A NaN output is undecided too: it may stand for a lane out of reach. In bits,
            // one condition to a select: two at once keep the loop from vectorizing.
            const std::uint32_t lo_bits = verified::bits_of(out_lo);
            const std::uint32_t nan = (lo_bits & 0x7fffffffu) > 0x7f800000u ? 1u : 0u;
            decided[i] = ((lo_bits ^ verified::bits_of(out_hi)) | nan) == 0u ? 1u : 0u;
            return out_lo;
        };
        // Straight into the outlet: a copy loop becomes a call to memcpy on Darwin. (GCC
        // vectorizes this loop for SSE2 with its count, not with the chunk's.)
        for (int i = 0; i < count; ++i) out[i] = decide(i);

        int undecided[chunk];
        int calls = 0;
        for (int i = 0; i < count; ++i) {
            undecided[calls] = i;
            calls += decided[i] ? 0 : 1;
        }
        double *curve = spread;  // free again
        for (int j = 0; j < calls; ++j) curve[j] = std::cos(l.angle[undecided[j]]);
        for (int j = 0; j < calls; ++j) curve[j] = Shape::base(l, undecided[j], curve[j]);
        for (int j = 0; j < calls; ++j) curve[j] = raise(curve[j], l.exponent[undecided[j]]);
        for (int j = 0; j < calls; ++j) out[undecided[j]] = Shape::output(l, undecided[j], curve[j]);
        return calls;
    }
};
using chunk_evaluation = verified_vectors;
#else
using chunk_evaluation = library_calls;
#endif

// Per chunk: first the sequential part, sample by sample (the phase, its wrap and the
// class's own state); then the class computes every sample's cos argument and its
// other values from those, lane by lane, in loops of a fixed length that the compiler
// can vectorize; then the outputs, by the chunk evaluation.
template <class Shape, class Evaluation = chunk_evaluation>
t_int *perform(t_int *w) {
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
        for (int i = 0; i < chunk; ++i) {
            phases[i] = phase;
            if (i >= count) {
                typename Shape::state scratch = state;  // padding: any state will do
                Shape::sequential(scratch, l, i);
                continue;
            }
            Shape::sequential(state, l, i);
            const float si = src[0][i] * si_factor;
            phase = phase + si;
            if (const int cycles = wrap(phase)) Shape::cycles_subtracted(state, l, i, cycles);
        }
        Shape::shape(l, phases, src, twopi);
        Evaluation::template outputs<Shape>(l, count, out + start);
    }

    x->x_phase = phase;
    Shape::store(*x, state);
    return w + inlets + 4;
}

#if defined(__x86_64__) && !defined(_WIN32)
// The same perform routine compiled for processors with AVX2, everything it calls
// inlined into it, so that it calls nothing but cos and pow and its vectors are twice
// as wide. Not on Windows: GCC there cannot align the stack for 32-byte spills.
template <class Shape>
__attribute__((target("avx2"), flatten)) t_int *perform_avx2(t_int *w) {
    return perform<Shape>(w);
}

// Whether the processor has AVX2 and the system saves its registers.
inline bool processor_has_avx2() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
    unsigned saved, saved_high;
    __asm__("xgetbv" : "=a"(saved), "=d"(saved_high) : "c"(0));
    return (saved & 6u) == 6u && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

// The perform routine for this processor, chosen once at setup: `baseline` (the class's
// exported perform<Shape>), or perform_avx2<Shape> where the processor has AVX2.
template <class Shape>
t_perfroutine perform_for_this_processor(t_perfroutine baseline) {
    return processor_has_avx2() ? perform_avx2<Shape> : baseline;
}
#else
template <class Shape>
t_perfroutine perform_for_this_processor(t_perfroutine baseline) {
    return baseline;
}
#endif

}  // namespace wavetrove
