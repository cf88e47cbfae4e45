/*
 * Reads a Pd patch file's text, works out where Pd would draw each box, and reports what collides.
 * read_patch splits the text into records and feeds them to a reader, which keeps a stack of open
 * canvases and turns each box into an item with a rectangle in pixels and its iolet counts.
 * findings then compares those items with the window, with each other and with the cords, and
 * counted_iolets lists the counts that the cords relied on. Both work on the canvases that
 * read_patch returns, so it must run first.
 */
#include "patch_layout.hpp"

#include "wavetrove_classes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace layout {
namespace {

// Pd 0.53's font table (src/s_main.c, tcl/pd-gui.tcl): for each font size the largest
// width and height in pixels that a character of the GUI's font may have.
struct font_metrics {
    int size, width, height;
};
constexpr font_metrics fonts[] = {{8, 5, 11}, {10, 6, 13}, {12, 7, 16}, {16, 10, 19}, {24, 14, 29}, {36, 22, 44}};

// Takes the largest listed size not above the one asked for, which needs the table in ascending
// order: 14 gives the entry for 12, anything under 8 the first entry, and 40 the last.
font_metrics font_for(int size) {
    for (std::size_t i = 0; i + 1 < std::size(fonts); ++i)
        if (size < fonts[i + 1].size) return fonts[i];
    return fonts[std::size(fonts) - 1];
}

// Pd's text boxes (src/g_rtext.c): margins around the text, lines broken at 60 characters
// unless the box has a width of its own.
constexpr int text_margin_x = 2 + 2, text_margin_y = 3 + 2;
constexpr int default_box_width = 60;
constexpr int iolet_width = 7, iolet_middle = 3;

// The two flags keep punctuation apart: box_text joins only an escaped comma or semicolon to the
// word before it, and contents looks only for a comma of the record.
struct token {
    std::string text;
    bool escaped = false;  // written with a backslash: "\;" and "\," are a semicolon and a comma of the box
    bool comma = false;    // a comma of the record itself, as in ", f 40"
};

std::vector<std::vector<token>> records(const std::string &text) {
    std::vector<std::vector<token>> out(1);
    token current;
    bool in_token = false;
    auto finish = [&] {
        if (in_token) out.back().push_back(current);
        current = token{};
        in_token = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            current.text += text[++i];
            current.escaped = true;
            in_token = true;
        } else if (c == ';') {
            finish();
            out.emplace_back();
        } else if (c == ',') {
            finish();
            token comma;
            comma.text = ",";
            comma.comma = true;
            out.back().push_back(comma);
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            finish();
        } else {
            current.text += c;
            in_token = true;
        }
    }
    // Text without a closing semicolon still gives its last record.
    finish();
    // Each semicolon opens a new record, so the last one is often empty; with the empty ones gone,
    // record may read r[0] without a check.
    out.erase(std::remove_if(out.begin(), out.end(), [](const auto &r) { return r.empty(); }), out.end());
    return out;
}

// The whole token must be a number, or the reading stops with an exception. A fraction is cut off:
// 12.7 gives 12.
int number(const token &t) {
    char *end = nullptr;
    const double v = std::strtod(t.text.c_str(), &end);
    if (t.text.empty() || *end != '\0') throw std::runtime_error("not a number: '" + t.text + "'");
    return static_cast<int>(v);
}

bool is_float(const std::string &s) {
    if (s.empty()) return false;
    char *end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod also takes "inf", "nan" and hexadecimal such as "0x10"; asking for a digit and
    // refusing the letters x and n leaves these as words.
    return *end == '\0' && s.find_first_of("0123456789") != std::string::npos && s.find_first_of("xXnN") == std::string::npos;
}

// The box's text as Pd shows it (binbuf_gettext): numbers as %g, no space before a
// semicolon or a comma, a line break after a semicolon.
std::string box_text(const std::vector<token> &atoms) {
    std::string out;
    for (const auto &a : atoms) {
        const bool semi = a.escaped && a.text == ";";
        const bool comma = a.escaped && a.text == ",";
        // Removes the space that the atom before left behind: the atoms a, \; and b give "a;", a
        // line break, then "b".
        if ((semi || comma) && !out.empty() && out.back() == ' ') out.pop_back();
        if (!semi && !comma && is_float(a.text)) {
            char buffer[64];
            // So 0.50 is measured as "0.5" and 1000000 as "1e+06", which changes the box's width.
            std::snprintf(buffer, sizeof buffer, "%g", std::strtod(a.text.c_str(), nullptr));
            out += buffer;
        } else {
            out += a.text;
        }
        out += semi ? '\n' : ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Columns are counted in characters, not bytes, so the UTF-8 is decoded first. The first byte
// tells the length, and the mask keeps its payload bits: 0xc3 0xa9 has length 2, 0xc3 & 0x1f is 3,
// and 3 * 64 + 0x29 gives 0xe9. A sequence cut short by the end of the text yields one character
// from the bytes there are.
std::u32string characters(const std::string &utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        char32_t code = length == 1 ? c : c & (0x7f >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3f);
        out += code;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Columns and lines of a text box: Pd's line breaking (rtext_formattext).
struct text_size {
    int columns, lines;
};
// Cuts the text line by line and keeps the longest line and the number of lines. With the default
// width, 70 characters whose last usable space has index 55 become two lines, of 55 and 14
// characters, so 55 columns and 2 lines.
text_size measure_text(const std::string &text, int width_spec, bool comment) {
    const std::u32string s = characters(text);
    const std::size_t limit = static_cast<std::size_t>(width_spec > 0 ? width_spec : default_box_width);
    std::size_t at = 0, columns = 0;
    int lines = 0;
    while (at < s.size()) {
        const std::size_t left = s.size() - at;
        const std::size_t max_chars = std::min(left, limit);
        std::size_t length;
        // The newline or space that a line breaks at belongs to neither line, so it is skipped.
        // Where there is none, eat becomes 0 and the next line starts at the very next character.
        std::size_t eat = 1;
        const std::size_t newline = s.substr(at, max_chars).find(U'\n');
        if (newline != std::u32string::npos) {
            length = newline;
        } else if (left > limit) {
            // a space may lie one past the limit, since more text follows
            const std::size_t space = s.substr(at, max_chars + 1).rfind(U' ');
            if (space == std::u32string::npos) {
                length = max_chars;
                eat = 0;
            } else {
                length = space;
            }
        } else {
            length = left;
            eat = 0;
        }
        columns = std::max(columns, length);
        at += length + eat;
        ++lines;
    }
    // An empty box is still one line high.
    if (lines < 1) lines = 1;
    int cols = static_cast<int>(columns);
    // A width given in the file holds whatever the text; otherwise the box shrinks to its longest
    // line, but not below 3 columns, or 1 for a comment.
    if (width_spec > 0)
        cols = width_spec;
    else
        cols = std::max(cols, comment ? 1 : 3);
    return {cols, lines};
}

std::string first_line(const std::string &text, std::size_t length = 32) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > length) line = line.substr(0, length - 3) + "...";
    return line;
}

// Inlets and outlets of the vanilla classes that connected boxes use, by class and
// argument count; the collection's own come from its class table. {-1, -1}: unknown.
std::pair<int, int> iolets(const std::string &cls, const std::vector<std::string> &args) {
    // The sources are asked in order: the class table, the fixed map, then the rules that need the
    // arguments. Negative counts mean unknown, and check_cords then reports the box instead of
    // measuring its cords.
    const int n = static_cast<int>(args.size());
    std::string name = cls.substr(cls.rfind('/') == std::string::npos ? 0 : cls.rfind('/') + 1);
    if (const auto *c = wavetrove_classes::find(name)) return {static_cast<int>(c->signal_inlets) + 1, 1};
    static const std::map<std::string, std::pair<int, int>> fixed = {
        {"inlet", {0, 1}},      {"inlet~", {1, 2}},    {"outlet", {1, 0}},     {"outlet~", {1, 0}},
        {"loadbang", {0, 1}},   {"catch~", {0, 1}},    {"throw~", {1, 0}},     {"s~", {1, 0}},
        {"send~", {1, 0}},      {"r~", {1, 1}},        {"receive~", {1, 1}},   {"sig~", {1, 1}},
        {"osc~", {2, 1}},       {"phasor~", {2, 1}},   {"line~", {2, 1}},      {"clip~", {3, 1}},
        {"*~", {2, 1}},         {"+~", {2, 1}},        {"-~", {2, 1}},         {"/~", {2, 1}},
        {"samphold~", {2, 1}},  {"noise~", {1, 1}},    {"tabwrite~", {1, 0}},  {"tabplay~", {1, 2}},
        {"metro", {2, 1}},      {"delay", {2, 1}},     {"del", {2, 1}},        {"+", {2, 1}},
        {"-", {2, 1}},          {"*", {2, 1}},         {"/", {2, 1}},          {"==", {2, 1}},
        {"dbtorms", {1, 1}},    {"mtof", {1, 1}},      {"symbol", {2, 1}},     {"float", {2, 1}},
        {"f", {2, 1}},          {"soundfiler", {1, 2}}, {"pdcontrol", {1, 1}}, {"print", {1, 0}},
        {"tgl", {1, 1}},        {"bng", {1, 1}},       {"nbx", {1, 1}},        {"hsl", {1, 1}},
        {"vsl", {1, 1}},        {"vradio", {1, 1}},    {"hradio", {1, 1}},     {"cnv", {0, 0}},
    };
    if (auto it = fixed.find(name); it != fixed.end()) return it->second;
    if ((name == "r" || name == "receive") && n >= 1) return {0, 1};
    if ((name == "s" || name == "send") && n >= 1) return {1, 0};
    // Without arguments these classes count as having two: [t b f b] gives {1, 3}, a bare [t] {1,
    // 2}.
    if (name == "t" || name == "trigger") return {1, n ? n : 2};
    if (name == "unpack") return {1, n ? n : 2};
    if (name == "pack") return {n ? n : 2, 1};
    if (name == "dac~") return {n ? n : 2, 0};
    // The second inlet is there only with at most one value: [sel 5] gives {2, 2}, [sel 1 2 3]
    // gives {1, 4}.
    if (name == "sel" || name == "select") return n > 1 ? std::pair{1, n + 1} : std::pair{2, 2};
    if (name == "snake~" && n == 2 && args[0] == "in") return {std::atoi(args[1].c_str()), 1};
    if (name == "snake~" && n == 2 && args[0] == "out") return {1, std::atoi(args[1].c_str())};
    // An inlet for each $v, $f or $s variable up to the highest number; one expression, one outlet.
    if (name == "expr~" || name == "expr") {
        // The tokens have lost their backslashes in records, so a variable reads "$f1" here. The
        // highest number counts, not how many there are: $v1 and $f4 give 4 inlets.
        int inlets = 1;
        for (const auto &a : args)
            for (std::size_t i = a.find('$'); i != std::string::npos; i = a.find('$', i + 1))
                if (i + 1 < a.size() && std::string("vfs").find(a[i + 1]) != std::string::npos)
                    inlets = std::max(inlets, std::atoi(a.c_str() + i + 2));
        return {inlets, 1};
    }
    if (name == "list" && n >= 1 && args[0] == "trim") return {1, 1};
    if (name == "list" && (n == 0 || args[0] == "prepend" || args[0] == "append")) return {2, 1};
    return {-1, -1};
}

// Builds the canvases in one pass over the records. The last entry of open_ is the canvas being
// filled; "#N canvas" pushes one, and "#X restore" closes it and draws it as a box in the one
// below. The state is not reset, so a reader serves one patch only.
class reader {
public:
    std::vector<canvas> read(const std::string &text) {
        for (const auto &r : records(text)) record(r);
        // The outermost patch has no restore of its own, so exactly one canvas must still be open
        // at the end.
        if (open_.size() != 1) throw std::runtime_error("not one patch with its subpatches closed");
        done_.insert(done_.begin(), open_.back().c);  // the patch first
        return done_;
    }

private:
    struct open_canvas {
        canvas c;
        int graph_width = 0, graph_height = 0;
        std::vector<std::string> arrays, array_names;  // every array, those whose name is drawn
        std::vector<int> inlet_objects, outlet_objects;
        // The number the next object gets. It must grow by one for each entry in object_item,
        // since cords refer to boxes by that number.
        int objects = 0;
    };
    std::vector<open_canvas> open_;
    std::vector<canvas> done_;
    // Set at most once, by the outermost canvas, and used for the text boxes of all its
    // subpatches.
    font_metrics font_ = font_for(12);

    void record(const std::vector<token> &r) {
        const std::string &kind = r[0].text;
        if (kind == "#N" && r.size() >= 6 && r[1].text == "canvas") {
            open_canvas c;
            // The record holds a corner and a size, the rect two corners: 100 50 450 300 gives
            // (100,50)-(550,350).
            c.c.window = {number(r[2]), number(r[3]), number(r[2]) + number(r[4]), number(r[3]) + number(r[5])};
            c.c.opens = true;
            // The seventh token is the font size in the outermost canvas but the name in a
            // subpatch, so open_ must be looked at before the new canvas is pushed.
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
            // Without the flag in the ninth token the sizes stay 0, and restore draws the canvas
            // as a text box rather than a graph.
            if (r.size() >= 9 && number(r[8]) != 0) {
                here.graph_width = number(r[6]);
                here.graph_height = number(r[7]);
            }
        } else if (what == "array") {
            const bool hide_name = r.size() >= 6 && (number(r[5]) & 8) != 0;
            here.arrays.push_back(r[2].text);
            if (!hide_name) here.array_names.push_back(r[2].text);
        } else if (what == "restore") {
            restore(r);
        } else if (what == "obj" || what == "msg" || what == "text") {
            place(r);
        } else if (what == "declare" || what == "f") {
            // [declare]'s record and a width set after a [pd] box: nothing drawn
        } else {
            throw std::runtime_error("no layout for #X " + what);
        }
    }

    // The atoms of the box after its position, and a width given as ", f N".
    static std::vector<token> contents(const std::vector<token> &r, int &width) {
        std::vector<token> atoms(r.begin() + 4, r.end());
        width = 0;
        // The comma must be the record's own: for "#X obj 10 20 osc~ 440, f 40" the width is 40
        // and the atoms left are osc~ and 440, while an escaped comma stays text.
        if (atoms.size() >= 3 && atoms[atoms.size() - 3].comma && atoms[atoms.size() - 2].text == "f") {
            width = number(atoms.back());
            atoms.resize(atoms.size() - 3);
        }
        return atoms;
    }

    // Adds one item and its entry in object_item. At font size 12 "osc~ 440" has 8 columns and 1
    // line, so it takes 8 * 7 + 4 = 60 by 16 + 5 = 21 pixels. The caller raises c.objects only
    // afterwards, as owner is the number of this very box.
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
        // Only drawn gets the flag, 5 pixels for a height of 21; box keeps the edge along which
        // the iolets are spread.
        if (type == 'm') it.drawn.x2 += std::min(h / 4, 10);  // the flag
        c.c.object_item.push_back(static_cast<int>(c.c.items.size()));
        c.c.items.push_back(it);
    }

    // Puts a GUI's label, centred vertically on y + dy, among the items but not in object_item, so
    // that it can collide without shifting the objects' numbers. "empty" is how Pd writes that
    // there is no label.
    void add_label(open_canvas &c, const std::string &owner, int x, int y, const std::string &label, int dx, int dy,
                   int size) {
        if (label == "empty" || label.empty()) return;
        const font_metrics f = font_for(size);
        const int w = static_cast<int>(characters(label).size()) * f.width;
        item it;
        it.what = "label '" + label + "' of " + owner;
        it.box = it.drawn = {x + dx, y + dy - f.height / 2, x + dx + w, y + dy + f.height / 2};
        // The same owner as the GUI, so findings does not report the two as overlapping.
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
        // iemgui adds its own item and label when it knows the class; otherwise it leaves c
        // untouched and the box is measured as text.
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
            // This text is the key counted_iolets lists by; messages and GUIs are not given one
            // and so are not listed.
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
        // Missing arguments read as 0 or as an empty label, which add_label skips.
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
            // bng has two more arguments than tgl ahead of the label, so its label fields lie two
            // further on.
            label = cls == "tgl" ? sym(5) : sym(7);
            dx = cls == "tgl" ? arg(6) : arg(8);
            dy = cls == "tgl" ? arg(7) : arg(9);
            fs = cls == "tgl" ? arg(9) : arg(11);
        } else if (cls == "nbx") {
            const int digits = std::max(arg(1), 1), h = arg(2);
            fs = arg(13);
            const int style = arg(12);
            const int per_char = style == 1 ? 27 : style == 2 ? 25 : 31;
            // With font size 10, 5 digits, height 14 and style 0, 10 * 31 * 5 / 36 is 43, and
            // adding 7 and 4 gives 54 pixels. The division follows the products, so rounding down
            // happens once there.
            it.box = {x, y, x + fs * per_char * digits / 36 + h / 2 + 4, y + h};
            label = sym(9);
            dx = arg(10);
            dy = arg(11);
        } else if (cls == "hsl" || cls == "vsl") {
            const int w = arg(1), h = arg(2);
            // The box reaches past the slider's own length at both ends: an hsl of 128 by 15 at
            // (10,20) takes (7,20)-(140,35). The label is still offset from x and y, not from that
            // edge.
            it.box = cls == "hsl" ? rect{x - 3, y, x + w + 2, y + h} : rect{x, y - 2, x + w, y + h + 3};
            label = sym(9);
            dx = arg(10);
            dy = arg(11);
            fs = arg(13);
        } else if (cls == "vradio" || cls == "hradio") {
            const int size = arg(1), count = arg(4);
            // One square for each button along one axis: 8 of size 15 make an hradio of 120 by 15.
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
            // Returning false would have it measured as a text box, so the reading stops instead.
            throw std::runtime_error("no layout for [vu]");
        } else {
            return false;
        }
        it.drawn = it.box;
        it.what = "[" + cls + "]";
        c.c.object_item.push_back(static_cast<int>(c.c.items.size()));
        c.c.items.push_back(it);
        add_label(c, it.what, x, y, label, dx, dy, fs);
        return true;
    }

    void restore(const std::vector<token> &r) {
        if (open_.size() < 2) throw std::runtime_error("#X restore without a subpatch");
        // Copied before the pop destroys it; outer is taken after, when back() is the parent.
        open_canvas inner = open_.back();
        open_.pop_back();
        auto &outer = open_.back();
        const int x = number(r[2]), y = number(r[3]);
        const bool graph = r.size() >= 5 && r[4].text == "graph";
        // A graph is drawn inside its parent, so findings skips its window, items and cords.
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
            for (const auto &name : inner.array_names) {
                item n;
                n.what = "name '" + name + "' of " + it.what;
                // At font size 12 and y 100 the first name spans y 83 to 99 and the second 67 to
                // 83.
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
        // Inner canvases close first, so done_ holds them ahead of the ones around them.
        done_.push_back(inner.c);
    }
};

// Each axis gives how far the point lies beyond the nearer edge, or 0 between the edges: (13,14)
// against (0,0)-(10,10) gives 3 and 4, so 5.
double point_to_rect(double px, double py, const rect &r) {
    const double dx = std::max({static_cast<double>(r.x1) - px, 0.0, px - static_cast<double>(r.x2)});
    const double dy = std::max({static_cast<double>(r.y1) - py, 0.0, py - static_cast<double>(r.y2)});
    return std::hypot(dx, dy);
}

// t is where the point falls along the segment, held to 0..1 so that a point past an end is
// measured to that end.
double point_to_segment(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double length2 = vx * vx + vy * vy;
    double t = length2 > 0.0 ? ((px - ax) * vx + (py - ay) * vy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// The sign from side tells on which side of a line a point lies, 0 being on it. The test holds
// when neither segment has both ends strictly on one side of the other's line.
bool segments_cross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    auto side = [](double ox, double oy, double px, double py, double qx, double qy) {
        const double c = (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
        return (c > 0.0) - (c < 0.0);
    };
    return side(ax, ay, bx, by, cx, cy) * side(ax, ay, bx, by, dx, dy) <= 0 &&
           side(cx, cy, dx, dy, ax, ay) * side(cx, cy, dx, dy, bx, by) <= 0;
}

double segment_to_rect(double ax, double ay, double bx, double by, const rect &r) {
    const double x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    if (point_to_rect(ax, ay, r) == 0.0 || point_to_rect(bx, by, r) == 0.0) return 0.0;
    if (segments_cross(ax, ay, bx, by, x1, y1, x2, y2) || segments_cross(ax, ay, bx, by, x1, y2, x2, y1)) return 0.0;
    // Where the two do not meet, the shortest way between them starts at an end of the segment or
    // at a corner of the rectangle, so these six distances are enough.
    return std::min({point_to_rect(ax, ay, r), point_to_rect(bx, by, r), point_to_segment(x1, y1, ax, ay, bx, by),
                     point_to_segment(x2, y1, ax, ay, bx, by), point_to_segment(x1, y2, ax, ay, bx, by),
                     point_to_segment(x2, y2, ax, ay, bx, by)});
}

std::string where(const canvas &c) { return c.name.empty() ? "patch" : "[pd " + c.name + "]"; }

std::string at(const rect &r) {
    return "(" + std::to_string(r.x1) + "," + std::to_string(r.y1) + ")-(" + std::to_string(r.x2) + "," +
           std::to_string(r.y2) + ")";
}

// Where Pd attaches a cord to the k-th of n iolets along a box's edge (src/g_canvas.c).
int iolet_x(const rect &box, int k, int n) {
    // With several iolets the last one ends flush with the box's right edge; a single one sits at
    // the left, where n - 1 would divide by 0.
    const int spaces = n == 1 ? 1 : n - 1;
    return box.x1 + (box.x2 - box.x1 - iolet_width) * k / spaces + iolet_middle;
}

void check_cords(const canvas &c, std::vector<std::string> &out) {
    const int objects = static_cast<int>(c.object_item.size());
    for (const auto &k : c.cords) {
        const std::string cord_name = "cord " + std::to_string(k.from) + ":" + std::to_string(k.outlet) + " -> " +
                                      std::to_string(k.to) + ":" + std::to_string(k.inlet);
        if (k.from < 0 || k.from >= objects || k.to < 0 || k.to >= objects) {
            out.push_back(where(c) + ": " + cord_name + " names a missing object");
            continue;
        }
        const item &from = c.items[static_cast<std::size_t>(c.object_item[static_cast<std::size_t>(k.from)])];
        const item &to = c.items[static_cast<std::size_t>(c.object_item[static_cast<std::size_t>(k.to)])];
        const std::string name = cord_name + " (" + from.what + " to " + to.what + ")";
        // Tested before the comparison below, which a count of -1 would fail with a misleading
        // message.
        if (from.outlets < 0 || to.inlets < 0) {
            out.push_back(where(c) + ": " + name + ": the checker does not know the inlets and outlets of " +
                          (from.outlets < 0 ? from.what : to.what));
            continue;
        }
        if (k.outlet >= from.outlets || k.inlet >= to.inlets) {
            out.push_back(where(c) + ": " + name + " leaves a missing outlet or reaches a missing inlet");
            continue;
        }
        const double ax = iolet_x(from.box, k.outlet, from.outlets), ay = from.box.y2;
        const double bx = iolet_x(to.box, k.inlet, to.inlets), by = to.box.y1;
        if (by <= ay) {
            out.push_back(where(c) + ": " + name + " runs upwards, through its own boxes");
            continue;
        }
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const item &other = c.items[i];
            // Compared by address, so a label belonging to either end is still checked.
            if (&other == &from || &other == &to) continue;
            const double d = segment_to_rect(ax, ay, bx, by, other.drawn);
            if (d < cord_clearance)
                out.push_back(where(c) + ": " + name + (d == 0.0 ? " crosses " : " runs along ") + other.what);
        }
    }
}

}  // namespace

// Each call takes a fresh reader. Text it cannot lay out ends in a std::runtime_error, not in a
// partial result.
std::vector<canvas> read_patch(const std::string &text) { return reader{}.read(text); }

std::vector<std::string> findings(const std::vector<canvas> &canvases) {
    std::vector<std::string> out;
    for (const auto &c : canvases) {
        if (!c.opens) continue;
        const rect &w = c.window;
        if (w.x1 < 0 || w.y1 < 0 || w.x2 > screen_width || w.y2 > screen_height)
            out.push_back(where(c) + ": its window " + at(w) + " is not within " + std::to_string(screen_width) + "x" +
                          std::to_string(screen_height));
        const int width = w.x2 - w.x1, height = w.y2 - w.y1;
        for (const auto &it : c.items)
            if (it.drawn.x1 < 0 || it.drawn.y1 < 0 || it.drawn.x2 > width || it.drawn.y2 > height)
                out.push_back(where(c) + ": " + it.what + " at " + at(it.drawn) + " lies outside its " +
                              std::to_string(width) + "x" + std::to_string(height) + " window");
        for (std::size_t i = 0; i < c.items.size(); ++i)
            for (std::size_t j = i + 1; j < c.items.size(); ++j) {
                const item &a = c.items[i], &b = c.items[j];
                if (a.owner == b.owner) continue;  // a box and its own label
                const int dx = std::max(b.drawn.x1 - a.drawn.x2, a.drawn.x1 - b.drawn.x2);
                const int dy = std::max(b.drawn.y1 - a.drawn.y2, a.drawn.y1 - b.drawn.y2);
                // Strictly less, so items exactly box_gap apart pass; edges that just meet have a
                // gap of 0 and are worded as touching.
                if (std::max(dx, dy) < box_gap)
                    out.push_back(where(c) + ": " + a.what + " " + at(a.drawn) + (dx < 0 && dy < 0 ? " overlaps " : " touches ") +
                                  b.what + " " + at(b.drawn));
            }
        check_cords(c, out);
    }
    return out;
}

// Walks the cords, not the boxes, so a box without cords is not listed. Boxes with the same text
// share one line, and the lines keep the order in which the cords first reach them.
std::vector<std::string> counted_iolets(const std::vector<canvas> &canvases) {
    // per box text, the counts on the sides that cords use ("-" for a side no cord uses)
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> boxes;
    for (const auto &c : canvases)
        for (const auto &k : c.cords)
            for (const bool sink : {false, true}) {
                const int end = sink ? k.to : k.from;
                if (end < 0 || end >= static_cast<int>(c.object_item.size())) continue;
                const item &it = c.items[static_cast<std::size_t>(c.object_item[static_cast<std::size_t>(end)])];
                if (it.object.empty() || it.inlets < 0) continue;
                auto found = std::find_if(boxes.begin(), boxes.end(), [&](const auto &b) { return b.first == it.object; });
                if (found == boxes.end()) found = boxes.insert(boxes.end(), {it.object, {"-", "-"}});
                (sink ? found->second.first : found->second.second) = std::to_string(sink ? it.inlets : it.outlets);
            }
    std::vector<std::string> out;
    // Text, inlets and outlets, parted by tabs: "osc~ 440" with cords only from its outlet gives
    // "-" for the inlets and 1 for the outlets.
    for (const auto &b : boxes) out.push_back(b.first + "\t" + b.second.first + "\t" + b.second.second);
    return out;
}

}  // namespace layout
