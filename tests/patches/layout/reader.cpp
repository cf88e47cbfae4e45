// The canvases of a patch file laid out as Pd 0.53 draws them.
#include "iolets.hpp"
#include "patch_layout.hpp"
#include "records.hpp"
#include "text_boxes.hpp"

#include <algorithm>
#include <stdexcept>

namespace layout {
namespace {

// Walks a patch's records once, in file order, and turns them into canvases of pixel rectangles. A
// stack holds the canvases still open: "#N canvas" pushes one, boxes and cords go to the top one,
// and "#X restore" pops it, draws it as a box on the canvas beneath and files it as finished.
// Cords name objects by index, so each box must be counted in file order, whether or not a cord
// uses it. The font size comes from the outermost canvas and holds for the text boxes of every
// subpatch.
class reader {
public:
    std::vector<canvas> read(const std::string &text) {
        for (const auto &r : records(text)) record(r);
        // Only the patch itself may remain: an unclosed subpatch leaves two or more canvases here,
        // an empty text none.
        if (open_.size() != 1) throw std::runtime_error("not one patch with its subpatches closed");
        // Subpatches were filed as they closed, inner before outer; the patch has no restore
        // record, so it is still on the stack.
        done_.insert(done_.begin(), open_.back().c);  // the patch first
        return done_;
    }

private:
    struct open_canvas {
        canvas c;
        // Both stay 0 unless a coords record turns the graph on; restore() takes a width above 0
        // as the sign to draw a graph instead of a text box.
        int graph_width = 0, graph_height = 0;
        std::vector<std::string> arrays, array_names;  // every array, those whose name is drawn
        // One x position per inlet or outlet box inside; their number becomes the inlet and outlet
        // count of the subpatch's box on its parent.
        std::vector<int> inlet_objects, outlet_objects;
        // The index the next object gets. It can fall behind items.size(), because labels and
        // array names are items without an index of their own.
        int objects = 0;
    };
    std::vector<open_canvas> open_;
    std::vector<canvas> done_;
    font_metrics font_ = font_for(12);

    void record(const std::vector<token> &r) {
        const std::string &kind = r[0].text;
        if (kind == "#N" && r.size() >= 6 && r[1].text == "canvas") {
            open_canvas c;
            // The record gives position and size, the rect holds corners: "20 30 600 600" becomes
            // 20, 30, 620, 630.
            c.c.window = {number(r[2]), number(r[3]), number(r[2]) + number(r[4]), number(r[3]) + number(r[5])};
            c.c.opens = true;
            // The patch's own record ends in the font size, while a subpatch has its name at that
            // place.
            if (open_.empty() && r.size() == 7) font_ = font_for(number(r[6]));
            if (!open_.empty() && r.size() >= 7) c.c.name = r[6].text;
            open_.push_back(c);
            return;
        }
        if (kind == "#A" || kind == "#N") return;  // array contents, struct templates
        if (kind != "#X" || r.size() < 2) throw std::runtime_error("unknown record " + kind);
        if (open_.empty()) throw std::runtime_error("a record outside any canvas");
        const std::string &what = r[1].text;
        auto &here = open_.back();
        if (what == "connect") {
            here.c.cords.push_back({number(r[2]), number(r[3]), number(r[4]), number(r[5])});
        } else if (what == "coords") {
            // "coords 0 1 100 -1 200 80 1 0 0" has a nonzero flag after the size, so the canvas
            // shows as a graph 200 wide and 80 high.
            if (r.size() >= 9 && number(r[8]) != 0) {
                here.graph_width = number(r[6]);
                here.graph_height = number(r[7]);
            }
        } else if (what == "array") {
            // Bit 8 of the array's flags hides the name. The array is still listed, since
            // restore() names the graph after the first one.
            const bool hide_name = r.size() >= 6 && (number(r[5]) & 8) != 0;
            here.arrays.push_back(r[2].text);
            if (!hide_name) here.array_names.push_back(r[2].text);
        } else if (what == "restore") {
            // Pops the canvas that "here" refers to, so "here" must not be used after this call.
            restore(r);
        } else if (what == "obj" || what == "msg" || what == "text") {
            place(r);
        } else if (what == "declare" || what == "f") {
            // [declare]'s record and a width set after a [pd] box: nothing drawn
        } else {
            // Refused instead of skipped: if the record stood for an object, all later indices
            // would shift and cords would join the wrong boxes.
            throw std::runtime_error("no layout for #X " + what);
        }
    }

    // The atoms of the box after its position, and a width given as ", f N".
    static std::vector<token> contents(const std::vector<token> &r, int &width) {
        std::vector<token> atoms(r.begin() + 4, r.end());
        width = 0;
        // The comma, the "f" and the number are three atoms: "abc, f 10" leaves "abc" and a width
        // of 10.
        if (atoms.size() >= 3 && atoms[atoms.size() - 3].comma && atoms[atoms.size() - 2].text == "f") {
            width = number(atoms.back());
            atoms.resize(atoms.size() - 3);
        }
        return atoms;
    }

    void add_text_box(open_canvas &c, int x, int y, const std::string &text, int width_spec, char type) {
        const bool comment = type == 't';
        const text_size size = measure_text(text, width_spec, comment);
        const int w = size.columns * font_.width + text_margin_x;
        int h = size.lines * font_.height + text_margin_y;
        item it;
        it.owner = c.objects;
        if (comment) {
            it.what = "comment '" + first_line(text) + "'";
            it.box = {x, y + 1, x + w, y + h - 2};
        } else {
            it.what = type == 'm' ? "[" + first_line(text) + "(" : "[" + first_line(text) + "]";
            it.box = {x, y, x + w, y + h};
        }
        it.drawn = it.box;
        // Widens only what is drawn; the box keeps its width, so outlets are not placed as if the
        // flag were part of it.
        if (type == 'm') it.drawn.x2 += std::min(h / 4, 10);  // the flag
        // Taken before the push, so it is the index the new item is about to get.
        c.c.object_item.push_back(static_cast<int>(c.c.items.size()));
        c.c.items.push_back(it);
    }

    void add_label(open_canvas &c, const std::string &owner, int x, int y, const std::string &label, int dx, int dy,
                   int size) {
        if (label == "empty" || label.empty()) return;
        const font_metrics f = font_for(size);
        const int w = static_cast<int>(characters(label).size()) * f.width;
        item it;
        it.what = "label '" + label + "' of " + owner;
        // The offset counts from the GUI's corner, and the text is centred on it vertically: a box
        // at 10 10 with offset 50 10 has its label start at x 60, centred on y 20.
        it.box = it.drawn = {x + dx, y + dy - f.height / 2, x + dx + w, y + dy + f.height / 2};
        it.owner = c.objects;
        c.c.items.push_back(it);
    }

    void place(const std::vector<token> &r) {
        auto &c = open_.back();
        const int x = number(r[2]), y = number(r[3]);
        int width = 0;
        const std::vector<token> atoms = r.size() > 4 ? contents(r, width) : std::vector<token>{};
        const std::string text = box_text(atoms);
        const std::string &what = r[1].text;
        // Tried first, since a GUI's size does not come from its text. iemgui() adds the items but
        // leaves the count to this method, so that box and label share one owner.
        if (what == "obj" && !atoms.empty() && iemgui(c, x, y, atoms)) {
            ++c.objects;
            return;
        }
        add_text_box(c, x, y, text, width, what == "msg" ? 'm' : what == "text" ? 't' : 'o');
        if (what == "obj" && !atoms.empty()) {
            std::vector<std::string> args;
            for (std::size_t i = 1; i < atoms.size(); ++i) args.push_back(atoms[i].text);
            const auto [in, out] = iolets(atoms[0].text, args);
            c.c.items.back().inlets = in;
            c.c.items.back().outlets = out;
            c.c.items.back().object = text;
            if (atoms[0].text == "inlet" || atoms[0].text == "inlet~") c.inlet_objects.push_back(x);
            if (atoms[0].text == "outlet" || atoms[0].text == "outlet~") c.outlet_objects.push_back(x);
        } else if (what == "msg") {
            c.c.items.back().inlets = 1;
            c.c.items.back().outlets = 1;
        }
        ++c.objects;
    }

    // The IEM GUIs: their size comes from their arguments (src/g_*.c getrect functions).
    bool iemgui(open_canvas &c, int x, int y, const std::vector<token> &a) {
        const std::string &cls = a[0].text;
        // Missing arguments read as 0 or as an empty string, so a short record gives no label
        // instead of reading past the end.
        auto arg = [&](std::size_t i) { return i < a.size() ? number(a[i]) : 0; };
        auto sym = [&](std::size_t i) { return i < a.size() ? a[i].text : std::string(); };
        item it;
        it.owner = c.objects;
        it.inlets = it.outlets = 1;
        std::string label;
        int dx = 0, dy = 0, fs = 0;
        if (cls == "tgl" || cls == "bng") {
            const int size = arg(1);
            it.box = {x, y, x + size, y + size};
            label = cls == "tgl" ? sym(5) : sym(7);
            dx = cls == "tgl" ? arg(6) : arg(8);
            dy = cls == "tgl" ? arg(7) : arg(9);
            fs = cls == "tgl" ? arg(9) : arg(11);
        } else if (cls == "nbx") {
            const int digits = std::max(arg(1), 1), h = arg(2);
            fs = arg(13);
            const int style = arg(12);
            // Digit width in 36ths of the font size. Four digits at size 12 and height 19 give 12
            // * 31 * 4 / 36 = 41, plus 9 and 4: 54 pixels.
            const int per_char = style == 1 ? 27 : style == 2 ? 25 : 31;
            it.box = {x, y, x + fs * per_char * digits / 36 + h / 2 + 4, y + h};
            label = sym(9);
            dx = arg(10);
            dy = arg(11);
        } else if (cls == "hsl" || cls == "vsl") {
            const int w = arg(1), h = arg(2);
            // Sliders are drawn a few pixels beyond their nominal length at both ends.
            it.box = cls == "hsl" ? rect{x - 3, y, x + w + 2, y + h} : rect{x, y - 2, x + w, y + h + 3};
            label = sym(9);
            dx = arg(10);
            dy = arg(11);
            fs = arg(13);
        } else if (cls == "vradio" || cls == "hradio") {
            const int size = arg(1), count = arg(4);
            it.box = cls == "vradio" ? rect{x, y, x + size, y + size * count} : rect{x, y, x + size * count, y + size};
            label = sym(7);
            dx = arg(8);
            dy = arg(9);
            fs = arg(11);
        } else if (cls == "cnv") {
            it.box = {x, y, x + arg(2), y + arg(3)};
            it.inlets = it.outlets = 0;
            label = sym(6);
            dx = arg(7);
            dy = arg(8);
            fs = arg(10);
        } else if (cls == "vu") {
            // Returning false would lay it out as a plain text box of the wrong size.
            throw std::runtime_error("no layout for [vu]");
        } else {
            return false;
        }
        it.drawn = it.box;
        it.what = "[" + cls + "]";
        c.c.object_item.push_back(static_cast<int>(c.c.items.size()));
        c.c.items.push_back(it);
        // Comes after the GUI's own item, because object_item must point at the box and not at its
        // label.
        add_label(c, it.what, x, y, label, dx, dy, fs);
        return true;
    }

    void restore(const std::vector<token> &r) {
        if (open_.size() < 2) throw std::runtime_error("#X restore without a subpatch");
        // A copy, as pop_back destroys the original; the parent is the top of the stack only after
        // the pop.
        open_canvas inner = open_.back();
        open_.pop_back();
        auto &outer = open_.back();
        const int x = number(r[2]), y = number(r[3]);
        const bool graph = r.size() >= 5 && r[4].text == "graph";
        inner.c.opens = !graph;
        if (inner.graph_width > 0) {
            item it;
            it.what = graph && !inner.arrays.empty() ? "graph of " + inner.arrays[0] : "[pd " + inner.c.name + "]";
            it.box = it.drawn = {x, y, x + inner.graph_width, y + inner.graph_height};
            it.owner = outer.objects;
            it.inlets = static_cast<int>(inner.inlet_objects.size());
            it.outlets = static_cast<int>(inner.outlet_objects.size());
            outer.c.object_item.push_back(static_cast<int>(outer.c.items.size()));
            outer.c.items.push_back(it);
            // each array's name stands above the graph, one line each
            int top = y - 1;
            // The first name ends one pixel above the graph, and each further one sits a font
            // height higher. They carry the graph's owner index, as they belong to the same
            // object.
            for (const auto &name : inner.array_names) {
                item n;
                n.what = "name '" + name + "' of " + it.what;
                n.box = n.drawn = {x, top - font_.height, x + static_cast<int>(characters(name).size()) * font_.width, top};
                n.owner = outer.objects;
                top -= font_.height;
                outer.c.items.push_back(n);
            }
        } else {
            std::vector<token> atoms(r.begin() + 4, r.end());
            add_text_box(outer, x, y, box_text(atoms), 0, 'o');
            outer.c.items.back().inlets = static_cast<int>(inner.inlet_objects.size());
            outer.c.items.back().outlets = static_cast<int>(inner.outlet_objects.size());
        }
        ++outer.objects;
        done_.push_back(inner.c);
    }
};

}  // namespace

// A new reader for each call, so no font, open canvas or finished canvas carries over from another
// patch.
std::vector<canvas> read_patch(const std::string &text) { return reader{}.read(text); }

}  // namespace layout
