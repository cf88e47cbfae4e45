#!/usr/bin/env bash
# Builds the modules and the test host with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer into build-fuzz/, then fuzzes each
# class's perform routine, starting from the seed corpus in fuzz/corpus/.
#
#   scripts/fuzz.sh --ci            about 25 s per class (what CI runs)
#   scripts/fuzz.sh [SECONDS]       SECONDS per class, 600 by default
#   scripts/fuzz.sh --seeds         rewrites fuzz/corpus/ from fuzz/make_seeds.cpp
#   CLASSES="peakWave" scripts/fuzz.sh ...   only these classes (default: every class of
#                                            cmake/classes.txt)
#
# Inputs the fuzzer finds new go to build-fuzz/corpus/<class>/; a failing input is
# written to build-fuzz/artifacts/ and the script stops with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/classes.sh

seconds=600
mode=run
case "${1:-}" in
  --ci) seconds=25 ;;
  --seeds) mode=seeds ;;
  "") ;;
  *) seconds=$1 ;;
esac

bash scripts/install-deps.sh fuzz

mkdir -p build-fuzz
if ! { cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ && cmake --build build-fuzz -j"$(nproc)"; } >build-fuzz/build.log 2>&1; then
  cat build-fuzz/build.log >&2
  exit 1
fi

if [ "$mode" = seeds ]; then
  rm -rf fuzz/corpus
  build-fuzz/make_seeds fuzz/corpus
  find fuzz/corpus -type f | sort
  exit 0
fi

mkdir -p build-fuzz/artifacts
classes=${CLASSES:-$(wavetrove_classes | sed 's/~$//')}
for class in $classes; do
  [ -x "build-fuzz/fuzz_$class" ] || { echo "fuzz.sh: no fuzzer build-fuzz/fuzz_$class" >&2; exit 1; }
  [ -d "fuzz/corpus/$class" ] || { echo "fuzz.sh: no seeds in fuzz/corpus/$class: run scripts/fuzz.sh --seeds" >&2; exit 1; }
  mkdir -p "build-fuzz/corpus/$class"
  log="build-fuzz/$class.log"
  echo "== fuzzing $class for ${seconds} s (log: $log)"
  # New inputs go to the first folder; the seeds are only read.
  status=0
  build-fuzz/fuzz_"$class" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$class-" \
    "build-fuzz/corpus/$class" "fuzz/corpus/$class" >"$log" 2>&1 || status=$?
  grep -E '^(wavetrove-fuzz|stat::(number_of_executed_units|peak_rss_mb|new_units_added)|Done)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzzing $class failed (status $status); the failing input is in build-fuzz/artifacts/" >&2
    exit "$status"
  fi
done
