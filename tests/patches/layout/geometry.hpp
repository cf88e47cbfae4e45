// Distances on a canvas, for the clearance between cords and boxes.
#pragma once

#include "patch_layout.hpp"

namespace layout {

// The distance between a segment and a rectangle; 0 where they meet.
double segment_to_rect(double ax, double ay, double bx, double by, const rect &r);

}  // namespace layout
