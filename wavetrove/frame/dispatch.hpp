// The processor dispatch: the perform routine scheduled for this processor, chosen once
// at setup: on x86-64 an AVX2 build of the frame's perform loop where the processor has
// AVX2 (with fused multiply-adds too, for a shape whose own enclosure was proven in that
// order, where it has FMA), elsewhere the class's exported routine. Relies on the perform
// loop.
#pragma once

#include <m_pd.h>

#include "chunk_evaluation.hpp"
#include "chunk_needs.hpp"
#include "perform_loop.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace wavetrove {

// A benchmark build defines WAVETROVE_BASELINE_ROUTINE_ONLY to time the baseline routine
// on a processor that has AVX2.
#if defined(__x86_64__) && !defined(WAVETROVE_BASELINE_ROUTINE_ONLY)
// The largest advance the AVX2 builds take the phase in closed form for (perform_loop.hpp).
constexpr int avx2_closed_form_up_to = 40;  // 234 Hz at 48 kHz

// The same perform routine compiled for processors with AVX2, everything it calls
// inlined into it, so that it calls nothing but cos and pow and its vectors are twice
// as wide. GCC for Windows cannot align the stack for 32-byte spills: there the
// assembler encodes its aligned vector moves as unaligned ones (wavetrove/CMakeLists.txt).
// target("avx2") allows no FMA instruction (and -ffp-contract=off keeps the compiler
// from fusing on its own): a hypervisor may offer AVX2 without FMA.
template <class Shape, int closed_form_up_to = avx2_closed_form_up_to>
__attribute__((target("avx2"), flatten)) t_int *perform_avx2(t_int *w) {
    return perform<Shape, chunk_evaluation, closed_form_up_to>(w);
}

// And with FMA, for a shape that encloses its own base (encloses_base): its kernel's
// explicit fused multiply-adds, the order its exhaustive check was also run in.
template <class Shape, int closed_form_up_to = avx2_closed_form_up_to>
__attribute__((target("avx2,fma"), flatten)) t_int *perform_avx2_fma(t_int *w) {
    return perform<Shape, vector_evaluation<true>, closed_form_up_to>(w);
}

// What the processor says of itself: CPUID leaf 1's ECX, the register state the system
// saves (XCR0, 0 where the system does not say: no OSXSAVE) and leaf 7's EBX (0 where
// the processor has no leaf 7).
struct processor_bits {
    unsigned leaf1_ecx, xcr0, leaf7_ebx;
};

enum class routine_build { baseline, avx2, avx2_fma };

// The build for those bits: AVX2 where the processor has AVX and AVX2 and the system
// saves the registers (XMM and YMM state), FMA on top where it has that too.
constexpr routine_build build_for(processor_bits p) {
    constexpr unsigned fma = 1u << 12;  // leaf 1 ECX
    const bool avx = (p.leaf1_ecx & bit_OSXSAVE) && (p.leaf1_ecx & bit_AVX) && (p.xcr0 & 6u) == 6u;
    if (!avx || !(p.leaf7_ebx & bit_AVX2)) return routine_build::baseline;
    return (p.leaf1_ecx & fma) ? routine_build::avx2_fma : routine_build::avx2;
}

inline processor_bits this_processor() {
    processor_bits p{0u, 0u, 0u};
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return p;
    p.leaf1_ecx = c;
    if (c & bit_OSXSAVE) {
        unsigned saved_high;
        __asm__("xgetbv" : "=a"(p.xcr0), "=d"(saved_high) : "c"(0));
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) p.leaf7_ebx = b;
    return p;
}

// The perform routine for this processor, chosen once at setup: `baseline` (the class's
// exported perform<Shape>), perform_avx2<Shape> where the processor has AVX2, or
// perform_avx2_fma<Shape> for a shape with a fused kernel where it has FMA too.
template <class Shape>
t_perfroutine perform_for_this_processor(t_perfroutine baseline) {
    switch (build_for(this_processor())) {
    case routine_build::avx2_fma:
        if constexpr (encloses_base<Shape>::value) return perform_avx2_fma<Shape>;
        return perform_avx2<Shape>;
    case routine_build::avx2: return perform_avx2<Shape>;
    default: return baseline;
    }
}
#else
template <class Shape>
t_perfroutine perform_for_this_processor(t_perfroutine baseline) {
    return baseline;
}
#endif

}  // namespace wavetrove
