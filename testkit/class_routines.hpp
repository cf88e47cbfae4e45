// Each class's perform routine in every build the frame makes of it, for the checks
// and the benchmark, which compile the class sources themselves (class_routines/).
#pragma once

#include "oscframe.hpp"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace routines {

// The vector path with a count of the lanes it leaves to the library, per thread.
struct counted_vectors {
    static inline thread_local long library_lanes = 0;
    template <class Shape>
    static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        const int calls = wavetrove::verified_vectors::outputs<Shape>(l, count, out);
        library_lanes += calls;
        return calls;
    }
};

// Every lane by the library's cos and pow, one sample after another, with none of the
// chunk's shortcuts: what every other routine must give bit for bit.
struct every_call {
    template <class Shape>
    static int outputs(const typename Shape::lanes &l, int count, t_sample *out) {
        for (int i = 0; i < count; ++i)
            out[i] = Shape::output(l, i, wavetrove::raise(Shape::base(l, i, std::cos(l.angle[i])), l.exponent[i]));
        return count;
    }
};

inline bool has_avx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();  // may run before the library has set it up
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

inline bool has_fma() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return has_avx2() && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// The AVX2 build with FMA, for a class whose own enclosure has one.
template <class Shape>
t_perfroutine fma_routine() {
#if defined(__x86_64__)
    if constexpr (wavetrove::encloses_base<Shape>::value) return has_fma() ? wavetrove::perform_avx2_fma<Shape> : nullptr;
#endif
    return nullptr;
}

struct class_routines {
    const char *name;
    std::size_t record_size;
    void (*init)(void *record);  // as construct() leaves it, at 48 kHz
    void (*set_phase)(void *record, float cycles);
    t_perfroutine reference;     // every lane by the library's calls (every_call), the phase sample by sample
    t_perfroutine library;       // the library calls alone, the build without vectors
    t_perfroutine vectors;       // the routine the module exports
    t_perfroutine avx2;          // its AVX2 build; null where the processor has no AVX2
    t_perfroutine avx2_fma;      // its AVX2 build with FMA; null where the processor or the
                                 // class has none
    t_perfroutine counted;       // the vector path counting its library lanes
    // The vector path and its AVX2 build with the phase sample by sample, and as built
    // (in closed form where the frequency holds, up to the build's advance).
    t_perfroutine vectors_by_chain[2], avx2_by_chain[2];
};

// Shape::init may count objects in the Pd instance's record (strayWave~): the record's
// class made first, as setup makes it, and the test host's symbol table reached by one
// thread at a time (a flag: mingw's win32 threads have no std::mutex).
template <class Shape>
void init_as_constructed(typename Shape::record &x) {
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    static bool registered = false;
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
    if (!registered) {
        wavetrove::register_instance_record<Shape>();
        registered = true;
    }
    Shape::init(x);
    busy.clear(std::memory_order_release);
}

template <class Shape>
class_routines routines_of(const char *name) {
    using record = typename Shape::record;
    return {name,
            sizeof(record),
            [](void *p) {
                record x;
                std::memset(&x, 0, sizeof x);
                x.x_twopi = 6.2831855f;
                x.x_sr = 48000.0f;
                x.x_sifactor = 8192.0f / 48000.0f;
                init_as_constructed<Shape>(x);
                std::memcpy(p, &x, sizeof x);
            },
            [](void *p, float cycles) { wavetrove::set_phase(static_cast<record *>(p), cycles); },
            wavetrove::perform<Shape, every_call, 0>,
            wavetrove::perform<Shape, wavetrove::library_calls>,
            wavetrove::perform<Shape>,
#if defined(__x86_64__)
            has_avx2() ? wavetrove::perform_avx2<Shape> : nullptr,
#else
            nullptr,
#endif
            fma_routine<Shape>(),
            wavetrove::perform<Shape, counted_vectors>,
            {wavetrove::perform<Shape, wavetrove::chunk_evaluation, 0>, wavetrove::perform<Shape>},
#if defined(__x86_64__)
            {has_avx2() ? wavetrove::perform_avx2<Shape, 0> : nullptr, has_avx2() ? wavetrove::perform_avx2<Shape> : nullptr}
#else
            {nullptr, nullptr}
#endif
    };
}

// The routines of every class compiled in: each source of class_routines/ (one per class
// of cmake/classes.txt) adds its own while the program starts, before main.
inline std::vector<class_routines> &compiled() {
    static std::vector<class_routines> all;
    return all;
}

struct added {
    explicit added(const class_routines &r) { compiled().push_back(r); }
};

// By module name ("peakWave").
inline const class_routines &of(const std::string &module) {
    for (const class_routines &r : compiled())
        if (module == r.name) return r;
    throw std::invalid_argument("no routines for " + module);
}

}  // namespace routines
