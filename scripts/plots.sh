#!/usr/bin/env bash
# Draws docs/<module>.png for every class of cmake/classes.txt from the built modules: each panel's setting runs in the real Pd host, which writes the object's
# output as a 32-bit float WAV, and gnuplot draws the panels from those files.
#
#   scripts/plots.sh [BUILD_DIR]     (default: build; builds the modules if needed)
#
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
. scripts/lib/classes.sh
mapfile -t classes < <(wavetrove_classes)

bash scripts/install-deps.sh plots
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DWAVETROVE_TESTS=OFF >/dev/null
cmake --build "$build" --target "${classes[@]%\~}" >/dev/null
modules=$(cd "$build/wavetrove" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate=44100
cycle=441  # samples per cycle at 100 Hz

# render NAME CLASS LENGTH "INLET VALUES" [PHASE_SAMPLE PHASE]: runs one object of CLASS
# with constant inlets for LENGTH samples (and the phase message PHASE at sample
# PHASE_SAMPLE, a multiple of the block of 64) and leaves its output in $work/NAME.txt.
render() {
    local name=$1 class=$2 length=$3 values=$4 at=${5:-} phase=${6:-}
    local patch=$work/$name.pd k=0 v
    {
        echo "#N canvas 0 0 600 400 12;"
        echo "#N canvas 0 0 450 300 (subpatch) 0;"
        echo "#X array out $length float 0;"
        echo "#X coords 0 1 $length -1 200 140 1 0 0;"
        echo "#X restore 300 10 graph;"
        echo "#X obj 10 100 $class;"
        for v in $values; do echo "#X obj $((10 + 70 * k)) 60 sig~ $v;"; k=$((k + 1)); done
        echo "#X obj 10 140 tabwrite~ out;"
        echo "#X obj 10 10 loadbang;"
        echo "#X obj 10 35 t b b b;"
        echo "#X msg 200 35 \\; pd dsp 1;"
        echo "#X obj 10 180 delay $((length + 128)) 1 samp;"
        echo "#X obj 10 205 t b b;"
        echo "#X msg 100 230 write -bytes 4 $name.wav out;"
        echo "#X obj 100 255 soundfiler;"
        echo "#X msg 10 280 \\; pd quit;"
        if [ -n "$at" ]; then
            echo "#X obj 300 200 delay $at 1 samp;"
            echo "#X msg 300 230 $phase;"
        fi
        local first=$((2 + k))  # index of tabwrite~
        for ((v = 0; v < k; v++)); do echo "#X connect $((2 + v)) 0 1 $v;"; done
        echo "#X connect 1 0 $first 0;"
        echo "#X connect $((first + 1)) 0 $((first + 2)) 0;"
        echo "#X connect $((first + 2)) 2 $((first + 3)) 0;"
        echo "#X connect $((first + 2)) 1 $first 0;"
        echo "#X connect $((first + 2)) 0 $((first + 4)) 0;"
        echo "#X connect $((first + 4)) 0 $((first + 5)) 0;"
        echo "#X connect $((first + 5)) 1 $((first + 6)) 0;"
        echo "#X connect $((first + 6)) 0 $((first + 7)) 0;"
        echo "#X connect $((first + 5)) 0 $((first + 8)) 0;"
        if [ -n "$at" ]; then
            echo "#X connect $((first + 2)) 0 $((first + 9)) 0;"
            echo "#X connect $((first + 9)) 0 $((first + 10)) 0;"
            echo "#X connect $((first + 10)) 0 1 $k;"
        fi
    } >"$patch"
    (cd "$work" && timeout 60 pd -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -r $rate \
        -path "$modules" -open "$name.pd") >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; echo "pd failed on $name" >&2; exit 1; }
    wav_samples "$work/$name.wav" >"$work/$name.txt"
}

# wav_samples FILE: the samples of a little-endian 32-bit float WAV, one per line.
wav_samples() {
    local file=$1 at=12 id size
    while :; do
        id=$(dd if="$file" bs=1 skip=$at count=4 2>/dev/null)
        size=$(od -An -tu4 -j $((at + 4)) -N4 "$file" | tr -d ' ')
        [ -n "$size" ] || { echo "no data chunk in $file" >&2; exit 1; }
        if [ "$id" = data ]; then
            od -An -v -tf4 -w4 -j $((at + 8)) -N "$size" "$file"
            return
        fi
        at=$((at + 8 + size + size % 2))
    done
}

# draw OUTPUT TITLE PANEL...: each PANEL is "name|title|ymin|ymax|first sample drawn|marker",
# the marker a dashed line at that many cycles from the first sample drawn.
draw() {
    local output=$1 title=$2
    shift 2
    {
        echo "set terminal pngcairo noenhanced size 960,$((40 + 200 * (($# + 1) / 2))) font 'DejaVu Sans,10'"
        echo "set output '$output'"
        echo "set multiplot layout $((($# + 1) / 2)),2 title '$title' font 'DejaVu Sans,13'"
        echo "set xlabel 'cycles' offset 0,0.5"
        echo "set grid ytics lc rgb '#dddddd'"
        echo "set border lc rgb '#555555'"
        local panel name label lo hi first marker
        for panel in "$@"; do
            IFS='|' read -r name label lo hi first marker <<<"$panel"
            echo "set title '$label'"
            echo "set yrange [$lo:$hi]"
            echo "set ytics $(awk "BEGIN { print ($hi > 2) ? 2 : 1 }")"
            echo "unset arrow"
            [ -n "$marker" ] && echo "set arrow from $marker, graph 0 to $marker, graph 1 nohead dt 2 lc rgb '#cc3333'"
            tail -n +$((first + 1)) "$work/$name.txt" >"$work/$name.plot"
            echo "plot '$work/$name.plot' using (\$0 / $cycle.0):1 with lines lw 1.5 lc rgb '#1f4e9c' notitle"
        done
        echo "unset multiplot"
    } >"$work/plot.gp"
    gnuplot "$work/plot.gp"
    echo "wrote $output"
}

two=$((2 * cycle))

# peakWave~: frequency, phase modulation, power
plot_peakWave() {
    render p0 peakWave~ $two "100 0 0"
    render p05 peakWave~ $two "100 0 0.5"
    render p1 peakWave~ $two "100 0 1"
    render p4 peakWave~ $two "100 0 4"
    render p16 peakWave~ $two "100 0 16"
    render pneg peakWave~ $two "100 0 -0.5"
    draw docs/peakWave.png "peakWave~ at 100 Hz: the power inlet" \
        "p0|power 0: square wave|-1.3|1.3|1|" \
        "p05|power 0.5: sine (starting downwards)|-1.3|1.3|1|" \
        "p1|power 1: squared sine|-1.3|1.3|1|" \
        "p4|power 4: narrow peaks|-1.3|1.3|1|" \
        "p16|power 16: narrower still|-1.3|1.3|1|" \
        "pneg|power -0.5: magnitude 1 or more, unbounded at the zero crossings|-5|5|1|"
}

# morphWave~: frequency, phase modulation, xfade, breakpoint, rise power, fall power
plot_morphWave() {
    render mtri morphWave~ $two "100 0 1 0.5 1 1"
    render mcos morphWave~ $two "100 0 0 0.5 1 1"
    render mup morphWave~ $two "100 0 1 1 1 1"
    render mdown morphWave~ $two "100 0 1 0 1 1"
    render mnarrow morphWave~ $two "100 0 1 0.5 3 3"
    render mmixed morphWave~ $two "100 0 0.5 0.25 0.5 2"
    draw docs/morphWave.png "morphWave~ at 100 Hz: xfade, breakpoint, rise and fall powers" \
        "mtri|triangle: xfade 1, breakpoint 0.5, powers 1 and 1|-1.3|1.3|1|" \
        "mcos|inverted cosine: xfade 0, breakpoint 0.5, powers 1 and 1|-1.3|1.3|1|" \
        "mup|rising saw: xfade 1, breakpoint 1|-1.3|1.3|1|" \
        "mdown|falling saw: xfade 1, breakpoint 0|-1.3|1.3|1|" \
        "mnarrow|bent segments: xfade 1, breakpoint 0.5, powers 3 and 3|-1.3|1.3|1|" \
        "mmixed|bent segments: xfade 0.5, breakpoint 0.25, powers 0.5 and 2|-1.3|1.3|1|"
}

# strayWave~: frequency, xfade, power. Every run draws the same levels; the panels show
# cycles 7 to 13 of a new object, whose first cycle is flat at -1.
plot_strayWave() {
    local skip=$((7 * cycle)) length jump marker
    length=$((13 * cycle))
    render sline strayWave~ $length "100 1 1"
    render scos strayWave~ $length "100 0 1"
    render shigh strayWave~ $length "100 1 3"
    render slow strayWave~ $length "100 1 0.3"
    render ssteps strayWave~ $length "100 1 0"
    jump=3776  # halfway through the second glide drawn: the phase message 0 restarts it
    render sphase strayWave~ $length "100 1 1" $jump 0
    marker=$(awk "BEGIN { printf \"%.4f\", ($jump - $skip) / $cycle }")
    draw docs/strayWave.png "strayWave~ at 100 Hz: six glides between the same random levels" \
        "sline|straight lines: xfade 1, power 1|-1.3|1.3|$skip|" \
        "scos|half-cosines: xfade 0, power 1|-1.3|1.3|$skip|" \
        "shigh|bent: power 3 stays near the lower level|-1.3|1.3|$skip|" \
        "slow|bent: power 0.3 stays near the higher level|-1.3|1.3|$skip|" \
        "ssteps|power 0: the higher level, a step per cycle|-1.3|1.3|$skip|" \
        "sphase|phase message 0 (dashed): the glide starts again|-1.3|1.3|$skip|$marker"
}

mkdir -p docs
for class in "${classes[@]}"; do
    declare -F "plot_${class%\~}" >/dev/null || { echo "plots.sh: no plots for $class" >&2; exit 1; }
done
for class in "${classes[@]}"; do "plot_${class%\~}"; done
