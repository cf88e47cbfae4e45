#!/usr/bin/env bash
# Times the classes in the real Pd host against the same waves patched from Pd's own
# objects, and against [osc~]. Each patch holds N copies fed by the same shared input
# signals, runs DSP for the same logical duration in batch mode (as fast as the CPU
# goes) and prints the wall-clock and CPU time Pd's own [realtime] and [cputime] measure
# from DSP start to the end of the duration: start-up and module loading are left out.
# A baseline patch with the sources alone is subtracted; runs of the patches are
# interleaved and the median of the runs is taken.
#
# usage: pd_timing.sh MODULE_DIR WORK_DIR [copies] [seconds] [runs]
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/classes.sh"
modules=$1
work=$2
copies=${3:-100}
seconds=${4:-5}
runs=${5:-7}
rate=48000
mkdir -p "$work"

# Objects 0 to 9 time the run: on load, DSP on and the clocks started; after the
# duration the clocks are read, printed, and Pd quits.
header() {
    cat <<EOF
#N canvas 0 0 800 600 10;
#X obj 10 10 loadbang;
#X obj 10 30 t b b b;
#X msg 10 50 \; pd dsp 1;
#X obj 10 70 realtime;
#X obj 10 90 cputime;
#X obj 10 110 delay $((seconds * 1000));
#X obj 10 130 t b b;
#X obj 10 150 print realtime;
#X obj 10 170 print cputime;
#X msg 10 190 \; pd quit;
#X connect 0 0 1 0;
#X connect 1 2 2 0;
#X connect 1 1 3 0;
#X connect 1 1 4 0;
#X connect 1 0 5 0;
#X connect 5 0 6 0;
#X connect 6 1 3 1;
#X connect 6 1 4 1;
#X connect 3 0 7 0;
#X connect 4 0 8 0;
#X connect 6 0 9 0;
EOF
}

# The shared input signals, objects 10 on: "sig~ value" per inlet of the class.
sources() {
    local i=10
    for v in "$@"; do
        echo "#X obj 200 $((i * 20)) sig~ $v;"
        i=$((i + 1))
    done
}

# Each copy_ function writes its objects and their connections to descriptor 3 and
# prints the next free object index. The shared sources are objects 10 on, the
# frequency first.
emit() { echo "$@" >&3; }

copy_base() { echo "$1"; }

copy_osc() {
    local o=$1
    emit "#X obj 400 10 osc~;"
    emit "#X connect 10 0 $o 0;"
    echo $((o + 1))
}

# The external of the class in $cls, fed by the shared sources, one to an inlet.
copy_ext() {
    local o=$1 inlets
    inlets=$(class_inlets "$cls" | wc -l)
    emit "#X obj 400 10 $cls;"
    for ((i = 0; i < inlets; i++)); do emit "#X connect $((10 + i)) 0 $o $i;"; done
    echo $((o + 1))
}

# Each class's hand-patched equivalent (copy_<module>_patch) and the values of its shared
# sources (<module>_sources, one per signal inlet); <module>_random where the two draw
# their random numbers each their own, so that their outputs cannot be compared.
peakWave_sources=(440 0 0.5)              # frequency, phase_mod, power
copy_peakWave_patch() {
    local p=$1 e=$(($1 + 1))
    emit "#X obj 400 10 phasor~;"
    emit "#X obj 400 30 expr~ pow(0.5-0.5*cos(12.566371*(\$v1+\$v2)) \\, \$v3)*(((\$v1+\$v2)-floor(\$v1+\$v2) > 0.5)*2-1);"
    emit "#X connect 10 0 $p 0;"
    emit "#X connect $p 0 $e 0;"
    emit "#X connect 11 0 $e 1;"
    emit "#X connect 12 0 $e 2;"
    echo $((p + 2))
}

morphWave_sources=(440 0 0.5 0.5 2 0.5)   # frequency, phase_mod, xfade, breakpoint, rise, fall
# The position in the cycle u, the position in the segment t (rising 0 to 1 up to the
# breakpoint, falling 1 to 0 after it), then the line crossfaded with the half-cosine
# and bent by the segment's power.
copy_morphWave_patch() {
    local p=$1 u=$(($1 + 1)) t=$(($1 + 2)) e=$(($1 + 3))
    emit "#X obj 400 10 phasor~;"
    emit "#X obj 400 30 expr~ \$v1+\$v2-floor(\$v1+\$v2);"
    emit "#X obj 400 50 expr~ if(\$v1<\$v2 \\, \$v1/\$v2 \\, (1-\$v1)/(1-\$v2));"
    emit "#X obj 400 70 expr~ pow(\$v1*\$v2+(0.5-0.5*cos(3.1415927*\$v1))*(1-\$v2) \\, if(\$v3<\$v4 \\, \$v5 \\, \$v6))*2-1;"
    emit "#X connect 10 0 $p 0;"
    emit "#X connect $p 0 $u 0;"
    emit "#X connect 11 0 $u 1;"
    emit "#X connect $u 0 $t 0;"
    emit "#X connect 13 0 $t 1;"
    emit "#X connect $t 0 $e 0;"
    emit "#X connect 12 0 $e 1;"
    emit "#X connect $u 0 $e 2;"
    emit "#X connect 13 0 $e 3;"
    emit "#X connect 14 0 $e 4;"
    emit "#X connect 15 0 $e 5;"
    echo $((p + 4))
}

strayWave_sources=(440 0.5 2)             # frequency, xfade, power
strayWave_random=1
# A new random level held at each wrap of the phase, the previous one held with it
# (taken one sample back), then the glide from the old level to the new one: the
# position t runs from the lower level to the higher.
copy_strayWave_patch() {
    local p=$1 n=$(($1 + 1)) new=$(($1 + 2)) d=$(($1 + 3)) old=$(($1 + 4)) t=$(($1 + 5)) e=$(($1 + 6))
    emit "#X obj 400 10 phasor~;"
    emit "#X obj 400 30 noise~;"
    emit "#X obj 400 50 samphold~;"
    emit "#X obj 400 70 rzero_rev~ 0;"
    emit "#X obj 400 90 samphold~;"
    emit "#X obj 400 110 expr~ if(\$v2>\$v3 \\, \$v1 \\, 1-\$v1);"
    emit "#X obj 400 130 expr~ min(\$v2 \\, \$v3)+abs(\$v2-\$v3)*pow(\$v1*\$v4+(0.5-0.5*cos(3.1415927*\$v1))*(1-\$v4) \\, \$v5);"
    emit "#X connect 10 0 $p 0;"
    emit "#X connect $n 0 $new 0;"
    emit "#X connect $p 0 $new 1;"
    emit "#X connect $new 0 $d 0;"
    emit "#X connect $d 0 $old 0;"
    emit "#X connect $p 0 $old 1;"
    emit "#X connect $p 0 $t 0;"
    emit "#X connect $new 0 $t 1;"
    emit "#X connect $old 0 $t 2;"
    emit "#X connect $t 0 $e 0;"
    emit "#X connect $new 0 $e 1;"
    emit "#X connect $old 0 $e 2;"
    emit "#X connect 11 0 $e 3;"
    emit "#X connect 12 0 $e 4;"
    echo $((p + 7))
}

build_patch() {
    local file=$1 kind=$2
    shift 2
    exec 3>"$work/$file.body"
    local next=$((10 + $#))
    for ((c = 0; c < copies; c++)); do next=$("copy_$kind" "$next"); done
    exec 3>&-
    { header; sources "$@"; cat "$work/$file.body"; } >"$work/$file.pd"
    rm -f "$work/$file.body"
}

# Every class of the table has its hand-patched equivalent and its sources here.
mapfile -t classes < <(wavetrove_classes)
for cls in "${classes[@]}"; do
    m=${cls%\~}
    declare -F "copy_${m}_patch" >/dev/null || { echo "pd_timing: no hand-patched $cls (copy_${m}_patch)" >&2; exit 1; }
    declare -n sources_of=${m}_sources
    if [ "${#sources_of[@]}" -ne "$(class_inlets "$cls" | wc -l)" ]; then
        echo "pd_timing: ${m}_sources does not give one value per signal inlet of $cls" >&2
        exit 1
    fi
    unset -n sources_of
done
first=${classes[0]%\~}  # [osc~] is fed the first class's sources, less its baseline

# Every timed patch, into $work, with $copies copies running for $seconds.
build_all() {
    mkdir -p "$work"
    local m
    for cls in "${classes[@]}"; do
        m=${cls%\~}
        declare -n sources_of=${m}_sources
        build_patch "base_$m" base "${sources_of[@]}"
        build_patch "${m}_ext" ext "${sources_of[@]}"
        build_patch "${m}_patch" "${m}_patch" "${sources_of[@]}"
        unset -n sources_of
    done
    declare -n sources_of=${first}_sources
    build_patch osc osc "${sources_of[@]}"
    unset -n sources_of
}
build_all
patches=(osc)
for cls in "${classes[@]}"; do patches+=("base_${cls%\~}" "${cls%\~}_ext" "${cls%\~}_patch"); done

run_pd() {
    timeout 300 pd -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -r "$rate" -path "$modules" "$@"
}

# The same wave: one external and its hand-patched equivalent side by side, the
# largest difference between them over the first 0.1 s.
compare_patch() {
    local file=$1 ext=$2 hand=$3
    shift 3
    exec 3>"$work/$file.body"
    local next=$((10 + $#))
    local e=$next
    next=$("copy_$ext" "$next")
    next=$("copy_$hand" "$next")
    local h=$((next - 1))
    emit "#X obj 600 10 -~;"
    emit "#X obj 600 30 abs~;"
    emit "#X connect $e 0 $next 0;"
    emit "#X connect $h 0 $next 1;"
    emit "#X connect $next 0 $((next + 1)) 0;"
    emit "#X connect $((next + 1)) 0 4 0;"
    exec 3>&-
    {
        cat <<EOF
#N canvas 0 0 800 600 10;
#X obj 10 10 loadbang;
#X obj 10 30 t b b;
#X msg 10 50 \; pd dsp 1;
#X obj 10 70 table difference $((rate / 10));
#X obj 10 90 tabwrite~ difference;
#X obj 10 110 delay 200;
#X obj 10 130 array max difference;
#X obj 10 150 print largest;
#X msg 10 170 \; pd quit;
#X obj 10 190 t b b;
#X connect 0 0 1 0;
#X connect 1 1 2 0;
#X connect 1 0 4 0;
#X connect 1 0 5 0;
#X connect 5 0 9 0;
#X connect 9 1 6 0;
#X connect 6 0 7 0;
#X connect 9 0 8 0;
EOF
        sources "$@"
        cat "$work/$file.body"
    } >"$work/$file.pd"
    rm -f "$work/$file.body"
}
largest() {
    local out
    out=$(run_pd "$work/$1.pd" 2>&1)
    if grep -qE "couldn't create|error" <<<"$out"; then
        echo "pd_timing: $1.pd does not load cleanly: $out" >&2
        exit 1
    fi
    sed -n 's/^largest: //p' <<<"$out" | awk '{ print $1 }'
}
# "module value" a line: the largest difference, or (random).
: >"$work/same"
for cls in "${classes[@]}"; do
    m=${cls%\~}
    random=${m}_random
    if [ -n "${!random:-}" ]; then
        echo "$m (random)" >>"$work/same"
    else
        declare -n sources_of=${m}_sources
        compare_patch "${m}_same" ext "${m}_patch" "${sources_of[@]}"
        unset -n sources_of
        echo "$m $(largest "${m}_same")" >>"$work/same"
    fi
done

: >"$work/times"
for ((r = 0; r < runs; r++)); do
    for p in "${patches[@]}"; do
        out=$(run_pd "$work/$p.pd" 2>&1)
        real=$(sed -n 's/^realtime: //p' <<<"$out")
        cpu=$(sed -n 's/^cputime: //p' <<<"$out")
        if [ -z "$real" ] || grep -qE "couldn't create|error" <<<"$out"; then
            echo "pd_timing: $p.pd did not run cleanly: $out" >&2
            exit 1
        fi
        echo "$r $p $real $cpu" >>"$work/times"
    done
done

# Instructions, where valgrind is at hand: a count that other work on the machine
# cannot disturb, of fewer copies over a shorter time (the same baselines subtracted).
: >"$work/instructions"
if command -v valgrind >/dev/null; then
    timed_work=$work timed_copies=$copies timed_seconds=$seconds
    work=$timed_work/counted copies=10 seconds=1
    build_all
    for p in "${patches[@]}"; do
        n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
            pd -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -r "$rate" -path "$modules" "$work/$p.pd" 2>&1 |
            sed -n 's/^==[0-9]*== Collected : //p')
        echo "$p $n" >>"$timed_work/instructions"
    done
    work=$timed_work copies=$timed_copies seconds=$timed_seconds
fi

# Per run: each patch less its baseline of the same run, so that ratios are taken
# between runs made side by side; then the median over the runs.
awk -v copies="$copies" -v seconds="$seconds" -v rate="$rate" -v runs="$runs" -v modules="${classes[*]%\~}" -v first="$first" '
function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) { t = v[i] + 0; for (j = i - 1; j >= 1 && v[j] + 0 > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
FILENAME ~ /same$/ { same[$1] = $2; next }
FILENAME ~ /instructions$/ { counted[$1] = $2; next }
{ real[$1, $2] = $3; cpu[$1, $2] = $4 }
END {
    per = 1e6 / (copies * seconds * rate)  # ms of the run to ns per sample per copy
    n = split(modules, k, " ")
    for (c = 1; c <= n; c++) cls[c] = k[c] "~"
    printf "Real Pd host, batch mode: %d copies, %d s of audio at %d Hz, median of %d interleaved runs.\n", copies, seconds, rate, runs
    printf "Wall-clock time from DSP start to the end ([realtime]) less the sources-only baseline of the\n"
    printf "same run, in ns per sample per copy; CPU time ([cputime], 10 ms steps) in brackets.\n\n"
    printf "%-11s %17s %17s %10s %10s %11s %13s\n", "class", "external", "hand-patched", "ext/patch", "ext/osc~", "patch/osc~", "max |e - p|"
    for (c = 1; c <= n; c++) {
        e = h = ec = hc = r1 = r2 = r3 = ""
        for (r = 0; r < runs; r++) {
            base = "base_" k[c]
            te = real[r, k[c] "_ext"] - real[r, base]; th = real[r, k[c] "_patch"] - real[r, base]
            to = real[r, "osc"] - real[r, "base_" first]
            e = e " " te * per; h = h " " th * per
            ec = ec " " (cpu[r, k[c] "_ext"] - cpu[r, base]) * per; hc = hc " " (cpu[r, k[c] "_patch"] - cpu[r, base]) * per
            r1 = r1 " " te / th; r2 = r2 " " te / to; r3 = r3 " " th / to
        }
        printf "%-11s %7.2f [%7.2f] %7.2f [%7.2f] %10.3f %10.3f %11.3f %13s\n", cls[c], median(e), median(ec), median(h), median(hc), median(r1), median(r2), median(r3), same[k[c]]
        print "time", cls[c], median(r1) > summary
    }
    o = oc = ""
    for (r = 0; r < runs; r++) { o = o " " (real[r, "osc"] - real[r, "base_" first]) * per; oc = oc " " (cpu[r, "osc"] - cpu[r, "base_" first]) * per }
    printf "%-11s %7.2f [%7.2f]\n", "osc~", median(o), median(oc)
    printf "\nmax |e - p|: the largest difference between one external and its hand-patched equivalent\n"
    printf "on the same input signals over the first 0.1 s ((random): each side draws its own random numbers).\n"
    if (counted["base_" first] == "") {
        printf "\n(valgrind not installed: no instruction counts)\n"
    } else {
        iper = 1 / (10 * 1 * rate)
        printf "\nInstructions per sample per copy in the same host (callgrind; 10 copies, 1 s, baseline subtracted):\n\n"
        printf "%-11s %10s %13s %10s\n", "class", "external", "hand-patched", "ext/patch"
        for (c = 1; c <= n; c++) {
            ie = (counted[k[c] "_ext"] - counted["base_" k[c]]) * iper
            ih = (counted[k[c] "_patch"] - counted["base_" k[c]]) * iper
            printf "%-11s %10.1f %13.1f %10.3f\n", cls[c], ie, ih, ie / ih
            print "instructions", cls[c], ie / ih > summary
        }
        printf "%-11s %10.1f\n", "osc~", (counted["osc"] - counted["base_" first]) * iper
    }
}' summary="$work/summary" "$work/same" "$work/instructions" "$work/times"
