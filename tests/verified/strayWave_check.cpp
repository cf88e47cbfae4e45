// strayWave~'s own shape, from its source.
#include "strayWave~.cpp"
#include "vector_path_check.hpp"

const check::class_check check::strayWave_check = {
    "strayWave", {role::frequency, role::xfade, role::power}, check::run_class<glide_wave>};
