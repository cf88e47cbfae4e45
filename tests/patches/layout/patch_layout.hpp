// Reads a Pd patch file and lays out its boxes as Pd 0.53 draws them, with the GUI's
// nominal font metrics (the largest a character may be), to find what a user would see
// collide: boxes that overlap or touch, cords that run through or along a box, and
// windows that do not fit a laptop screen under a title bar and a panel.
#pragma once

#include <string>
#include <vector>

namespace layout {

// Every window, including its position, ends within this; content lies within its window.
inline constexpr int screen_width = 1280;
inline constexpr int screen_height = 620;
// Boxes keep this many pixels between them; cords pass boxes at this distance or more.
inline constexpr int box_gap = 2;
inline constexpr int cord_clearance = 3;

struct rect {
    int x1, y1, x2, y2;
};

// Something drawn on a canvas: a box, a comment, a label, an array's name.
struct item {
    std::string what;  // as a finding names it: "[msg 0.25]", "comment 'live ...'"
    rect drawn;        // what the eye sees (a message box with its flag)
    rect box;          // what Pd places inlets and outlets on
    int owner;         // the object it belongs to, its own index for a box; -1 for none
    int inlets = -1, outlets = -1;  // -1: not known
    std::string object;             // an object box's text, whose inlets and outlets the checker counted
};

struct cord {
    int from, outlet, to, inlet;
};

struct canvas {
    std::string name;  // "" for the patch itself
    rect window;       // position and size of its window
    bool opens;        // a window a user opens (the patch, a [pd name]); not an array's graph
    std::vector<item> items;
    std::vector<int> object_item;  // per object index, its first item
    std::vector<cord> cords;
};

// The canvases of a patch file, the patch first; throws std::runtime_error on a record
// it cannot lay out.
std::vector<canvas> read_patch(const std::string &text);

// What a user would see collide, one line each; none for a clean patch.
std::vector<std::string> findings(const std::vector<canvas> &canvases);

// Each connected object box whose inlets and outlets the checker counted, once:
// "text<TAB>inlets<TAB>outlets", "-" for a side that no cord uses, so that the real host can
// confirm the counts that place cords.
std::vector<std::string> counted_iolets(const std::vector<canvas> &canvases);

}  // namespace layout
