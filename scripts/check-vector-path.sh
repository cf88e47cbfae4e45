#!/usr/bin/env bash
# The vector path's whole proof on this machine, too long for every test run: the cos
# enclosure of every one of the 2^32 floats, 10^8 drawn pow arguments, 10^9 samples per
# class (a quarter in each input family) of every perform routine against the library
# calls alone, and Sollya's certification of the polynomials. ctest runs a sample of
# the first three. Takes a few minutes on 8 threads.
#
# usage: bash scripts/check-vector-path.sh [THREADS]
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-8}
cmake -S . -B build -DWAVETROVE_TESTS=ON >/dev/null
cmake --build build -j"$threads" --target vector_path_check >/dev/null
check=build/tests/verified/vector_path_check
start=$SECONDS
"$check" cos 1 "$threads"
"$check" pow 100000000
"$check" pipeline 250000000 "$threads"
bash scripts/certify-polynomials.sh
echo "check-vector-path: done in $((SECONDS - start)) s"
