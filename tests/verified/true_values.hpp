// The true values of cos and pow, correctly rounded by MPFR, and what a library within
// 1 ulp of them may return: every double d with |d - t| <= ulp(t) for the true value t,
// where ulp(t) is 2^(e - 52) for |t| in [2^e, 2^(e + 1)), and no less than 2^-1074.
#pragma once

namespace truth {

// The smallest and the largest such double, of the true value's sign (or zero); an
// exact zero, infinity or NaN is returned as it is, and a result beyond the largest
// double may also be the infinity of its sign.
struct faithful {
    double lowest, highest;
};

// What the values are: MPFR's, or where it is not at hand another library's.
extern const char *const source;

faithful cos_of(double x);
// (lo + hi) / 2 - cos(x), rounded to a double: how far the middle of an enclosure lies
// from the true value.
double cos_error(double x, double lo, double hi);
faithful pow_of(double base, double power);
faithful sqrt_of(double base);

// sin(x) correctly rounded to a long double's precision (64 bits on x86), for the
// relative error of a kernel.
long double sin_of(double x);

}  // namespace truth
