// A patch file as Pd reads it: records of atoms, and a box's text as Pd shows it.
#pragma once

#include <string>
#include <vector>

namespace layout {

struct token {
    std::string text;
    bool escaped = false;  // written with a backslash: "\;" and "\," are a semicolon and a comma of the box
    bool comma = false;    // a comma of the record itself, as in ", f 40"
};

// The records of a patch file, each its atoms; none empty.
std::vector<std::vector<token>> records(const std::string &text);

// An atom as a whole number of pixels; throws std::runtime_error on one that is no number.
int number(const token &t);

// The box's text as Pd shows it (binbuf_gettext): numbers as %g, no space before a
// semicolon or a comma, a line break after a semicolon.
std::string box_text(const std::vector<token> &atoms);

}  // namespace layout
