/*
 * Measures how far a straight segment stays from an axis-aligned rectangle. segment_to_rect first
 * returns 0 for an end inside the rectangle or a crossing of a diagonal, and only then takes the
 * shortest distance from the ends to the rectangle and from the corners to the segment. The
 * helpers hold no state.
 */
#include "geometry.hpp"

#include <algorithm>
#include <cmath>

namespace layout {
namespace {

double point_to_rect(double px, double py, const rect &r) {
    const double dx = std::max({static_cast<double>(r.x1) - px, 0.0, px - static_cast<double>(r.x2)});
    const double dy = std::max({static_cast<double>(r.y1) - py, 0.0, py - static_cast<double>(r.y2)});
    return std::hypot(dx, dy);
}

double point_to_segment(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double length2 = vx * vx + vy * vy;
    // A segment of no length has no direction to project on, so t stays 0 and the distance is to
    // its one point.
    double t = length2 > 0.0 ? ((px - ax) * vx + (py - ay) * vy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

bool segments_cross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    auto side = [](double ox, double oy, double px, double py, double qx, double qy) {
        const double c = (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
        return (c > 0.0) - (c < 0.0);
    };
    return side(ax, ay, bx, by, cx, cy) * side(ax, ay, bx, by, dx, dy) <= 0 &&
           side(cx, cy, dx, dy, ax, ay) * side(cx, cy, dx, dy, bx, by) <= 0;
}

}  // namespace

double segment_to_rect(double ax, double ay, double bx, double by, const rect &r) {
    const double x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    if (point_to_rect(ax, ay, r) == 0.0 || point_to_rect(bx, by, r) == 0.0) return 0.0;
    // With both ends outside, a segment through the rectangle parts its corners and so meets a
    // diagonal.
    if (segments_cross(ax, ay, bx, by, x1, y1, x2, y2) || segments_cross(ax, ay, bx, by, x1, y2, x2, y1)) return 0.0;
    return std::min({point_to_rect(ax, ay, r), point_to_rect(bx, by, r), point_to_segment(x1, y1, ax, ay, bx, by),
                     point_to_segment(x2, y1, ax, ay, bx, by), point_to_segment(x1, y2, ax, ay, bx, by),
                     point_to_segment(x2, y2, ax, ay, bx, by)});
}

}  // namespace layout
