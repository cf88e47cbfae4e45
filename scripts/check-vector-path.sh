#!/usr/bin/env bash
# The vector path's whole proof on this machine, too long for every test run: against
# true values (MPFR's), the cos enclosure of every one of the 2^32 floats (2.2*10^9 of
# them in its reach, |x| <= 2pi_f; about 3 minutes on 6 threads) and the pow
# enclosures (the general one, and the square root's or the square's for powers 1/2 and
# 2) of 10^8 drawn arguments, the hard cases favoured; the half-angle sine's enclosures
# (peakWave~'s base and its square root) of every float angle in [0, 2pi_f], in each
# build, with fused multiply-adds too; 2.5*10^8 samples per class in
# each of the five input families of every perform routine against the library's
# calls; 3*10^5 samples per class and family with each of 17 faithful libraries in place
# of the C library's cos and pow; the phase in closed form against the sequential loop
# (every start of the top two binades with a tie and with 440 Hz, every advance of three
# binades and every subnormal one, 1.7*10^7 random and adversarial blocks: 6*10^10
# samples); and Sollya's certification of the polynomials. ctest runs a sample of each.
# Takes about 15 minutes on 8 cores (the half-angle sine 112 s of it on 6 threads of an
# AMD EPYC VM).
#
# usage: bash scripts/check-vector-path.sh [THREADS]   (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-$(nproc)}
bash scripts/install-deps.sh test >/dev/null
cmake -S . -B build -DWAVETROVE_TESTS=ON >/dev/null
cmake --build build -j"$threads" --target enclosure_check vector_path_check faithful_library_check phase_run_check >/dev/null
checks=build/tests/verified
start=$SECONDS
step() {
  local from=$SECONDS
  "$@"
  echo "  ($((SECONDS - from)) s)"
}
step "$checks/enclosure_check" cos 1 "$threads"
step "$checks/enclosure_check" pow 100000000 "$threads"
step "$checks/enclosure_check" half_angle 1 "$threads"
step "$checks/vector_path_check" pipeline 250000000 "$threads"
step "$checks/faithful_library_check" 300000 "$threads"
step "$checks/phase_run_check" 1 "$threads"
bash scripts/certify-polynomials.sh
echo "check-vector-path: done in $((SECONDS - start)) s on $threads threads"
