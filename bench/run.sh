#!/usr/bin/env bash
# Builds the modules and the benchmark in build-bench/ and prints the whole table:
# perform routines against their floor of cos and pow calls, the wrap at every
# magnitude, every build of the perform routines against the library calls alone
# (the vector path), and the classes in the real Pd host against the same waves patched from
# Pd's own objects and against [osc~]. Takes a few minutes; run it on a quiet machine.
#
# usage: bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/classes.sh
build=build-bench

# The test group brings valgrind, for instruction counts in the real host.
bash scripts/install-deps.sh test
cmake -S bench -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target wavetrove_capture wavetrove_bench wavetrove_vector_bench >/dev/null

echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) logical CPUs"
echo "Software: $(ldd --version | head -1); $(c++ --version | head -1); $(pd -version 2>&1 | head -1 | cut -d' ' -f1)"
echo "Modules: as shipped (-O2 -ffp-contract=off -fno-trapping-math -fvect-cost-model=cheap); blocks of 64 samples at 48000 Hz"
echo

"$build/wavetrove_capture" "$build/capture.bin"
"$build/wavetrove_bench" "$build/capture.bin" "$build/summary"
echo
"$build/wavetrove_vector_bench"
echo

bash bench/pd_timing.sh "$build/wavetrove" "$build/pd" 100 5 7

echo
echo "Against the goals:"
printf "%-11s %14s %17s %17s %15s\n" "class" "perform/floor" "Pd ext/patch," "Pd ext/patch," "wrap 2^30 /"
printf "%-11s %14s %17s %17s %15s\n" "" "typical" "time" "instructions" "in range, p/f"
printf "%-11s %14s %17s %17s %15s\n" "goal" "1.10 at most" "below 1.0" "(below 1.0)" "1.0"
for cls in $(wavetrove_classes); do
    floor=$(awk -v c="$cls" '$1 == "floor" && $2 == c { print $3 }' "$build/summary")
    wrap=$(awk -v c="$cls" '$1 == "wrap" && $2 == c { print $3 }' "$build/summary")
    time=$(awk -v c="$cls" '$1 == "time" && $2 == c { printf "%.3f", $3 }' "$build/pd/summary")
    count=$(awk -v c="$cls" '$1 == "instructions" && $2 == c { printf "%.3f", $3 }' "$build/pd/summary")
    printf "%-11s %14s %17s %17s %15s\n" "$cls" "$floor" "$time" "${count:--}" "$wrap"
done
