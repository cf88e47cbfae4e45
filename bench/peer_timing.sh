#!/usr/bin/env bash
# Times the classes in the real Pd host against the objects a user would pick instead
# for the shapes both make: Debian's pd-cyclone (installed here as a benchmark peer only:
# run in Pd, nothing of it linked or shipped) and Pd's own [osc~]. N copies of each, the
# frequency swept around 220 Hz, the sources-only baseline of the same round taken off,
# rounds interleaved, medians of the per-round figures and ratios. Under another host
# ($PD_COMMAND) the pd-cyclone peers are left out: Debian builds them for Linux only.
#
# usage: [PD_COMMAND=...] peer_timing.sh MODULE_DIR WORK_DIR [copies] [seconds] [runs]
set -euo pipefail
. "$(dirname "$0")/pd_patch.sh"
timing_arguments 4 5 "$@"
cd "$(dirname "$0")/.."

extra_paths=()
cyclone=no
if [ -z "${PD_COMMAND:-}" ]; then
    . scripts/lib/packages.sh
    install_packages pd-cyclone
    # Pd finds "cyclone/triangle~" in the folder that holds the cyclone folder.
    object=$(dpkg -L pd-cyclone | grep '/cyclone/triangle~\.pd_linux$')
    extra_paths=("$(dirname "$(dirname "$object")")")
    cyclone=yes
fi

# The peers, each copy fed the shared frequency.
copy_triangle_peer() {
    local p=$1
    emit "#X obj 400 10 phasor~;"
    emit "#X obj 400 30 cyclone/triangle~ 0.3;"
    emit "#X connect 10 0 $p 0;"
    emit "#X connect $p 0 $((p + 1)) 0;"
    echo $((p + 2))
}
copy_osc_peer() { copy_object osc~ 1 "$1"; }
copy_rand_peer() { copy_object cyclone/rand~ 1 "$1"; }
copy_cycle_peer() { copy_object cyclone/cycle~ 1 "$1"; }
# Ours: the class in $object with its $inlets fed.
copy_ours() { copy_object "$object" "$inlets" "$1"; }

# shape|our setting|our class|its inlets|the source values (frequency first)|the peer's
# copy_ function|the peer as a user patches it|the goal for ours over the peer ("-": none)
shapes=(
    "triangle|morphWave~ xfade 1, powers 1, breakpoint 0.3|morphWave~|6|sweep 0 1 0.3 1 1|triangle_peer|[phasor~]->[cyclone/triangle~ 0.3]|0.8"
    "cosine|morphWave~ xfade 0, powers 1, breakpoint 0.5|morphWave~|6|sweep 0 0 0.5 1 1|osc_peer|[osc~]|3.0"
    "lines|strayWave~ xfade 1, power 1|strayWave~|3|sweep 1 1|rand_peer|[cyclone/rand~]|1.0"
    "sine|peakWave~ power 0.5|peakWave~|3|sweep 0 0.5|cycle_peer|[cyclone/cycle~]|1.0"
)

patches=()
for entry in "${shapes[@]}"; do
    IFS='|' read -r shape _ _ _ _ _ shown _ <<<"$entry"
    patches+=("base_$shape" "ours_$shape")
    [ "$cyclone" = no ] && [[ "$shown" == *cyclone/* ]] || patches+=("peer_$shape")
done
# Every patch of $patches, into $work, with $copies copies running for $seconds.
build_all() {
    local entry shape setting object inlets values peer shown goal
    for entry in "${shapes[@]}"; do
        IFS='|' read -r shape setting object inlets values peer shown goal <<<"$entry"
        read -ra values <<<"$values"
        build_patch "base_$shape" base "${values[@]}"
        build_patch "ours_$shape" ours "${values[@]}"
        build_patch "peer_$shape" "$peer" "${values[@]}"
    done
}
build_all
timed_rounds patches
counted_instructions patches build_all

{
    printf 'shape|%s\n' "${shapes[@]}"
    sed 's/^/counted /' "$work/instructions"
    cat "$work/times"
} | awk -v copies="$copies" -v seconds="$seconds" -v rate="$rate" -v runs="$runs" "$awk_median"'
/^shape\|/ { split($0, t, "|"); n++; s = t[2]; shape[n] = s; ours[s] = t[3]; peer[s] = t[8]; goal[s] = t[9]; next }
$1 == "counted" { counted[$2] = $3; next }
{ real[$1, $2] = $3 }
END {
    per = 1e6 / (copies * seconds * rate)  # ms of the run to ns per sample per copy
    printf "Real Pd host, batch mode: %d copies, %d s of audio at %d Hz, frequency swept 220 Hz +-10 %%,\n", copies, seconds, rate
    printf "median of %d interleaved rounds; ns per sample per copy, the sources-only baseline of the\n", runs
    printf "same round taken off; ratio: the median of the rounds'"'"' ratios.\n\n"
    printf "%-46s %8s  %-36s %8s %8s %6s %4s\n", "wavetrove", "ns", "peer", "ns", "ratio", "goal", "met"
    for (i = 1; i <= n; i++) {
        s = shape[i]; o = p = q = ""
        for (r = 0; r < runs; r++) {
            b = real[r, "base_" s]
            to = real[r, "ours_" s] - b; o = o " " to * per
            if ((r, "peer_" s) in real) { tp = real[r, "peer_" s] - b; p = p " " tp * per; q = q " " to / tp }
        }
        if (p == "") printf "%-46s %8.2f  %-36s %8s %8s %6s\n", ours[s], median(o), peer[s], "-", "-", goal[s]
        else {
            m = median(q)
            met = goal[s] == "-" ? "" : m <= goal[s] + 0 ? "yes" : "no"
            printf "%-46s %8.2f  %-36s %8.2f %8.3f %6s %4s\n", ours[s], median(o), peer[s], median(p), m, goal[s], met
        }
    }
    if (("base_" shape[1]) in counted) {
        iper = 1 / (10 * 1 * rate)
        printf "\nInstructions per sample per copy in the same host (callgrind; 10 copies, 1 s, baseline taken off):\n\n"
        printf "%-46s %8s  %-36s %8s %8s %6s %4s\n", "wavetrove", "instr", "peer", "instr", "ratio", "goal", "met"
        for (i = 1; i <= n; i++) {
            s = shape[i]
            io = (counted["ours_" s] - counted["base_" s]) * iper
            ip = (counted["peer_" s] - counted["base_" s]) * iper
            met = goal[s] == "-" ? "" : io / ip <= goal[s] + 0 ? "yes" : "no"
            printf "%-46s %8.1f  %-36s %8.1f %8.3f %6s %4s\n", ours[s], io, peer[s], ip, io / ip, goal[s], met
        }
    }
}'
