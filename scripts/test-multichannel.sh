#!/usr/bin/env bash
# Multichannel signals in a Pd of 0.54 or later: the machine's own where it is one (Debian
# 13's 0.55), else Debian 13's in a root of its own (scripts/debian-root.sh 13). The
# real-host tests of objects fed several channels (which skip in an older host), some of
# them again under valgrind, every patch a user opens, the multichannel example among
# them, with a clean console, and the console's hint for creation arguments. Uses the test
# build in build/ (bash scripts/test.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
start=$SECONDS
step() { echo "== test-multichannel: $* ($((SECONDS - start)) s)"; }
[ -f build/CTestTestfile.cmake ] || { echo "test-multichannel: no test build in build/" >&2; exit 1; }
if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' puredata-core)" ge 0.54; then
  in_debian13=
else
  step "preparing Debian 13's Pd"
  bash scripts/debian-root.sh 13 prepare
  in_debian13="bash $repo/scripts/debian-root.sh 13 run"
fi
step "$($in_debian13 pd -version 2>&1 | head -n 1)"
# Run directly rather than through ctest, so that a skipped test shows as a failure.
run_tests() {  # test program, PD command, gtest filter
  local log
  log=$(PD=$2 "$1" --gtest_filter="$3" 2>&1) || { echo "$log"; return 1; }
  if grep -q '^\[  SKIPPED \]' <<<"$log"; then echo "$log"; echo "test-multichannel: tests skipped" >&2; return 1; fi
  grep -E '^\[ +(OK|PASSED) +\]' <<<"$log"
}
run_tests build/tests/multichannel_pd_tests "$in_debian13 pd" '*'
step "under valgrind"
run_tests build/tests/multichannel_pd_tests "$in_debian13 valgrind -q --error-exitcode=99 pd" \
  '*ChannelsComeAndGo*:*StrayWave*:*Deleted*'
step "the hint for creation arguments"
run_tests build/tests/real_pd_tests "$in_debian13 pd" 'FrameInPd.ArgumentsAreIgnored*'
step "both names of each class in one patch"
PD="$in_debian13 pd" bash tests/patches/two_names_test.sh "$repo/build/wavetrove"
step "the patches a user opens"
PD="$in_debian13 pd" bash tests/patches/user_patches.sh --multichannel "$repo/build/wavetrove"
step "each help's preset radio at load"
. scripts/lib/classes.sh
helps=()
for class in $(wavetrove_classes); do helps+=("$repo/wavetrove/$class-help.pd"); done
PD="$in_debian13 pd" bash tests/patches/presets_test.sh "$repo/build/wavetrove" "${helps[@]}"
step "done"
