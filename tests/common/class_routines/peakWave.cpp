// peakWave~'s routines, from its own source.
#include "peakWave~.cpp"
#include "class_routines.hpp"

const routines::class_routines routines::peakWave = routines::routines_of<bump_wave>("peakWave");
