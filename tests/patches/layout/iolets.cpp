/*
 * Tells how many inlets and outlets a box has from its class and arguments, and at which x a cord
 * meets one of them. The class table is asked first, then a fixed map, then rules that depend on
 * the arguments; whatever none of them knows gives {-1, -1}, which a caller must test before using
 * the counts. iolet_x needs a count of at least 1.
 */
#include "iolets.hpp"

#include "wavetrove_classes.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace layout {
namespace {

// An iolet's width in pixels, and where along it a cord attaches.
constexpr int iolet_width = 7, iolet_middle = 3;

}  // namespace

std::pair<int, int> iolets(const std::string &cls, const std::vector<std::string> &args) {
    const int n = static_cast<int>(args.size());
    std::string name = cls.substr(cls.rfind('/') == std::string::npos ? 0 : cls.rfind('/') + 1);
    // One inlet more than the class's signal inlets, and one outlet: 2 signal inlets give {3, 1}.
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
    // Only with a name; a bare [r] or [s] falls through to unknown.
    if ((name == "r" || name == "receive") && n >= 1) return {0, 1};
    if ((name == "s" || name == "send") && n >= 1) return {1, 0};
    if (name == "t" || name == "trigger") return {1, n ? n : 2};
    if (name == "unpack") return {1, n ? n : 2};
    if (name == "pack") return {n ? n : 2, 1};
    if (name == "dac~") return {n ? n : 2, 0};
    // [sel 1 2 3] gives {1, 4}, an outlet for each value and one for the rest. With one value or
    // none there is a second inlet.
    if (name == "sel" || name == "select") return n > 1 ? std::pair{1, n + 1} : std::pair{2, 2};
    if (name == "snake~" && n == 2 && args[0] == "in") return {std::atoi(args[1].c_str()), 1};
    if (name == "snake~" && n == 2 && args[0] == "out") return {1, std::atoi(args[1].c_str())};
    // An inlet for each $v, $f or $s variable up to the highest number; one expression, one outlet.
    if (name == "expr~" || name == "expr") {
        // [expr $f1 + $f3] has 3 inlets though $f2 is not used; without variables there is still
        // one.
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

int iolet_x(const rect &box, int k, int n) {
    // For a box from x 10 to 70 with 3 iolets, the 53 pixels left after one iolet's width give 13,
    // 39 and 66. A single iolet would divide by 0, hence the 1.
    const int spaces = n == 1 ? 1 : n - 1;
    return box.x1 + (box.x2 - box.x1 - iolet_width) * k / spaces + iolet_middle;
}

}  // namespace layout
