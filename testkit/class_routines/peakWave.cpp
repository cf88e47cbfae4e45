// peakWave~'s routines, from its shape.
#include "peakWave~.hpp"
#include "class_routines.hpp"

static const routines::added routines_added{routines::routines_of<wavetrove::peakWave_shape>("peakWave")};
