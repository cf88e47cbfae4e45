# Sourced by the real-host benchmarks: builds the modules, writes timed patches and runs
# them in batch mode. Uses $work (the folder of the patches), $copies, $seconds, $rate,
# $modules (the folder of the modules) and, where set, the array extra_paths (more
# folders for Pd to search); modules_of uses $repo and $build, and prepare_toolchain of
# scripts/lib/toolchains.sh.
# The Pd run is Debian's pd, or the command line in $PD_COMMAND (words quoted as by
# printf %q: another host, as scripts/hosts/ prepare them).

# The arguments of a timing script, MODULE_DIR WORK_DIR [copies] [seconds] [runs], into
# $modules and $work (made absolute: another host may read paths otherwise), $copies,
# $seconds and $runs; and $rate.
timing_arguments() {  # default seconds, default runs, the script's arguments...
    local default_seconds=$1 default_runs=$2
    shift 2
    modules=$(realpath "$1")
    mkdir -p "$2"
    work=$(realpath "$2")
    copies=${3:-100}
    seconds=${4:-$default_seconds}
    runs=${5:-$default_runs}
    rate=48000
}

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

# The shared input signals, objects 10 on: "sig~ value" per inlet of the class, or a
# swept frequency where the value is "sweep": 220 Hz ± 10 % over 4 s (one object, so
# that every source keeps its index).
sources() {
    local i=10
    for v in "$@"; do
        if [ "$v" = sweep ]; then
            echo "#X obj 200 $((i * 20)) expr~ 220+22*sin(\$v1*6.2831853);"
        else
            echo "#X obj 200 $((i * 20)) sig~ $v;"
        fi
        i=$((i + 1))
    done
}

# What a sweep's expr~ reads: the phase of a slow [phasor~], the last object of a patch
# whose sources sweep, connected to each "sweep" source.
sweep_phasor() {  # next free object index, the sources
    local o=$1 i=10
    shift
    case " $* " in *" sweep "*) ;; *) return 0 ;; esac
    emit "#X obj 200 10 phasor~ 0.25;"
    for v in "$@"; do
        [ "$v" != sweep ] || emit "#X connect $o 0 $i 0;"
        i=$((i + 1))
    done
}

# Each copy_ function writes its objects and their connections to descriptor 3 and
# prints the next free object index. The shared sources are objects 10 on, the
# frequency first.
emit() { echo "$@" >&3; }

copy_base() { echo "$1"; }

# One object fed by the first N shared sources, one to an inlet.
copy_object() {
    local object=$1 inlets=$2 o=$3
    emit "#X obj 400 10 $object;"
    for ((i = 0; i < inlets; i++)); do emit "#X connect $((10 + i)) 0 $o $i;"; done
    echo $((o + 1))
}

# A patch of $copies copies of copy_KIND fed by the sources given as values.
build_patch() {  # file, kind, source values...
    local file=$1 kind=$2
    shift 2
    exec 3>"$work/$file.body"
    local next=$((10 + $#))
    for ((c = 0; c < copies; c++)); do next=$("copy_$kind" "$next"); done
    sweep_phasor "$next" "$@"
    exec 3>&-
    { header; sources "$@"; cat "$work/$file.body"; } >"$work/$file.pd"
    rm -f "$work/$file.body"
}

run_pd() {
    local paths=(-path "$modules") p
    for p in "${extra_paths[@]}"; do paths+=(-path "$p"); done
    timeout 300 "${pd_command[@]}" -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -r "$rate" "${paths[@]}" "$@"
}
if [ -n "${PD_COMMAND:-}" ]; then eval "pd_command=($PD_COMMAND)"; else pd_command=(pd); fi
[ -n "${extra_paths+set}" ] || extra_paths=()

# Runs every patch named in the array $1 once per round, $runs rounds, interleaved;
# appends "round patch realtime cputime" lines to $work/times.
timed_rounds() {  # array name of the patches
    local -n names=$1
    local r p out real cpu
    : >"$work/times"
    for ((r = 0; r < runs; r++)); do
        for p in "${names[@]}"; do
            out=$(run_pd "$work/$p.pd" 2>&1)
            real=$(sed -n 's/^realtime: //p' <<<"$out" | tr -d '\r')
            cpu=$(sed -n 's/^cputime: //p' <<<"$out" | tr -d '\r')
            if [ -z "$real" ] || grep -qE "couldn't create|error" <<<"$out"; then
                echo "$(basename "$0"): $p.pd did not run cleanly: $out" >&2
                exit 1
            fi
            echo "$r $p $real $cpu" >>"$work/times"
        done
    done
}

# Instructions, where valgrind is at hand and the Pd is Debian's: a count that other
# work on the machine cannot disturb, of 10 copies over 1 s, the patches written anew by
# the function named. Writes "patch instructions" lines to $work/instructions (none
# without valgrind).
counted_instructions() {  # array name of the patches, the function that writes them
    local -n counted=$1
    local timed_work=$work timed_copies=$copies timed_seconds=$seconds p n timed_pd=("${pd_command[@]}")
    : >"$work/instructions"
    command -v valgrind >/dev/null && [ -z "${PD_COMMAND:-}" ] || return 0
    work=$timed_work/counted copies=10 seconds=1
    mkdir -p "$work"
    "$2"
    pd_command=(valgrind --tool=callgrind --callgrind-out-file=/dev/null pd)
    for p in "${counted[@]}"; do
        n=$(run_pd "$work/$p.pd" 2>&1 | sed -n 's/^==[0-9]*== Collected : //p')
        echo "$p $n" >>"$timed_work/instructions"
    done
    pd_command=("${timed_pd[@]}")
    work=$timed_work copies=$timed_copies seconds=$timed_seconds
}

# The median of the numbers given, in awk.
awk_median='
function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) { t = v[i] + 0; for (j = i - 1; j >= 1 && v[j] + 0 > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}'

# The modules of a platform in $build/<platform>[-sse2]/wavetrove, cross-built where the
# platform has a toolchain; with "sse2" a build that keeps the SSE2 routine where the
# frame would choose the AVX2 one. Prints the folder.
modules_of() {  # platform [sse2]
    local platform=$1 dir=$build/$1 toolchain flags=()
    prepare_toolchain "$platform" >&2
    toolchain=$(awk -v p="$platform" '!/^#/ && $1 == p { print $6 }' cmake/platforms.txt)
    [ "$toolchain" = - ] || flags+=(-DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain")
    if [ "${2:-}" = sse2 ]; then
        dir+=-sse2
        flags+=(-DCMAKE_CXX_FLAGS=-DWAVETROVE_BASELINE_ROUTINE_ONLY)
    fi
    cmake -S . -B "$dir" -DWAVETROVE_TESTS=OFF "${flags[@]}" >/dev/null
    cmake --build "$dir" -j8 >/dev/null
    echo "$dir/wavetrove"
}
