#!/usr/bin/env bash
# Certifies the approximation errors of the vector path's polynomials, with the very
# coefficients of wavetrove/frame/verified_math.hpp and half_angle_sine.hpp, by Sollya's supremum norm: each must stay
# within the bound its error analysis takes. Exits non-zero where one does not.
# (The coefficients came from Sollya's fpminimax on the same ranges.)
#
# usage: bash scripts/certify-polynomials.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
install_packages sollya
header=wavetrove/frame/verified_math.hpp
half_angle=wavetrove/frame/half_angle_sine.hpp

# "name = value" for every coefficient of the header, as Sollya assignments.
coefficients=$(grep -oE '\b[sel][0-9]+ = -?0x[0-9a-f.]+p-?[0-9]+' "$header" | sed 's/$/;/')
[ "$(wc -l <<<"$coefficients")" -eq 26 ] || { echo "certify-polynomials: expected 26 coefficients in $header" >&2; exit 1; }
half_angle_coefficients=$(grep -oE '\bc[0-9]+ = -?0x[0-9a-f.]+p-?[0-9]+' "$half_angle" | sed 's/$/;/')
[ "$(wc -l <<<"$half_angle_coefficients")" -eq 7 ] || { echo "certify-polynomials: expected 7 coefficients in $half_angle" >&2; exit 1; }

# Each line Sollya prints ends in "within" or "EXCEEDS"; the script fails on the latter
# or on a line missing.
result=$(sollya <<EOF_SOLLYA
prec = 300;
$coefficients
$half_angle_coefficients
sine = x + x^3 * (s3 + x^2 * (s5 + x^2 * (s7 + x^2 * (s9 + x^2 * (s11 + x^2 * (s13 + x^2 * s15))))));
err = sup(supnorm(sine, sin(x), [2^-60; pi/2 + 2^-20], absolute, 2^-30));
if err <= 2^-53 then print("sin, |s| <= pi/2 + 2^-20, absolute: 2^", round(log2(err), 12, RN), "within 2^-53") else print("sin, |s| <= pi/2 + 2^-20, absolute: 2^", round(log2(err), 12, RN), "EXCEEDS 2^-53");
two = 1 + x * (e1 + x * (e2 + x * (e3 + x * (e4 + x * (e5 + x * (e6 + x * (e7 + x * (e8 + x * (e9 + x * (e10 + x * e11))))))))));
err = sup(supnorm(two, 2^x, [-1/2 - 2^-20; 1/2 + 2^-20], relative, 2^-30));
if err <= 2^-57.2 then print("2^f, |f| <= 1/2 + 2^-20, relative: 2^", round(log2(err), 12, RN), "within 2^-57.2") else print("2^f, |f| <= 1/2 + 2^-20, relative: 2^", round(log2(err), 12, RN), "EXCEEDS 2^-57.2");
lg = x * (l1 + x^2 * (l3 + x^2 * (l5 + x^2 * (l7 + x^2 * (l9 + x^2 * (l11 + x^2 * (l13 + x^2 * l15)))))));
err = sup(supnorm(lg, log2((1+x)/(1-x)), [2^-56; (sqrt(2)-1)/(sqrt(2)+1) + 2^-20], relative, 2^-30));
if err <= 2^-55.9 then print("log2((1+s)/(1-s)), 2^-56 <= s <= 0.1716, relative: 2^", round(log2(err), 12, RN), "within 2^-55.9") else print("log2((1+s)/(1-s)), 2^-56 <= s <= 0.1716, relative: 2^", round(log2(err), 12, RN), "EXCEEDS 2^-55.9");
half = x * (c1 + x^2 * (c3 + x^2 * (c5 + x^2 * (c7 + x^2 * (c9 + x^2 * (c11 + x^2 * c13))))));
err = sup(supnorm(half, sin(x/2), [2^-60; pi + 2^-20], relative, 2^-30));
if err <= 2^-43.85 then print("sin(r/2), 2^-60 <= r <= pi + 2^-20, relative: 2^", round(log2(err), 12, RN), "within 2^-43.85") else print("sin(r/2), 2^-60 <= r <= pi + 2^-20, relative: 2^", round(log2(err), 12, RN), "EXCEEDS 2^-43.85");
quit;
EOF_SOLLYA
)
echo "$result" | grep -E 'within|EXCEEDS'
[ "$(grep -c within <<<"$result")" -eq 4 ] || { echo "certify-polynomials: FAILED" >&2; exit 1; }
echo "certify-polynomials: every polynomial within its bound"
