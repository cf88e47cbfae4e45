// peakWave~'s routines, from its own source.
#include "peakWave~.cpp"
#include "class_routines.hpp"

static const routines::added routines_added{routines::routines_of<bump_wave>("peakWave")};
