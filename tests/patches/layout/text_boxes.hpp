// The size of what Pd draws as text: its fonts' metrics and its text boxes' line breaking.
#pragma once

#include <cstddef>
#include <string>

namespace layout {

// Pd 0.53's font table (src/s_main.c, tcl/pd-gui.tcl): for each font size the largest
// width and height in pixels that a character of the GUI's font may have.
struct font_metrics {
    int size, width, height;
};
font_metrics font_for(int size);

// Pd's text boxes (src/g_rtext.c): margins around the text, lines broken at 60 characters
// unless the box has a width of its own.
constexpr int text_margin_x = 2 + 2, text_margin_y = 3 + 2;
constexpr int default_box_width = 60;

// A string's characters, decoded from UTF-8.
std::u32string characters(const std::string &utf8);

// Columns and lines of a text box: Pd's line breaking (rtext_formattext).
struct text_size {
    int columns, lines;
};
text_size measure_text(const std::string &text, int width_spec, bool comment);

// A text's first line, cut to `length` characters, for naming it in a finding.
std::string first_line(const std::string &text, std::size_t length = 32);

}  // namespace layout
