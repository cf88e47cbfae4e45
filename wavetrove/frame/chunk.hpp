// The chunk: how many samples the perform loop takes through each stage at once, the
// length of every lane loop. Relies on nothing.
#pragma once

namespace wavetrove {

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

}  // namespace wavetrove
