#include "true_values.hpp"

#include <cmath>
#include <limits>
#include <mpfr.h>

namespace truth {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Per thread: MPFR's exponent range and its flags are the thread's own.
struct workspace {
    // The true value rounded to 64 bits, its bounds, and room for t -/+ ulp(t) exactly;
    // a closer value and an enclosure's middle.
    mpfr_t value, below, above, unit, sum, x, y, close, middle;
    workspace() {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpfr_inits2(64, value, below, above, nullptr);
        mpfr_inits2(53, x, y, unit, nullptr);
        mpfr_init2(sum, 256);
        mpfr_inits2(128, close, middle, nullptr);
    }
    ~workspace() { mpfr_clears(value, below, above, unit, sum, x, y, close, middle, nullptr); }
};

thread_local workspace w;

// From w.value, rounded to nearest with this ternary value.
faithful range(int ternary) {
    if (mpfr_nan_p(w.value)) return {std::nan(""), std::nan("")};
    if (mpfr_overflow_p()) {
        const double signed_inf = mpfr_signbit(w.value) ? -inf : inf;
        return {signed_inf, signed_inf};
    }
    if (mpfr_underflow_p()) {
        // Below MPFR's range, far below the least double: zero or the least double.
        return mpfr_signbit(w.value) ? faithful{-0x1p-1074, -0.0} : faithful{0.0, 0x1p-1074};
    }
    if (mpfr_zero_p(w.value) || mpfr_inf_p(w.value)) {
        const double v = mpfr_get_d(w.value, MPFR_RNDN);
        return {v, v};
    }
    // The true value lies in [below, above].
    mpfr_set(w.below, w.value, MPFR_RNDN);
    mpfr_set(w.above, w.value, MPFR_RNDN);
    if (ternary != 0) {
        mpfr_nextbelow(w.below);
        mpfr_nextabove(w.above);
    }
    // The ulp of the larger magnitude, the most either end may take.
    const bool negative = mpfr_signbit(w.value) != 0;
    const long e = mpfr_get_exp(negative ? w.below : w.above) - 1;  // |t| in [2^e, 2^(e + 1))
    mpfr_set_ui_2exp(w.unit, 1, e < -1022 ? -1074 : e - 52, MPFR_RNDN);
    mpfr_sub(w.sum, w.below, w.unit, MPFR_RNDN);  // exact in 256 bits
    double lowest = mpfr_get_d(w.sum, MPFR_RNDU);
    mpfr_add(w.sum, w.above, w.unit, MPFR_RNDN);
    double highest = mpfr_get_d(w.sum, MPFR_RNDD);
    if (!negative && mpfr_cmp_d(w.above, std::numeric_limits<double>::max()) > 0) highest = inf;
    if (negative && mpfr_cmp_d(w.below, -std::numeric_limits<double>::max()) < 0) lowest = -inf;
    // Never of the other sign.
    if (!negative && !(lowest > 0.0)) lowest = 0.0;
    if (negative && !(highest < 0.0)) highest = -0.0;
    return {lowest, highest};
}

}  // namespace

const char *const source = "MPFR's correctly rounded values, 1 ulp either way";

faithful cos_of(double x) {
    mpfr_clear_flags();
    mpfr_set_d(w.x, x, MPFR_RNDN);
    return range(mpfr_cos(w.value, w.x, MPFR_RNDN));
}

double cos_error(double x, double lo, double hi) {
    mpfr_clear_flags();
    mpfr_set_d(w.x, x, MPFR_RNDN);
    mpfr_cos(w.close, w.x, MPFR_RNDN);
    mpfr_set_d(w.middle, lo, MPFR_RNDN);
    mpfr_add_d(w.middle, w.middle, hi, MPFR_RNDN);  // exact: the ends lie a few steps apart
    mpfr_div_2ui(w.middle, w.middle, 1, MPFR_RNDN);
    mpfr_sub(w.middle, w.middle, w.close, MPFR_RNDN);
    return mpfr_get_d(w.middle, MPFR_RNDN);
}

faithful pow_of(double base, double power) {
    mpfr_clear_flags();
    mpfr_set_d(w.x, base, MPFR_RNDN);
    mpfr_set_d(w.y, power, MPFR_RNDN);
    return range(mpfr_pow(w.value, w.x, w.y, MPFR_RNDN));
}

faithful sqrt_of(double base) {
    mpfr_clear_flags();
    mpfr_set_d(w.x, base, MPFR_RNDN);
    return range(mpfr_sqrt(w.value, w.x, MPFR_RNDN));
}

long double sin_of(double x) {
    mpfr_set_d(w.x, x, MPFR_RNDN);
    mpfr_sin(w.value, w.x, MPFR_RNDN);
    return mpfr_get_ld(w.value, MPFR_RNDN);
}

}  // namespace truth
