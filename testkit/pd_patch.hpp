// Pd patch files written object by object, for the tests and the golden set.
#pragma once

#include "frame/bits.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdpatch {

// A float as a box writes it: the shortest decimal that reads back to the same bits.
inline std::string number(float v) {
    char text[64];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (wavetrove::bits_of(static_cast<float>(std::strtod(text, nullptr))) == wavetrove::bits_of(v)) return text;
    }
    return text;  // a NaN: no decimal keeps its bits
}

// Objects are numbered in the order they are added; the connections follow them all.
class patch {
public:
    // The canvas as the file opens it: its size and font.
    explicit patch(int width = 600, int height = 400, int font = 12)
        : canvas_("#N canvas 0 0 " + std::to_string(width) + " " + std::to_string(height) + " " +
                  std::to_string(font) + ";") {}

    int obj(const std::string &text) { return add("#X obj 10 " + y() + " " + text + ";"); }
    int msg(const std::string &text) { return add("#X msg 10 " + y() + " " + text + ";"); }
    // An array of the given length in a graph, for tabplay~, tabwrite~ and soundfiler.
    int array(const std::string &name, int length) {
        lines_.push_back("#N canvas 0 0 450 300 (subpatch) 0;");
        lines_.push_back("#X array " + name + " " + std::to_string(length) + " float 0;");
        lines_.push_back("#X coords 0 1 " + std::to_string(length) + " -1 200 140 1 0 0;");
        return add("#X restore 300 " + y() + " graph;");
    }
    // A subpatch holding its own objects, placed as one object of this patch.
    int subpatch(const std::string &name, const patch &inner) {
        lines_.push_back("#N canvas 0 0 450 300 " + name + " 0;");
        lines_.insert(lines_.end(), inner.lines_.begin(), inner.lines_.end());
        lines_.insert(lines_.end(), inner.connections_.begin(), inner.connections_.end());
        return add("#X restore 10 " + y() + " pd " + name + ";");
    }
    void connect(int from, int outlet, int to, int inlet) {
        connections_.push_back("#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " +
                               std::to_string(to) + " " + std::to_string(inlet) + ";");
    }
    std::string text() const {
        std::string t = canvas_ + "\n";
        for (const auto &l : lines_) t += l + "\n";
        for (const auto &c : connections_) t += c + "\n";
        return t;
    }

private:
    int add(const std::string &line) {
        lines_.push_back(line);
        return count_++;
    }
    std::string y() const { return std::to_string(10 + 20 * (count_ % 40)); }

    std::string canvas_;
    std::vector<std::string> lines_, connections_;
    int count_ = 0;
};

}  // namespace pdpatch
