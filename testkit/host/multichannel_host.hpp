// The test host as a host of multichannel signals (multichannel_host.cpp).
#pragma once

#include "pd_test_host.hpp"

#include <vector>

namespace testhost::multichannel {

// The channel count of each signal_setmultiout call since the test cleared it.
extern std::vector<int> requested;
// The signal an output becomes, as Pd may hand an output an input's signal; null for a
// new signal of the requested channels and the placeholder's length and rate.
extern t_signal *takes_over;

}  // namespace testhost::multichannel
