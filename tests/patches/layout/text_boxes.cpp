/*
 * Looks up font metrics and works out how many columns and lines a text fills. measure_text first
 * decodes its UTF-8 input through characters, so widths and the wrapping limit count code points,
 * not bytes.
 */
#include "text_boxes.hpp"

#include <algorithm>
#include <iterator>

namespace layout {
namespace {

// font_for needs these rows in ascending order of size.
constexpr font_metrics fonts[] = {{8, 5, 11}, {10, 6, 13}, {12, 7, 16}, {16, 10, 19}, {24, 14, 29}, {36, 22, 44}};

}  // namespace

font_metrics font_for(int size) {
    // Picks the largest row not above size: 11 gives the row of 10, and anything under 8 the
    // first.
    for (std::size_t i = 0; i + 1 < std::size(fonts); ++i)
        if (size < fonts[i + 1].size) return fonts[i];
    return fonts[std::size(fonts) - 1];
}

std::u32string characters(const std::string &utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        // Strips the length bits from the lead byte: 0xC3 0xA9 starts as 3, then becomes 3 * 64 +
        // 0x29 = 0xE9.
        char32_t code = length == 1 ? c : c & (0x7f >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3f);
        out += code;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

text_size measure_text(const std::string &text, int width_spec, bool comment) {
    const std::u32string s = characters(text);
    const std::size_t limit = static_cast<std::size_t>(width_spec > 0 ? width_spec : default_box_width);
    std::size_t at = 0, columns = 0;
    int lines = 0;
    while (at < s.size()) {
        const std::size_t left = s.size() - at;
        const std::size_t max_chars = std::min(left, limit);
        std::size_t length;
        // The newline or space at a break is skipped without counting toward the line's width; a
        // break inside a word has nothing to skip.
        std::size_t eat = 1;
        const std::size_t newline = s.substr(at, max_chars).find(U'\n');
        if (newline != std::u32string::npos) {
            length = newline;
        } else if (left > limit) {
            // a space may lie one past the limit, since more text follows
            const std::size_t space = s.substr(at, max_chars + 1).rfind(U' ');
            // With a limit of 5, "hello world" breaks at the space at index 5, giving two lines of
            // 5.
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
    // Empty text still takes up one line.
    if (lines < 1) lines = 1;
    int cols = static_cast<int>(columns);
    if (width_spec > 0)
        cols = width_spec;
    else
        cols = std::max(cols, comment ? 1 : 3);
    return {cols, lines};
}

std::string first_line(const std::string &text, std::size_t length) {
    std::string line = text.substr(0, text.find('\n'));
    // The dots count toward length: at 32, 29 bytes of the line stay.
    if (line.size() > length) line = line.substr(0, length - 3) + "...";
    return line;
}

}  // namespace layout
