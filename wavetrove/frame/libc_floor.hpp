// The C library's cos and pow bound to the oldest version of each that the C library of
// the architecture has: GLIBC_2.2.5 on x86-64, GLIBC_2.4 on 32-bit ARM, GLIBC_2.17 on
// 64-bit ARM. A module built against a newer C library then loads with every older one
// too; the default pow of 2.29 and later (pow@GLIBC_2.29) would keep it from loading
// before 2.29. Both give the same results: the older one is the newer one wrapped in the
// old error handling, which returns what the newer one does. The binding holds for the translation unit that includes this,
// which must be the one that calls them. Other C libraries and architectures are left as
// they are.
#pragma once

#include <cmath>

#if defined(__linux__) && defined(__GLIBC__)
#if defined(__x86_64__)
#define WAVETROVE_LIBC_FLOOR "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define WAVETROVE_LIBC_FLOOR "GLIBC_2.17"
#elif defined(__arm__)
#define WAVETROVE_LIBC_FLOOR "GLIBC_2.4"
#endif
#ifdef WAVETROVE_LIBC_FLOOR
__asm__(".symver cos, cos@" WAVETROVE_LIBC_FLOOR);
__asm__(".symver pow, pow@" WAVETROVE_LIBC_FLOOR);
#undef WAVETROVE_LIBC_FLOOR
#endif
#endif
