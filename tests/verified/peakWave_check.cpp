// peakWave~'s own shape, from its source.
#include "peakWave~.cpp"
#include "vector_path_check.hpp"

const check::class_check check::peakWave_check = {
    "peakWave", {role::frequency, role::phase_mod, role::power}, check::run_class<bump_wave>};
