#!/usr/bin/env bash
# Debian 11's Pd 0.51.4, the oldest Pd the collection is tested in, in a minimal Debian 11
# root (scripts/debian-root.sh 11): the real-host tests (each class against the test host,
# sample for sample), and every patch a user opens (but the multichannel example, which
# needs 0.54) with a clean console, each showing its signal. The golden set is played there
# by scripts/test-platforms.sh. Uses the test build in build/ (bash scripts/test.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
start=$SECONDS
step() { echo "== test-debian11: $* ($((SECONDS - start)) s)"; }
[ -x build/tests/real_pd_tests ] || { echo "test-debian11: no test build in build/" >&2; exit 1; }
step "preparing Debian 11's Pd"
bash scripts/debian-root.sh 11 prepare
in_debian11="bash $repo/scripts/debian-root.sh 11 run"
step "$($in_debian11 pd -version 2>&1 | head -n 1)"
step "the real-host tests"
PD="$in_debian11 pd" build/tests/real_pd_tests --gtest_brief=1
step "both names of each class in one patch"
PD="$in_debian11 pd" bash tests/patches/two_names_test.sh "$repo/build/wavetrove"
step "the patches a user opens"
PD="$in_debian11 pd" bash tests/patches/user_patches.sh "$repo/build/wavetrove"
step "done"
