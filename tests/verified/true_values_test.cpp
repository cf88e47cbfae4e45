// The doubles within 1 ulp of the true value, at the edges that the checks lean on:
// exact results, the binade below a power of two, zero, the subnormals, overflow.
#include "true_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct exact_case {
    double base, power, lowest, highest;
};

TEST(TrueValues, PowAtTheEdges) {
    const exact_case cases[] = {
        {2.0, 3.0, 8.0 - 0x1p-49, 8.0 + 0x1p-49},                  // exact: both neighbours an ulp of 8 away
        {2.0, -1.0, 0.5 - 0x1p-53, 0.5 + 0x1p-53},                 // below a power of two the doubles are denser
        {0.0, 2.0, 0.0, 0.0},                                      // an exact zero as it is
        {-0.0, 3.0, -0.0, -0.0},
        {0.0, -2.0, inf, inf},
        {2.0, -1074.0, 0.0, 0x1p-1073},                            // the least subnormal: never negative
        {2.0, -1080.0, 0.0, 0x1p-1074},                            // below it: zero or the least subnormal
        {2.0, -1022.0, 0x1p-1022 - 0x1p-1074, 0x1p-1022 + 0x1p-1074},
        {2.0, 1024.0, 0x1.ffffffffffffep1023, inf},                // beyond the largest double
        {-2.0, 1025.0, -inf, -inf},                                // no finite double within an ulp
        {2.0, 1e30, inf, inf},                                     // beyond MPFR's range too
        {0.5, 1e30, 0.0, 0x1p-1074},
        {-1.0, inf, 1.0 - 0x1p-52, 1.0 + 0x1p-52},
    };
    for (const auto &c : cases) {
        const truth::faithful f = truth::pow_of(c.base, c.power);
        EXPECT_EQ(f.lowest, c.lowest) << "pow(" << c.base << ", " << c.power << ")";
        EXPECT_EQ(f.highest, c.highest) << "pow(" << c.base << ", " << c.power << ")";
        EXPECT_EQ(std::signbit(f.lowest), std::signbit(c.lowest)) << "pow(" << c.base << ", " << c.power << ")";
        EXPECT_EQ(std::signbit(f.highest), std::signbit(c.highest)) << "pow(" << c.base << ", " << c.power << ")";
    }
    EXPECT_TRUE(std::isnan(truth::pow_of(-8.0, 0.5).lowest));
}

// A value that is no double: the two doubles on either side of it, which hold the C
// library's.
TEST(TrueValues, InexactValuesAreTheirTwoNeighbours) {
    const double arguments[] = {1.0, -3.0, 0x1p20, 1e-5, 1.5707963705062866 /* the float nearest pi/2 */};
    for (const double x : arguments) {
        const truth::faithful f = truth::cos_of(x);
        EXPECT_EQ(std::nextafter(f.lowest, inf), f.highest) << "cos(" << x << ")";
        EXPECT_LE(f.lowest, std::cos(x));
        EXPECT_LE(std::cos(x), f.highest);
    }
    const truth::faithful f = truth::pow_of(3.0, 0.5);
    EXPECT_EQ(std::nextafter(f.lowest, inf), f.highest);
    EXPECT_TRUE(f.lowest == std::sqrt(3.0) || f.highest == std::sqrt(3.0));
    EXPECT_EQ(truth::cos_of(0.0).lowest, 1.0 - 0x1p-52);
    EXPECT_EQ(truth::cos_of(0.0).highest, 1.0 + 0x1p-52);
    EXPECT_TRUE(std::isnan(truth::cos_of(inf).lowest));
}

}  // namespace
