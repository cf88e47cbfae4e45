// strayWave~'s routines, from its own source.
#include "strayWave~.cpp"
#include "class_routines.hpp"

static const routines::added routines_added{routines::routines_of<glide_wave>("strayWave")};
