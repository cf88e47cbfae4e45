// The floating-point mode the perform routines run in: the processor's control
// register read and written inline, and a guard that holds the IEEE default mode for
// a perform call. Relies on the compiler's intrinsics and inline assembly alone.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace wavetrove {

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

}  // namespace wavetrove
