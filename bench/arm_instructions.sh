#!/usr/bin/env bash
# Instructions per sample on 32-bit and 64-bit ARM, where timing under qemu-user means
# nothing: Debian's own ARM Pd (as scripts/hosts/ prepare it) runs each patch under
# qemu-user with a plugin that counts the guest instructions executed
# (bench/count_instructions.cpp); a sources-only baseline of the same settings is taken
# off. Each class at its typical settings, at xfade 1, and at the settings of the shapes
# other collections also make, swept and with the frequency held (where the phase comes in
# closed form); [osc~] for scale. The counts go to build-bench/arm/counts;
# --against names such a file of an earlier build, and each count is shown over its own,
# with the setting's goal or, with --goal, one for every setting (1.05: within 5 %).
#
# usage: bash bench/arm_instructions.sh [--against FILE [--goal RATIO]] [host...]   (default: linux-armhf linux-arm64)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/lib/packages.sh
. scripts/lib/toolchains.sh
build=build-bench
. bench/pd_patch.sh
against= every_goal=
if [ "${1:-}" = --against ]; then
    against=$(realpath "$2")
    shift 2
    if [ "${1:-}" = --goal ]; then
        every_goal=$2
        shift 2
    fi
fi
hosts=(linux-armhf linux-arm64)
[ $# -eq 0 ] || hosts=("$@")
copies=10 seconds=1 rate=48000

prepare_toolchain linux-amd64
mkdir -p "$build"
plugin=$build/count_instructions.so
c++ -std=c++17 -O2 -shared -fPIC -fvisibility=hidden -Wall -Wextra \
    -I"$(qemu_plugin_header_dir)" bench/count_instructions.cpp -o "$plugin"
plugin=$(realpath "$plugin")

# setting|the object|its inlets fed|the source values (frequency first)|the goal for its
# count over the earlier build's: 0.3 where xfade is 1, 0.85 for the held triangle and lines, no
# more than before elsewhere.
settings=(
    "peakWave~ typical|peakWave~|3|440 0 0.5|1.0"
    "peakWave~ power 2|peakWave~|3|440 0 2|1.0"
    "peakWave~ sine (power 0.5, swept)|peakWave~|3|sweep 0 0.5|1.0"
    "morphWave~ typical|morphWave~|6|440 0 0.5 0.5 2 0.5|1.0"
    "morphWave~ xfade 1|morphWave~|6|440 0 1 0.5 2 0.5|0.3"
    "morphWave~ triangle (xfade 1, powers 1, bp 0.3)|morphWave~|6|sweep 0 1 0.3 1 1|0.3"
    "morphWave~ half-cosine (xfade 0, powers 1)|morphWave~|6|sweep 0 0 0.5 1 1|1.0"
    "strayWave~ typical|strayWave~|3|440 0.5 2|1.0"
    "strayWave~ xfade 1|strayWave~|3|440 1 2|0.3"
    "strayWave~ lines (xfade 1, power 1)|strayWave~|3|sweep 1 1|0.3"
    "morphWave~ triangle, 440 Hz held|morphWave~|6|440 0 1 0.3 1 1|0.85"
    "morphWave~ triangle, 20 Hz held|morphWave~|6|20 0 1 0.3 1 1|0.85"
    "strayWave~ lines, 440 Hz held|strayWave~|3|440 1 1|0.85"
    "strayWave~ lines, 20 Hz held|strayWave~|3|20 1 1|0.85"
    "[osc~]|osc~|1|440|-"
)

count_host() {  # host
    local host=$1 platform
    unset -f host_path
    . "scripts/hosts/$host.sh"
    prepare_host
    platform=$host_platform
    modules=$repo/$(modules_of "$platform")
    work=$repo/$build/arm/$platform
    mkdir -p "$work"
    pd_command=("${pd_command[0]}" -plugin "$plugin,out=$work/count" "${pd_command[@]:1}")
    copy_setting() { copy_object "$object" "$inlets" "$1"; }

    local entry label object inlets values goal n base setting out
    echo "$platform (Debian's Pd under $(basename "${pd_command[0]}") $(dpkg-query -W -f='${Version}' qemu-user)):"
    if [ -n "$against" ]; then
        printf "  %-48s %12s %10s %6s %4s\n" "setting" "instr/sample" "/ earlier" "goal" "met"
    else
        printf "  %-48s %12s\n" "setting" "instr/sample"
    fi
    for entry in "${settings[@]}"; do
        IFS='|' read -r label object inlets values goal <<<"$entry"
        [ -z "$every_goal" ] || [ "$goal" = - ] || goal=$every_goal
        read -ra values <<<"$values"
        build_patch base base "${values[@]}"
        build_patch setting setting "${values[@]}"
        for n in base setting; do
            rm -f "$work/count"
            out=$(run_pd "$work/$n.pd" 2>&1) || true
            if [ ! -s "$work/count" ] || grep -qE "couldn't create|error" <<<"$out"; then
                echo "arm_instructions: $label did not run cleanly on $platform: $out" >&2
                exit 1
            fi
            printf -v "$n" '%s' "$(cat "$work/count")"
        done
        awk -v p="$platform" -v l="$label" -v b="$base" -v s="$setting" -v n=$((copies * seconds * rate)) \
            -v counts="$counts" -v against="$against" -v goal="$goal" 'BEGIN {
            c = (s - b) / n
            printf "%s|%s|%.1f\n", p, l, c >> counts
            if (against != "") {
                FS = "|"
                while ((getline line < against) > 0) { split(line, f, "|"); if (f[1] == p && f[2] == l) e = f[3] }
            }
            if (e != "") {
                met = goal == "-" ? "" : c / e <= goal + 0 ? "yes" : "no"
                printf "  %-48s %12.1f %10.3f %6s %4s\n", l, c, c / e, goal, met
            } else printf "  %-48s %12.1f\n", l, c
        }'
    done
}

counts=$repo/$build/arm/counts
mkdir -p "$build/arm"
: >"$counts"
echo "Guest instructions per sample per copy ($copies copies, $seconds s at $rate Hz, baseline taken off)"
for host in "${hosts[@]}"; do count_host "$host"; done
