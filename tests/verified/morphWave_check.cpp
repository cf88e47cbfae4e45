// morphWave~'s own shape, from its source.
#include "morphWave~.cpp"
#include "vector_path_check.hpp"

const check::class_check check::morphWave_check = {
    "morphWave",
    {role::frequency, role::phase_mod, role::xfade, role::breakpoint, role::power, role::power},
    check::run_class<rise_fall_wave>};
