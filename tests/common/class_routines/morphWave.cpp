// morphWave~'s routines, from its own source.
#include "morphWave~.cpp"
#include "class_routines.hpp"

const routines::class_routines routines::morphWave = routines::routines_of<rise_fall_wave>("morphWave");
