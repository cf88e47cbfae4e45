#!/usr/bin/env bash
# presets_test.sh MODULE_DIR HELP...
# A help's preset radio must show the preset in force once the patch has loaded: in the
# real Pd host, every control that a preset sets ends its loading showing what the radio's
# preset gives it. The patch is opened after a listener; each such control also sends what
# it shows to the listener, then the listener selects the radio's preset again and the
# controls must show the same values as before.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
modules=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

check_presets() {
    local help=$1 name copy
    name=$(basename "$help" .pd)
    copy="$scratch/$name.pd"
    # $0 as a fixed name; a control received as local-X also sends what it shows as local-shown-X
    tr '\n' ' ' <"$help" | sed 's/;/;\n/g' | sed 's/\\\$0-/local-/g' | awk '
        $1 == "#X" && $2 == "obj" && ($5 == "nbx" || $5 == "hsl") && $13 ~ /^local-/ && $13 != "local-preset" {
            $12 = "local-shown-" substr($13, 7)
        }
        { print }' >"$copy"
    local controls
    controls=$(grep -o 'local-shown-[A-Za-z0-9_-]*' "$copy" | sort -u | sed 's/^local-shown-//')
    grep -q -E 'vradio .* local-preset ' "$copy" || { fail "$name has no preset radio"; return 1; }
    [ -n "$controls" ] || { fail "$name: no control receives what a preset sets"; return 1; }
    {
        echo "#N canvas 0 0 400 300 12;"
        echo "#X obj 10 10 r local-preset;"
        echo "#X obj 10 40 print preset;"
        echo "#X obj 150 40 f;"
        echo "#X obj 150 70 loadbang;"
        echo "#X obj 150 100 delay 50;"
        echo "#X obj 150 130 t b b;"
        echo "#X obj 250 160 print reapplied;"
        echo "#X obj 150 190 s local-preset;"
        echo "#X obj 300 100 delay 100;"
        echo "#X msg 300 130 \\; pd quit;"
        echo "#X connect 0 0 1 0;"
        echo "#X connect 0 0 2 1;"
        echo "#X connect 3 0 4 0;"
        echo "#X connect 4 0 5 0;"
        echo "#X connect 5 1 6 0;"
        echo "#X connect 5 0 2 0;"
        echo "#X connect 2 0 7 0;"
        echo "#X connect 3 0 8 0;"
        echo "#X connect 8 0 9 0;"
        local n=10 c
        for c in $controls; do
            echo "#X obj 10 $((n * 30)) r local-shown-$c;"
            echo "#X obj 10 $((n * 30 + 15)) print shown-$c;"
            echo "#X connect $n 0 $((n + 1)) 0;"
            n=$((n + 2))
        done
    } >"$scratch/listener.pd"
    pd_batch "$scratch" "$scratch/$name.txt" -path "$modules" -open listener.pd -open "$name.pd" || return 1
    check_console "$scratch/$name.txt" "$name" || return 1
    # The last value each control showed before the preset was selected again, and after.
    local verdict
    verdict=$(awk -v controls="$controls" '
        /^preset: / && !after { preset = $2 }
        /^reapplied: / { after = 1 }
        /^shown-/ { c = substr($1, 7, length($1) - 7); if (after) again[c] = $2; else loaded[c] = $2 }
        END {
            printf "radio at preset %s:", (preset == "" ? "none (it shows 0)" : preset)
            n = split(controls, list, " ")
            for (i = 1; i <= n; i++) {
                c = list[i]
                printf " %s %s", c, (c in loaded ? loaded[c] : "unset")
                if (!(c in loaded) || !(c in again) || loaded[c] != again[c]) {
                    printf " (the preset gives %s)", (c in again ? again[c] : "nothing")
                    bad = 1
                }
            }
            printf "\n"
            exit bad
        }' "$scratch/$name.txt") || { fail "$name: the radio does not show the preset in force: $verdict"; return 1; }
    echo "$name: $verdict"
}

for help in "$@"; do
    check_presets "$help" || status=1
done
exit $status
