// morphWave~'s routines, from its shape.
#include "morphWave~.hpp"
#include "class_routines.hpp"

static const routines::added routines_added{routines::routines_of<wavetrove::morphWave_shape>("morphWave")};
