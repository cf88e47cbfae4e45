#!/usr/bin/env bash
# two_names_test.sh MODULE_DIR
# A help patch types [strayWave~], a user's patch [wavetrove/strayWave~]: in one Pd both
# must be made, of the one class, set up once. Each class is loaded under both names in one
# patch, in either order, the short name from MODULE_DIR and the long one from a copy of the
# modules (so that the host holds two copies of each file, whose statics are their own). The
# banner must appear once, -verbose must report no class overwritten, and the two strayWave~
# objects must draw from one generator's seeds (a class of the second copy would restart
# them: both objects would play the same levels).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/../../scripts/lib/classes.sh"
modules=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/copy/wavetrove"
cp "$modules"/*~.* "$scratch/copy/wavetrove/"
classes=$(wavetrove_classes)
status=0

check_order() {  # first-name-prefix second-name-prefix
    local first=$1 second=$2 order="[$1CLASS] then [$2CLASS]" n=0 class
    {
        echo "#N canvas 0 0 600 400 12;"
        for class in $classes; do
            echo "#X obj 10 $((n * 30 + 10)) $first$class;"
            echo "#X obj 200 $((n * 30 + 10)) $second$class;"
            n=$((n + 1))
        done
        # The two strayWave~ objects (2k, 2k+1 for its row k) run; their outputs are written.
        local row k=0
        for class in $classes; do [ "$class" = strayWave~ ] && row=$k; k=$((k + 1)); done
        local base=$((2 * n))
        echo "#X obj 10 300 sig~ 1000;"
        echo "#X obj 10 330 tabwrite~ short;"
        echo "#X obj 200 330 tabwrite~ long;"
        echo "#X obj 400 10 table short 441;"
        echo "#X obj 400 40 table long 441;"
        echo "#X obj 400 70 loadbang;"
        echo "#X msg 400 100 \\; pd dsp 1;"
        echo "#X obj 400 130 delay 100;"
        echo "#X msg 400 160 \\; short write $scratch/short.txt \\; long write $scratch/long.txt \\; pd quit;"
        echo "#X connect $base 0 $((2 * row)) 0;"
        echo "#X connect $base 0 $((2 * row + 1)) 0;"
        echo "#X connect $((2 * row)) 0 $((base + 1)) 0;"
        echo "#X connect $((2 * row + 1)) 0 $((base + 2)) 0;"
        echo "#X connect $((base + 5)) 0 $((base + 6)) 0;"
        echo "#X connect $((base + 5)) 0 $((base + 7)) 0;"
        echo "#X connect $((base + 7)) 0 $((base + 8)) 0;"
        # bang the arrays' writers once audio has run
        echo "#X obj 200 300 loadbang;"
        echo "#X obj 200 270 metro 20;"
        echo "#X connect $((base + 9)) 0 $((base + 10)) 0;"
        echo "#X connect $((base + 10)) 0 $((base + 1)) 0;"
        echo "#X connect $((base + 10)) 0 $((base + 2)) 0;"
    } >"$scratch/both.pd"
    rm -f "$scratch/short.txt" "$scratch/long.txt"
    pd_batch "$scratch" "$scratch/console.txt" -verbose -path "$modules" -path "$scratch/copy" -open both.pd || return 1
    grep -v '^verbose([0-9]*): tried ' "$scratch/console.txt" >"$scratch/said.txt"
    check_console "$scratch/said.txt" "$order" || return 1
    if grep -q 'overwritten' "$scratch/said.txt"; then
        grep 'overwritten' "$scratch/said.txt" | sed 's/^/  pd: /' >&2
        fail "$order: a class was registered again"
        return 1
    fi
    for class in $classes; do
        local banner count
        banner=$(class_banner "$class" | head -n 1)
        count=$(grep -c -x -F "$banner" "$scratch/said.txt" || true)
        [ "$count" -eq 1 ] || { fail "$order: $class posted its banner $count times"; return 1; }
    done
    [ -s "$scratch/short.txt" ] && [ -s "$scratch/long.txt" ] || { fail "$order: the strayWave~ outputs were not written"; return 1; }
    if cmp -s "$scratch/short.txt" "$scratch/long.txt"; then
        fail "$order: both strayWave~ objects played the same levels: their seeds restarted, a second class"
        return 1
    fi
    echo "$order: every class made under both names, one banner each, none overwritten"
}

check_order "" "wavetrove/" || status=1
check_order "wavetrove/" "" || status=1
exit $status
