#!/usr/bin/env bash
# This machine's own toolchain and its own Pd, nothing else: what the hosted workflow
# (.github/workflows/hosted.yml) runs on macOS, Windows and 64-bit ARM Linux, and the
# tests here run on x86-64 Debian. Builds the modules and, where the test host runs (it
# loads the modules with dlopen: not on Windows), the unit tests, and runs them; plays the
# golden set in this machine's Pd at 48 kHz and 44.1 kHz and checks the outputs against
# golden/digests.txt; builds this platform's package and checks that it holds one module
# per class. Builds into build-native/ and build-native-golden/.
#   bash scripts/test-native.sh       on Debian: Debian's Pd, installed with apt-get
#   PD_INCLUDE_DIR=DIR [PD_WINDOWS_DIR=DIR] bash scripts/test-native.sh PD-COMMAND...
#       elsewhere: the folder of Pd's m_pd.h, on Windows the Pd whose bin/pd.lib the
#       modules link (as paths of this shell), and the command that starts Pd
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/classes.sh
. scripts/lib/golden.sh
start=$SECONDS
step() { echo "== test-native: $* ($((SECONDS - start)) s)"; }
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu)
tests=ON
to_pd_path() { echo "$1"; }
case "$(uname -s)" in
MINGW* | MSYS*)
  tests=OFF
  to_pd_path() { cygpath -m "$1"; }
  ;;
esac
if [ $# -eq 0 ]; then
  bash scripts/install-deps.sh test
  set -- pd
fi
cmake_args=()
[ -z "${PD_INCLUDE_DIR:-}" ] || cmake_args+=(-DPD_INCLUDE_DIR="$PD_INCLUDE_DIR")
[ -z "${PD_WINDOWS_DIR:-}" ] || cmake_args+=(-DPD_WINDOWS_DIR="$PD_WINDOWS_DIR")

step "building the modules (unit tests: $tests)"
cmake -S . -B build-native -DWAVETROVE_TESTS="$tests" -DWAVETROVE_UNIT_TESTS_ONLY=ON ${cmake_args[@]+"${cmake_args[@]}"} >/dev/null
cmake --build build-native -j"$jobs" >/dev/null
if [ "$tests" = ON ]; then
  step "the unit tests"
  ctest --test-dir build-native --no-tests=error -j"$jobs" -L '^unit$' | tail -n 3
fi

step "the golden set in $("$@" -version 2>&1 | head -n 1)"
cmake -S golden -B build-native-golden ${cmake_args[@]+"${cmake_args[@]}"} >/dev/null
cmake --build build-native-golden -j"$jobs" >/dev/null
set_dir=build-native-golden/set
rm -rf "$set_dir"
mkdir -p "$set_dir/native" "$set_dir/native-44100"
build-native-golden/golden make "$set_dir" native native-44100 >/dev/null
modules=$(to_pd_path "$PWD/build-native-golden/wavetrove")
tap=$(to_pd_path "$PWD/build-native-golden/tap")
golden_play "$set_dir/native" 48000 "$modules" "$tap" "$@"
golden_play "$set_dir/native-44100" 44100 "$modules" "$tap" "$@"
build-native-golden/golden check "$set_dir" golden/digests.txt native native-44100

step "the package"
cmake --build build-native --target dek >/dev/null
dek=$(ls build-native/*.dek)
module=$(ls build-native/wavetrove/"$(wavetrove_classes | head -n 1)".*)
suffix=.${module##*.}
listed=$(unzip -Z1 "$dek" | grep "^wavetrove/[^/]*~$suffix$" | sort)
[ "$listed" = "$(for class in $(wavetrove_classes); do echo "wavetrove/$class$suffix"; done | sort)" ] ||
  { echo "test-native: $dek does not hold exactly one $suffix module per class:"; unzip -Z1 "$dek"; exit 1; }
echo "${dek##*/}: one $suffix module per class"
step "done"
