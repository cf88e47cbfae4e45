// strayWave~'s routines, from its shape.
#include "strayWave~.hpp"
#include "class_routines.hpp"

static const routines::added routines_added{routines::routines_of<wavetrove::strayWave_shape>("strayWave")};
