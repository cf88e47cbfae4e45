#!/usr/bin/env bash
# Runs the stress patch (make_stress_patch.sh) in the real Pd host in batch mode and
# checks what it printed.
#
#   run_stress.sh --ci MODULE_DIR         a few seconds: 100 objects of each class at the top
#   run_stress.sh --full MODULE_DIR       1000 objects of each class at the top, 6 s of audio
#   run_stress.sh --valgrind MODULE_DIR   a short run under valgrind's memcheck
#
# Passes when Pd exits by itself, the console holds nothing but the load banners and
# the patch's own reports, every check saw samples and no sample out of [-1, 1] or
# NaN (while the two self-test checks, fed out of range on purpose, saw them), and
# the counters show DSP switched off and on and the canvases refilled. Under valgrind
# it also needs no memcheck error and no leak whose stack passes through a module;
# what memcheck reports about Pd itself is counted and shown, not failed on.
set -euo pipefail

mode=${1:-}
modules=${2:-}
case "$mode" in
  --ci) per_class=100 seconds=2 per_subpatch=4 dynamic=2 limit=120 ;;
  --full) per_class=1000 seconds=6 per_subpatch=8 dynamic=4 limit=280 ;;
  --valgrind) per_class=20 seconds=0.6 per_subpatch=2 dynamic=1 limit=280 ;;
  *) echo "usage: $0 --ci|--full|--valgrind MODULE_DIR" >&2; exit 2 ;;
esac
[ -d "$modules" ] || { echo "no module folder $modules" >&2; exit 2; }
modules=$(cd "$modules" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/classes.sh"
mapfile -t classes < <(wavetrove_classes)

work=$(mktemp -d "${TMPDIR:-/tmp}/wavetrove-stress-XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$here/make_stress_patch.sh" "$work" "$per_class" "$seconds" "$per_subpatch" "$dynamic"

pd_command=(pd -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -path "$modules" -open main.pd)
if [ "$mode" = --valgrind ]; then
  command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
  pd_command=(valgrind --tool=memcheck --track-origins=yes --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect --num-callers=40 --log-file="$work/memcheck.log" "${pd_command[@]}")
fi

started=$(date +%s.%N)
status=0
(cd "$work" && timeout "$limit" "${pd_command[@]}") >"$work/console.txt" 2>&1 || status=$?
elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

failed=0
fail() {
  echo "stress: $*" >&2
  failed=1
}
[ "$status" -eq 0 ] || fail "pd exited with status $status (124: it did not quit within ${limit} s)"

# Nothing on the console but the banners and the reports; each banner's first line once.
banners=$(for class in "${classes[@]}"; do class_banner "$class"; done)
unexpected=$(grep -v -x -F "$banners" "$work/console.txt" | grep -v -E '^stress-(check-[a-zA-Z0-9-]+|counts): ' || true)
[ -z "$unexpected" ] || fail "unexpected console output:"$'\n'"$(printf '%s\n' "$unexpected" | head -n 20)"
for class in "${classes[@]}"; do
  banner=$(class_banner "$class" | head -n 1)
  n=$(grep -c -x -F "$banner" "$work/console.txt" || true)
  [ "$n" -eq 1 ] || fail "banner \"$banner\" printed $n times"
done

# The checks: samples seen, nothing out of range, some output.
expected_checks="dynamic up2 down2"
for class in "${classes[@]}"; do
  for ((g = 0; g * 25 < per_class; g++)); do expected_checks="$expected_checks top-${class%\~}-$g"; done
done
for size in 1 2 4 8 16 32 64 128 256 512 1024 2048 4096 8192; do expected_checks="$expected_checks block-$size"; done
checked_samples=0
for name in $expected_checks selftest-over selftest-nan; do
  line=$(grep -E "^stress-check-$name: " "$work/console.txt" || true)
  if [ -z "$line" ]; then
    fail "no report from the check $name"
    continue
  fi
  read -r samples bad activity <<<"${line#*: }"
  case $name in
    selftest-*)
      awk -v b="$bad" 'BEGIN { exit !(b > 0) }' || fail "the self-test $name saw nothing wrong: $line" ;;
    *)
      awk -v s="$samples" -v b="$bad" -v a="$activity" 'BEGIN { exit !(s > 0 && b == 0 && a > 0 && a < 1e30) }' ||
        fail "check $name: $line (samples, samples out of range or NaN, activity)"
      checked_samples=$(awk -v t="$checked_samples" -v s="$samples" 'BEGIN { printf "%.0f", t + s }') ;;
  esac
done

counts=$(grep -E '^stress-counts: ' "$work/console.txt" || true)
read -r dsp_on dynamic_steps phase_ticks <<<"${counts#*: }"
dsp_on=${dsp_on:-0} dynamic_steps=${dynamic_steps:-0} phase_ticks=${phase_ticks:-0}
min_toggles=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 4 - 1 }')
min_steps=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 10 - 1 }')
[ "$dsp_on" -ge "$min_toggles" ] || fail "DSP came back on $dsp_on times, expected $min_toggles or more"
[ "$dynamic_steps" -ge "$min_steps" ] || fail "$dynamic_steps dynamic refills, expected $min_steps or more"

static=$((per_class + 16 * per_subpatch))
echo "stress ($mode): $static objects of each class in the patch ($per_class at the top, $per_subpatch in each of 16 subpatches:" \
  "blocks 1 to 8192 with overlap, up- and downsampled by 2), $((dynamic_steps * dynamic)) more of each class created" \
  "and deleted in $dynamic_steps refills while DSP ran, DSP switched back on $dsp_on times, $phase_ticks phase" \
  "messages to every object, $checked_samples samples checked over all canvases; ${seconds} s of audio in ${elapsed} s"

if [ "$mode" = --valgrind ]; then
  log="$work/memcheck.log"
  # A record is a group of lines between blank ones; an error record starts with the
  # kind of error or of leak; it is the modules' when one of its frames (or the origin
  # of an uninitialised value) lies in a module.
  records() {  # prints the error records, NUL-separated; $1 = modules or all
    awk -v RS='' -v ORS='\0' -v which="$1" -v module_names="$(printf '%s\n' "${classes[@]%\~}" | paste -sd '|')" '
      /==[0-9]+== (Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched|Source and destination|Argument .* of function)|bytes in [0-9,]+ blocks are (definitely|indirectly) lost/ {
        if (which == "all" || $0 ~ "(" module_names ")(~\\.|_)|wavetrove::") print
      }' "$log"
  }
  in_modules=$(records modules | tr -cd '\0' | wc -c)
  all=$(records all | tr -cd '\0' | wc -c)
  summary=$(grep -E 'ERROR SUMMARY' "$log" | tail -n 1 | sed 's/^==[0-9]*== //')
  echo "stress (valgrind): memcheck $summary; error records through a module: $in_modules, elsewhere (Pd's own): $((all - in_modules))"
  if [ "$in_modules" -ne 0 ]; then
    records modules | tr '\0' '\n' | head -n 80 >&2
    fail "memcheck found $in_modules problems in the modules"
  fi
fi

exit "$failed"
