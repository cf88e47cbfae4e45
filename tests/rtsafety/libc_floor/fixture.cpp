// A module with a class's five entry points that calls cos and pow, for the check of the
// C-library versions a module binds and of the host's symbols it imports.
#include <cmath>

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

FIXTURE_EXPORT double fixture_perform(double x, double y) { return std::pow(x, y) + std::cos(x); }
FIXTURE_EXPORT void fixture_dsp() {}
FIXTURE_EXPORT void fixture_ft1() {}
#ifdef FIXTURE_HOST_DATA
extern "C" char s_signal;
FIXTURE_EXPORT void *fixture_new() { return &s_signal; }
#else
FIXTURE_EXPORT void fixture_new() {}
#endif
FIXTURE_EXPORT void fixture_tilde_setup() {}
