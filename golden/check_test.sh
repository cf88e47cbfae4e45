#!/usr/bin/env bash
# What golden check takes for a change, on copies of a run's recordings of one class:
# one bit of one output sample changed must fail it, an output NaN with another payload
# must not, an input sample changed on the way in must fail it.
#   bash golden/check_test.sh GOLDEN DIR RUN CLASS DIGESTS
set -euo pipefail
golden=$1 dir=$2 run=$3 class=$4 digests=$5
wav=$dir/$run/$class.wav
channels=$(od -A n -t u2 -j 22 -N 2 "$wav" | tr -d ' ')
frame_bytes=$((4 * channels))
# The byte offset of the first frame whose output is a NaN (od counts the skipped header).
first_nan=$(od -A d -t x4 -v -j 44 -w"$frame_bytes" "$wav" |
  awk '!found && $2 ~ /^[7f]f[89a-f]/ && $2 !~ /^[7f]f800000$/ { print $1; found = 1 }')
[ -n "$first_nan" ] || { echo "FAIL: $wav has no NaN output" >&2; exit 1; }
put() {  # file, byte offset, four bytes as \x escapes
  printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
status=0
# case | where | the four bytes written there | expected
while IFS='|' read -r what offset bytes expected; do
  rm -rf "$dir/check-test"
  mkdir -p "$dir/check-test"
  cp "$dir/$run"/*.wav "$dir/check-test/"
  put "$dir/check-test/$class.wav" "$offset" "$bytes"
  result=passes
  "$golden" check "$dir" "$digests" check-test >"$dir/check-test.log" || result=fails
  if [ "$result" = "$expected" ]; then
    echo "$what: the check $result"
  else
    echo "FAIL: $what: the check $result" >&2
    cat "$dir/check-test.log" >&2
    status=1
  fi
done <<CASES
one output bit changed (the first sample: -1 as -0.99999994)|44|\\xff\\xff\\x7f\\xbf|fails
an output NaN with another payload|$first_nan|\\x01\\x00\\xc0\\xff|passes
an input sample changed|$((44 + 4))|\\x00\\x00\\x80\\x3f|fails
CASES
rm -rf "$dir/check-test" "$dir/check-test.log"
exit $status
