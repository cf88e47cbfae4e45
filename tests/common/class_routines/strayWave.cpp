// strayWave~'s routines, from its own source.
#include "strayWave~.cpp"
#include "class_routines.hpp"

const routines::class_routines routines::strayWave = routines::routines_of<glide_wave>("strayWave");
