// Inlets and outlets: how many a box has, and where Pd attaches a cord to one.
#pragma once

#include "patch_layout.hpp"

#include <string>
#include <utility>
#include <vector>

namespace layout {

// Inlets and outlets of the vanilla classes that connected boxes use, by class and
// argument count; the collection's own come from its class table. {-1, -1}: unknown.
std::pair<int, int> iolets(const std::string &cls, const std::vector<std::string> &args);

// Where Pd attaches a cord to the k-th of n iolets along a box's edge (src/g_canvas.c).
int iolet_x(const rect &box, int k, int n);

}  // namespace layout
