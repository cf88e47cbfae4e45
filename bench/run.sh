#!/usr/bin/env bash
# Builds the modules and the benchmark in build-bench/ and prints the whole table, in parts:
#   vector   perform routines against their floor of cos and pow calls, the wrap at every
#            magnitude, every build of the perform routines against the library calls alone
#            (the vector path)
#   linux    in Debian's Pd (x86-64), the modules as built (AVX2 where the processor has it)
#            and a build that keeps the SSE2 routine: each class against the same waves
#            patched from Pd's own objects and against [osc~], and the shapes other
#            collections also make against those objects (bench/peer_timing.sh)
#   windows  the same in the Windows Pd under wine (scripts/hosts/windows-amd64.sh), the
#            peers there [osc~] alone
#   arm      instructions per sample on 32-bit and 64-bit ARM (bench/arm_instructions.sh)
# Takes a quarter of an hour or so; run it on a quiet machine.
#
# usage: bash bench/run.sh [part...]   (default: every part)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/lib/packages.sh
. scripts/lib/toolchains.sh
. scripts/lib/classes.sh
build=build-bench
. bench/pd_patch.sh
parts=(vector linux windows arm)
[ $# -eq 0 ] || parts=("$@")
wants() { case " ${parts[*]} " in *" $1 "*) return 0 ;; esac; return 1; }

# The test group brings valgrind, for instruction counts in the real host.
bash scripts/install-deps.sh test
cmake -S bench -B "$build" >/dev/null
cmake --build "$build" -j8 >/dev/null

echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) logical CPUs"
echo "Software: $(ldd --version | head -1); $(c++ --version | head -1); $(pd -version 2>&1 | head -1 | cut -d' ' -f1)"
echo "Modules: as shipped (-O2 -ffp-contract=off -fno-trapping-math -fvect-cost-model=cheap); blocks of 64 samples at 48000 Hz"

if wants vector; then
    echo
    "$build/wavetrove_capture" "$build/capture.bin"
    "$build/wavetrove_bench" "$build/capture.bin" "$build/summary"
    echo
    "$build/wavetrove_vector_bench"
fi

# Both real-host benchmarks of one build of the modules, in the Pd of $PD_COMMAND.
real_host() {  # what, modules, work folder, copies, seconds, runs
    echo
    echo "== $1, modules in $2"
    bash bench/pd_timing.sh "$2" "$3/pd" "$4" "$5" "$6"
    echo
    bash bench/peer_timing.sh "$2" "$3/peers" "$4" 4 "$6"
}

if wants linux; then
    real_host "Debian's Pd, as built (AVX2 where the processor has it)" "$(modules_of linux-amd64)" "$build/linux" 100 5 7
    real_host "Debian's Pd, the SSE2 build" "$(modules_of linux-amd64 sse2)" "$build/linux-sse2" 100 5 7
fi

if wants windows; then
    (
        . scripts/hosts/windows-amd64.sh
        prepare_host
        export PD_COMMAND="$(printf '%q ' "${pd_command[@]}")"
        what="the Windows Pd under wine $(dpkg-query -W -f='${Version}' wine64)"
        real_host "$what, as built" "$(modules_of windows-amd64)" "$build/windows" 50 4 5
        real_host "$what, the SSE2 build" "$(modules_of windows-amd64 sse2)" "$build/windows-sse2" 50 4 5
    )
fi

if wants arm; then
    echo
    bash bench/arm_instructions.sh
fi

if wants vector && wants linux; then
    echo
    echo "Against the goals (real host: the modules as built):"
    printf "%-11s %14s %17s %17s %15s\n" "class" "perform/floor" "Pd ext/patch," "Pd ext/patch," "wrap 2^30 /"
    printf "%-11s %14s %17s %17s %15s\n" "" "typical" "time" "instructions" "in range, p/f"
    printf "%-11s %14s %17s %17s %15s\n" "goal" "1.10 at most" "below 1.0" "(below 1.0)" "1.0"
    for cls in $(wavetrove_classes); do
        floor=$(awk -v c="$cls" '$1 == "floor" && $2 == c { print $3 }' "$build/summary")
        wrap=$(awk -v c="$cls" '$1 == "wrap" && $2 == c { print $3 }' "$build/summary")
        time=$(awk -v c="$cls" '$1 == "time" && $2 == c { printf "%.3f", $3 }' "$build/linux/pd/summary")
        count=$(awk -v c="$cls" '$1 == "instructions" && $2 == c { printf "%.3f", $3 }' "$build/linux/pd/summary")
        printf "%-11s %14s %17s %17s %15s\n" "$cls" "$floor" "$time" "${count:--}" "$wrap"
    done
fi
