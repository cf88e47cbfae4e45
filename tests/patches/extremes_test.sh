#!/usr/bin/env bash
# extremes_test.sh MODULE_DIR PATCH...
# No setting of a patch's own controls may put NaN out: in the real Pd host, every number
# box and slider of the patch's window that feeds no other control is set, in every
# combination, to its minimum, its maximum and a fraction of the way between (0.37, not a
# whole number, where powers give NaN for negative bases), each combination held for
# 30 ms; every [dac~] is replaced by a counter of the NaN samples it would have played.
# [clip~] lets NaN through and [tabwrite~] draws it as 0, so only such a count shows it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
modules=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
hold_ms=30

# The counter each [dac~] becomes: NaN samples of both channels, thrown to the test's sum.
cat >"$scratch/nan-probe~.pd" <<'PATCH'
#N canvas 0 0 400 200 12;
#X obj 10 10 inlet~;
#X obj 150 10 inlet~;
#X obj 10 40 expr~ ($v1 != $v1) + ($v2 != $v2);
#X obj 10 70 throw~ nan-count;
#X connect 0 0 2 0;
#X connect 1 0 2 1;
#X connect 2 0 3 0;
PATCH

check_extremes() {
    local patch=$1 name
    name=$(basename "$patch" .pd)
    local dir="$scratch/$name"
    mkdir -p "$dir"
    cp "$scratch/nan-probe~.pd" "$dir/"
    # One statement a line (an escaped ";" kept apart), $0- as a fixed name.
    local flat="$dir/flat.txt"
    sed 's/\\\$0-/local-/g; s/\\;/\x01/g' "$patch" | tr '\n' ' ' | sed 's/;/;\n/g' | sed 's/^ *//' >"$flat"
    if grep -E '^#X obj [-0-9]+ [-0-9]+ dac~ [^;]' "$flat" >/dev/null; then
        fail "$name: a [dac~] with arguments (the probe takes the two default channels)"
        return 1
    fi
    # The top window's terminal controls get a receive name of their own where they have
    # none; the list of them (receive min max) goes to controls.txt.
    awk -v controls="$dir/controls.txt" '
        function counts(kind) { return kind ~ /^(obj|msg|text|floatatom|symbolatom|listbox|restore)$/ }
        $1 == "#N" && $2 == "canvas" { depth++ }
        $1 == "#X" && $2 == "restore" { depth-- }
        {
            line[NR] = $0
            if ($1 == "#X" && depth == 1 && counts($2)) {
                index_of[NR] = n
                if ($2 == "obj" && ($5 == "nbx" || $5 == "hsl" || $5 == "vsl")) control[n] = NR
                n++
            }
            if ($1 == "#X" && $2 == "connect" && depth == 1) { from[NR] = $3; to[NR] = $5 }
        }
        END {
            for (c in from) if (from[c] in control && to[c] in control) feeds[from[c]] = 1
            k = 0
            for (i = 1; i <= NR; i++) {
                if ((i in index_of) && (index_of[i] in control) && !(index_of[i] in feeds)) {
                    split(line[i], f, " ")
                    if (f[13] == "empty") {
                        f[13] = "extreme-" k
                        s = f[1]
                        for (j = 2; j in f; j++) s = s " " f[j]
                        line[i] = s
                    }
                    print f[13], f[8], f[9] > controls
                    k++
                }
                print line[i]
            }
        }' "$flat" | sed 's/^#X obj \([-0-9]*\) \([-0-9]*\) dac~;/#X obj \1 \2 nan-probe~;/' |
        sed 's/\x01/\\;/g' >"$dir/$name.pd"
    touch "$dir/controls.txt"
    # Every combination, one after the other, each ending with a mark of its number.
    awk -v hold="$hold_ms" -v combos="$dir/combos.txt" '
        BEGIN { n = 0 }
        { recv[n] = $1; value[n, 0] = $2; value[n, 1] = $3; value[n, 2] = $2 + 0.37 * ($3 - $2); n++ }
        END {
            total = 1
            for (i = 0; i < n; i++) total *= 3
            for (k = 0; k < total; k++) {
                rest = k
                setting = ""
                for (i = 0; i < n; i++) {
                    print recv[i], value[i, rest % 3] ";"
                    setting = setting " " recv[i] "=" value[i, rest % 3]
                    rest = int(rest / 3)
                }
                print hold, "nan-mark", k ";"
                print k setting > combos
            }
        }' "$dir/controls.txt" >"$dir/sequence.txt"
    local combinations
    combinations=$(wc -l <"$dir/combos.txt")
    cat >"$dir/driver.pd" <<PATCH
#N canvas 0 0 400 300 12;
#X obj 10 10 loadbang;
#X msg 10 40 \; pd dsp 1;
#X obj 10 70 delay 200;
#X msg 10 100 read sequence.txt \, bang;
#X obj 10 130 qlist;
#X msg 100 160 \; pd quit;
#X obj 200 10 catch~ nan-count;
#X obj 200 40 rpole~ 1;
#X obj 200 70 snapshot~;
#X obj 300 10 r nan-mark;
#X obj 300 40 t b f;
#X obj 200 100 pack f f;
#X obj 200 130 print mark;
#X connect 0 0 1 0;
#X connect 0 0 2 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
#X connect 4 1 5 0;
#X connect 6 0 7 0;
#X connect 7 0 8 0;
#X connect 9 0 10 0;
#X connect 10 0 8 0;
#X connect 10 1 11 1;
#X connect 8 0 11 0;
#X connect 11 0 12 0;
PATCH
    pd_batch "$dir" "$dir/console.txt" -path "$modules" -open "$name.pd" -open driver.pd || return 1
    check_console "$dir/console.txt" "$name" || return 1
    # The first combination whose count grew, if any, and how many ran.
    local verdict
    verdict=$(awk -v expected="$combinations" '
        /^mark: / { ran++; if ($2 > last && bad == "") { bad = $3; grew = $2 - last } last = $2 }
        END {
            if (ran != expected) { print "ran " ran + 0 " of " expected " combinations"; exit 1 }
            if (bad != "") { print bad, grew; exit 2 }
            print ran
        }' "$dir/console.txt") || {
        case $? in
        1) fail "$name: $verdict" ;;
        *)
            set -- $verdict
            fail "$name: $2 NaN samples in $hold_ms ms at the output with$(awk -v k="$1" '$1 == k { $1 = ""; print }' "$dir/combos.txt")"
            ;;
        esac
        return 1
    }
    echo "$name: no NaN at the output over $verdict combinations of $(wc -l <"$dir/controls.txt") controls at their extremes"
}

for patch in "$@"; do
    check_extremes "$patch" || status=1
done
exit $status
