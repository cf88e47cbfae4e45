// The evaluation of cos and pow for a chunk's lanes, the platform's choice of two
// strategies of one interface: library_calls (library_calls.hpp), the C library's cos and
// pow on every lane, and on x86-64 and 64-bit ARM verified_vectors
// (vector_evaluation.hpp), cos and pow in vectors with enclosures of the library's
// results, the library called only for the lanes they leave undecided. Both leave cos out
// of a chunk whose every lane weighs it by +0 (cosine_ignored), and then take powers of
// 1/2 and 2 by the enclosures of the square root and the square.
#pragma once

#include "library_calls.hpp"

// 32-bit ARM has no vector unit for doubles (VFPv2): there the enclosures would cost
// more than the calls.
#if defined(__x86_64__) || defined(__aarch64__)
#include "vector_evaluation.hpp"
#endif

namespace wavetrove {

#if defined(__x86_64__) || defined(__aarch64__)
using chunk_evaluation = verified_vectors;
#else
using chunk_evaluation = library_calls;
#endif

}  // namespace wavetrove
