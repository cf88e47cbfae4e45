/*
 * Splits patch text into records of tokens, and turns tokens back into a number or a box's text.
 * The splitter drops each escaping backslash but marks the token as escaped, and box_text needs
 * that mark to recognise a box's own semicolons and commas.
 */
#include "records.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace layout {
namespace {

bool is_float(const std::string &s) {
    if (s.empty()) return false;
    char *end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod also takes hexadecimal, inf and nan; the character checks keep such atoms, like 0x10,
    // as text.
    return *end == '\0' && s.find_first_of("0123456789") != std::string::npos && s.find_first_of("xXnN") == std::string::npos;
}

}  // namespace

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
        // The next character is taken literally, so an escaped semicolon, comma or space ends
        // neither token nor record; a backslash ending the text stays an ordinary character.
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
    finish();
    // Whatever follows the last semicolon, if only a line break, leaves an empty record.
    out.erase(std::remove_if(out.begin(), out.end(), [](const auto &r) { return r.empty(); }), out.end());
    return out;
}

int number(const token &t) {
    char *end = nullptr;
    const double v = std::strtod(t.text.c_str(), &end);
    if (t.text.empty() || *end != '\0') throw std::runtime_error("not a number: '" + t.text + "'");
    // Drops the fraction toward zero: 12.7 gives 12.
    return static_cast<int>(v);
}

std::string box_text(const std::vector<token> &atoms) {
    std::string out;
    for (const auto &a : atoms) {
        const bool semi = a.escaped && a.text == ";";
        const bool comma = a.escaped && a.text == ",";
        if ((semi || comma) && !out.empty() && out.back() == ' ') out.pop_back();
        if (!semi && !comma && is_float(a.text)) {
            char buffer[64];
            // %g keeps six significant digits: 0.50 becomes 0.5, and 1234567 becomes 1.23457e+06.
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

}  // namespace layout
