// The layout checker on small patches, each with one fault a user would see (or none).
#include "patch_layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct layout_case {
    const char *name;
    const char *patch;
    const char *finding;  // a part of the one expected finding; "" for a clean patch
};

const layout_case cases[] = {
    {"clean: a cord straight down between two boxes",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 osc~ 220;\n#X obj 10 60 dac~;\n#X connect 0 0 1 0;\n", ""},
    {"boxes overlap", "#N canvas 0 0 400 300 12;\n#X obj 10 10 osc~;\n#X obj 30 20 osc~;\n", "overlaps"},
    // a comment 10 columns wide ends at 10 + 10 * 7 + 4 = 84: a box at 85 touches it
    {"a comment touches a box", "#N canvas 0 0 400 300 12;\n#X text 10 10 abc, f 10;\n#X obj 85 10 osc~;\n",
     "touches"},
    // [1( is 25 pixels wide and its flag 5 more: a box 6 pixels after the text touches the flag
    {"a message box's flag touches a box", "#N canvas 0 0 400 300 12;\n#X msg 10 10 1;\n#X obj 41 10 osc~;\n",
     "touches"},
    // 70 characters break into two lines at the last space within 60
    {"a comment broken into two lines reaches the box below",
     "#N canvas 0 0 600 300 12;\n#X text 10 10 aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff "
     "gggggggg;\n#X obj 10 32 osc~;\n",
     "overlaps"},
    {"a message with a semicolon takes two lines",
     "#N canvas 0 0 400 300 12;\n#X msg 10 10 \\; pd dsp 1;\n#X obj 10 35 osc~;\n", "overlaps"},
    {"an IEM label overlaps a box",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 nbx 4 19 -80 0 0 1 empty empty dBFS 50 10 0 12 #fcfcfc #000000 "
     "#000000 -24 256;\n#X obj 70 12 osc~;\n",
     "label 'dBFS'"},
    {"an array's name above its graph overlaps the box above",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 osc~;\n#N canvas 0 50 450 250 (subpatch) 0;\n"
     "#X array wave 100 float 0;\n#X coords 0 1 100 -1 200 80 1 0 0;\n#X restore 10 40 graph;\n",
     "name 'wave'"},
    {"a cord crosses a box between its ends",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 osc~;\n#X obj 10 60 sig~;\n#X obj 10 110 dac~;\n"
     "#X connect 0 0 2 0;\n",
     "crosses [sig~]"},
    {"a cord runs along a box's edge",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 osc~;\n#X obj 15 60 sig~;\n#X obj 10 110 dac~;\n"
     "#X connect 0 0 2 0;\n",
     "runs along [sig~]"},
    // the third inlet of a 40-column [clip~] lies at its right end: the cord slants across
    {"a cord to a right-hand inlet crosses a box on its way",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 sig~;\n#X obj 140 60 osc~;\n#X obj 10 110 clip~, f 40;\n"
     "#X connect 0 0 2 2;\n",
     "crosses [osc~]"},
    {"a cord runs upwards", "#N canvas 0 0 400 300 12;\n#X obj 10 60 osc~;\n#X obj 100 10 dac~;\n#X connect 0 0 1 0;\n",
     "runs upwards"},
    {"a cord from a class the checker does not know",
     "#N canvas 0 0 400 300 12;\n#X obj 10 10 unknown-thing;\n#X obj 10 60 dac~;\n#X connect 0 0 1 0;\n",
     "does not know"},
    {"the window ends below the screen's limit", "#N canvas 20 30 600 600 12;\n#X obj 10 10 osc~;\n",
     "is not within 1280x620"},
    {"a subpatch's window starts off the screen",
     "#N canvas 0 0 400 300 12;\n#N canvas -20 40 300 200 sub 0;\n#X restore 10 10 pd sub;\n", "is not within"},
    {"a box lies outside its window", "#N canvas 0 0 400 300 12;\n#X obj 380 10 osc~;\n", "lies outside"},
};

class layout_check : public ::testing::TestWithParam<layout_case> {};

TEST_P(layout_check, finds_what_a_user_would_see) {
    const auto &c = GetParam();
    const auto found = layout::findings(layout::read_patch(c.patch));
    if (std::string(c.finding).empty()) {
        EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found[0]);
        return;
    }
    ASSERT_EQ(found.size(), 1u) << c.name << ": " << (found.empty() ? "nothing found" : found[0] + " and more");
    EXPECT_NE(found[0].find(c.finding), std::string::npos) << c.name << ": " << found[0];
}

INSTANTIATE_TEST_SUITE_P(patches, layout_check, ::testing::ValuesIn(cases), [](const auto &info) {
    std::string n;
    for (const char *p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

}  // namespace
