// The patch of a run: the set played into one object of each class at Pd's block, the
// outputs and the inputs as played recorded by golden_tap~, the probe beside them.
#pragma once

#include "input_set.hpp"

#include <string>
#include <vector>

namespace golden {

std::string golden_patch(const std::vector<class_set> &sets);

}  // namespace golden
