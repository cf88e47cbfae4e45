// Where MPFR is not at hand (the Windows cross-build): the C library's value and a step
// either way in place of the true values, as much as a check of that library can ask.
#include "true_values.hpp"

#include <cmath>
#include <limits>

namespace truth {

namespace {

faithful around(double v, bool never_negative) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (v != v || v == 0.0 || v == inf || v == -inf) return {v, v};
    const double below = std::nextafter(v, -inf);
    return {never_negative ? std::fmax(below, 0.0) : below, std::nextafter(v, inf)};
}

}  // namespace

const char *const source = "the C library's values, a step either way";

faithful cos_of(double x) { return around(std::cos(x), false); }
double cos_error(double x, double lo, double hi) {
    using wide = long double;
    return static_cast<double>(wide(0.5) * lo + wide(0.5) * hi - std::cos(x));
}

// pow of a positive base is never negative, whatever the library.
faithful pow_of(double base, double power) { return around(std::pow(base, power), base > 0.0); }

faithful sqrt_of(double base) { return around(std::sqrt(base), true); }

long double sin_of(double x) { return std::sin(static_cast<long double>(x)); }

}  // namespace truth
