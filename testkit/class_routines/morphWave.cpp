// morphWave~'s routines, from its own source.
#include "morphWave~.cpp"
#include "class_routines.hpp"

static const routines::added routines_added{routines::routines_of<rise_fall_wave>("morphWave")};
