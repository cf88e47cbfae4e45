// The processor dispatch: the perform routine scheduled for this processor, chosen once
// at setup: on x86-64 an AVX2 build of the frame's perform loop where the processor has
// AVX2, elsewhere the class's exported routine. Relies on the perform loop.
#pragma once

#include <m_pd.h>

#include "chunk_evaluation.hpp"
#include "perform_loop.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace wavetrove {

// A benchmark build defines WAVETROVE_BASELINE_ROUTINE_ONLY to time the baseline routine
// on a processor that has AVX2.
#if defined(__x86_64__) && !defined(WAVETROVE_BASELINE_ROUTINE_ONLY)
// The same perform routine compiled for processors with AVX2, everything it calls
// inlined into it, so that it calls nothing but cos and pow and its vectors are twice
// as wide. GCC for Windows cannot align the stack for 32-byte spills: there the
// assembler encodes its aligned vector moves as unaligned ones (wavetrove/CMakeLists.txt).
// The largest advance it takes the phase in closed form for (perform_loop.hpp).
constexpr int avx2_closed_form_up_to = 40;  // 234 Hz at 48 kHz

template <class Shape, int closed_form_up_to = avx2_closed_form_up_to>
__attribute__((target("avx2"), flatten)) t_int *perform_avx2(t_int *w) {
    return perform<Shape, chunk_evaluation, closed_form_up_to>(w);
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
