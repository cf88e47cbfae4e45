// What a user would see collide on the laid-out canvases, and the iolets the checker counted.
#include "geometry.hpp"
#include "iolets.hpp"
#include "patch_layout.hpp"

#include <algorithm>

namespace layout {
namespace {

std::string where(const canvas &c) { return c.name.empty() ? "patch" : "[pd " + c.name + "]"; }

// Corners in canvas pixels, so (10,20)-(70,41) is a box 60 wide and 21 high.
std::string at(const rect &r) {
    return "(" + std::to_string(r.x1) + "," + std::to_string(r.y1) + ")-(" + std::to_string(r.x2) + "," +
           std::to_string(r.y2) + ")";
}

// Stops at the first thing wrong with a cord, since each test makes the next one possible: the
// object numbers must exist before the boxes are looked up, and the iolet counts must be known and
// large enough before an attachment point is worked out. Only a cord that passes them all is
// measured against the other boxes.
void check_cords(const canvas &c, std::vector<std::string> &out) {
    const int objects = static_cast<int>(c.object_item.size());
    for (const auto &k : c.cords) {
        const std::string cord_name = "cord " + std::to_string(k.from) + ":" + std::to_string(k.outlet) + " -> " +
                                      std::to_string(k.to) + ":" + std::to_string(k.inlet);
        if (k.from < 0 || k.from >= objects || k.to < 0 || k.to >= objects) {
            out.push_back(where(c) + ": " + cord_name + " names a missing object");
            continue;
        }
        // A cord names objects by number, while items also holds labels and array names that have
        // no number, so object_item gives the item's index.
        const item &from = c.items[static_cast<std::size_t>(c.object_item[static_cast<std::size_t>(k.from)])];
        const item &to = c.items[static_cast<std::size_t>(c.object_item[static_cast<std::size_t>(k.to)])];
        const std::string name = cord_name + " (" + from.what + " to " + to.what + ")";
        if (from.outlets < 0 || to.inlets < 0) {
            out.push_back(where(c) + ": " + name + ": the checker does not know the inlets and outlets of " +
                          (from.outlets < 0 ? from.what : to.what));
            continue;
        }
        if (k.outlet >= from.outlets || k.inlet >= to.inlets) {
            out.push_back(where(c) + ": " + name + " leaves a missing outlet or reaches a missing inlet");
            continue;
        }
        // A cord runs from the bottom edge of its source to the top edge of its target; y grows
        // downwards, so by must exceed ay.
        const double ax = iolet_x(from.box, k.outlet, from.outlets), ay = from.box.y2;
        const double bx = iolet_x(to.box, k.inlet, to.inlets), by = to.box.y1;
        if (by <= ay) {
            out.push_back(where(c) + ": " + name + " runs upwards, through its own boxes");
            continue;
        }
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const item &other = c.items[i];
            if (&other == &from || &other == &to) continue;
            // Measured against drawn, which can be wider than box. Zero means the cord meets the
            // item; a positive distance below cord_clearance is reported as running alongside.
            const double d = segment_to_rect(ax, ay, bx, by, other.drawn);
            if (d < cord_clearance)
                out.push_back(where(c) + ": " + name + (d == 0.0 ? " crosses " : " runs along ") + other.what);
        }
    }
}

}  // namespace

// Canvases that do not open, such as a graph drawn in its parent, are passed over altogether,
// cords included.
std::vector<std::string> findings(const std::vector<canvas> &canvases) {
    std::vector<std::string> out;
    for (const auto &c : canvases) {
        if (!c.opens) continue;
        const rect &w = c.window;
        if (w.x1 < 0 || w.y1 < 0 || w.x2 > screen_width || w.y2 > screen_height)
            out.push_back(where(c) + ": its window " + at(w) + " is not within " + std::to_string(screen_width) + "x" +
                          std::to_string(screen_height));
        // Items are placed relative to their own canvas, so they are held against the window's
        // size, not its position on the screen.
        const int width = w.x2 - w.x1, height = w.y2 - w.y1;
        for (const auto &it : c.items)
            if (it.drawn.x1 < 0 || it.drawn.y1 < 0 || it.drawn.x2 > width || it.drawn.y2 > height)
                out.push_back(where(c) + ": " + it.what + " at " + at(it.drawn) + " lies outside its " +
                              std::to_string(width) + "x" + std::to_string(height) + " window");
        for (std::size_t i = 0; i < c.items.size(); ++i)
            for (std::size_t j = i + 1; j < c.items.size(); ++j) {
                const item &a = c.items[i], &b = c.items[j];
                if (a.owner == b.owner) continue;  // a box and its own label
                // The gap along each axis, negative where the two overlap on it. With a ending at
                // x 50 and b starting at 53, dx is 3. The larger of dx and dy decides, so boxes
                // far enough apart on one axis pass however much they share the other.
                const int dx = std::max(b.drawn.x1 - a.drawn.x2, a.drawn.x1 - b.drawn.x2);
                const int dy = std::max(b.drawn.y1 - a.drawn.y2, a.drawn.y1 - b.drawn.y2);
                if (std::max(dx, dy) < box_gap)
                    out.push_back(where(c) + ": " + a.what + " " + at(a.drawn) + (dx < 0 && dy < 0 ? " overlaps " : " touches ") +
                                  b.what + " " + at(b.drawn));
            }
        check_cords(c, out);
    }
    return out;
}

std::vector<std::string> counted_iolets(const std::vector<canvas> &canvases) {
    // per box text, the counts on the sides that cords use ("-" for a side no cord uses)
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> boxes;
    for (const auto &c : canvases)
        for (const auto &k : c.cords)
            for (const bool sink : {false, true}) {
                const int end = sink ? k.to : k.from;
                if (end < 0 || end >= static_cast<int>(c.object_item.size())) continue;
                const item &it = c.items[static_cast<std::size_t>(c.object_item[static_cast<std::size_t>(end)])];
                // Leaves out items without object text, such as messages and labels, and boxes
                // whose counts are unknown.
                if (it.object.empty() || it.inlets < 0) continue;
                auto found = std::find_if(boxes.begin(), boxes.end(), [&](const auto &b) { return b.first == it.object; });
                // The insertion may move the vector's storage, so found takes the iterator it
                // returns.
                if (found == boxes.end()) found = boxes.insert(boxes.end(), {it.object, {"-", "-"}});
                (sink ? found->second.first : found->second.second) = std::to_string(sink ? it.inlets : it.outlets);
            }
    std::vector<std::string> out;
    for (const auto &b : boxes) out.push_back(b.first + "\t" + b.second.first + "\t" + b.second.second);
    return out;
}

}  // namespace layout
