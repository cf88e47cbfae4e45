#!/usr/bin/env bash
# iolets_test.sh CHECKER MODULE_DIR PATCH...
# The layout checker places cords by the inlets and outlets it counts for each class; the
# real Pd host confirms the counts: for every connected object box of the patches, a cord
# to its last inlet and from its last outlet connects, and one past them does not (on each
# side that the patches' cords use).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
checker=$1 modules=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0 checked=0 n=0
while IFS=$'\t' read -r text inlets outlets; do
    n=$((n + 1))
    patch="box$n.pd"
    # [f] feeds the box's inlets, [*~] (which takes signals and floats) its outlets
    {
        echo "#N canvas 0 0 400 300 12;"
        echo "#X obj 10 10 f;"
        echo "#X obj 10 100 *~;"
        box=${text//\$/\\\$}
        echo "#X obj 10 50 ${box//,/ \\,};"
        if [ "$inlets" != - ]; then
            [ "$inlets" -gt 0 ] && echo "#X connect 0 0 2 $((inlets - 1));"
            echo "#X connect 0 0 2 $inlets;"
        fi
        if [ "$outlets" != - ]; then
            [ "$outlets" -gt 0 ] && echo "#X connect 2 $((outlets - 1)) 1 0;"
            echo "#X connect 2 $outlets 1 0;"
        fi
    } >"$scratch/$patch"
    pd_batch "$scratch" "$scratch/box$n.txt" -path "$modules" -open "$patch" -send "pd quit" || { status=1; continue; }
    if grep -q "couldn't create" "$scratch/box$n.txt"; then
        echo "[$text]: not in this Pd, not checked"
        continue
    fi
    failed=$(sed -n 's/^box[0-9]*\.pd \([0-9]* [0-9]* [0-9]* [0-9]*\) .*connection failed$/\1/p' "$scratch/box$n.txt" | sort | tr '\n' ',')
    expected=$({ [ "$inlets" = - ] || echo "0 0 2 $inlets"; [ "$outlets" = - ] || echo "2 $outlets 1 0"; } | sort | tr '\n' ',')
    if [ "$failed" != "$expected" ]; then
        fail "[$text]: the checker counts $inlets inlets and $outlets outlets; Pd refused the cords '$failed'" || true
        status=1
    fi
    checked=$((checked + 1))
done < <("$checker" --iolets "$@" | sort -u)
echo "inlets and outlets of $checked object boxes confirmed"
exit $status
