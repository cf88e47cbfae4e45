#!/usr/bin/env bash
# The same samples on every host: builds each platform's modules (and, where an emulator
# runs them, its unit tests), plays the golden input set in every Pd host that runs here
# at 48 kHz and at 44.1 kHz, and compares each output sample with Debian's x86-64 Pd, bit
# for bit (any NaN equal to any NaN). Exits non-zero on any failing test or differing
# sample. Hosts are described by scripts/hosts/<host>.sh; the unpacked and built hosts
# are kept in $WAVETROVE_CACHE (default ~/.cache/wavetrove) between runs.
#   bash scripts/test-platforms.sh [host...]     (default: every host; linux-amd64 first)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
repo=$PWD
cache=${WAVETROVE_CACHE:-$HOME/.cache/wavetrove}
. scripts/lib/packages.sh
start=$SECONDS
step() { echo "== test-platforms: $* ($((SECONDS - start)) s)"; }

reference=linux-amd64
hosts=(linux-amd64-ieee linux-armhf linux-arm64 windows-amd64)
[ $# -eq 0 ] || hosts=("$@")

table_cell() {  # platform column
  awk -v p="$1" -v c="$2" '!/^#/ && $1 == p { print $c }' cmake/platforms.txt
}

# Hosts are prepared one after the other: apt-get takes one install at a time.
declare -A command_of platform_of unit_tests_of
for host in "$reference" "${hosts[@]}"; do
  step "preparing $host"
  unset -f host_path
  host_runs_unit_tests=no
  . "scripts/hosts/$host.sh"
  prepare_host
  command_of[$host]=$(printf '%q ' "${pd_command[@]}")
  platform_of[$host]=$host_platform
  unit_tests_of[$host]=$host_runs_unit_tests
done

step "building the golden tool and the x86-64 modules"
bash scripts/install-deps.sh
cmake -S golden -B build-golden >/dev/null
cmake --build build-golden -j"$(nproc)" >/dev/null
set_dir=build-golden/set
rm -rf "$set_dir"
runs=()
for host in "$reference" "${hosts[@]}"; do runs+=("$host" "$host-44100"); done
for run in "${runs[@]}"; do mkdir -p "$set_dir/$run"; done
build-golden/golden make "$set_dir" "${runs[@]}"

# Builds a platform's modules and tap (native: the golden build above) and, where asked,
# its unit tests, which then run under the toolchain's emulator; prints the build folder.
build_platform() {  # host
  local platform=${platform_of[$1]} toolchain
  toolchain=$(table_cell "$platform" 6)
  if [ "$toolchain" = - ]; then
    echo build-golden
    return
  fi
  cmake -S golden -B "build-$platform/golden" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" >/dev/null
  cmake --build "build-$platform/golden" -j"$(nproc)" >/dev/null
  if [ "${unit_tests_of[$1]}" = yes ]; then
    cmake -S . -B "build-$platform" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" -DWAVETROVE_TESTS=ON >/dev/null
    cmake --build "build-$platform" -j"$(nproc)" --target unit_tests >/dev/null
    ctest --test-dir "build-$platform" --no-tests=error -j"$(nproc)" -L '^unit$' | tail -n 3 >&2
  fi
  echo "build-$platform/golden"
}

play() {  # host: builds its platform, plays both rates; output goes to its log
  local host=$1 build rate run path_of=echo
  build=$(build_platform "$host")
  unset -f host_path
  . "scripts/hosts/$host.sh"
  declare -F host_path >/dev/null && path_of=host_path
  local flags=(-batch -nrt -nosound -nogui -noprefs -nostdpath -stderr
    -path "$($path_of "$repo/$build/wavetrove")" -path "$($path_of "$repo/$build/tap")")
  for rate in 48000 44100; do
    run=$host
    [ "$rate" = 48000 ] || run=$host-$rate
    local played=$SECONDS
    (cd "$set_dir/$run" && eval "timeout 300 ${command_of[$host]}" '"${flags[@]}" -r "$rate" golden.pd' \
      >pd.log 2>&1) || {
      echo "pd for $run failed:"
      cat "$set_dir/$run/pd.log"
      return 1
    }
    grep 'golden_tap~' "$set_dir/$run/pd.log" | sed "s/^/$run: /"
    echo "$run played in $((SECONDS - played)) s"
  done
}

step "building and playing in every host at once"
declare -A job_of
for host in "$reference" "${hosts[@]}"; do
  play "$host" >"$set_dir/$host.log" 2>&1 &
  job_of[$host]=$!
done
status=0
for host in "$reference" "${hosts[@]}"; do
  wait "${job_of[$host]}" || { status=1; echo "test-platforms: $host failed"; }
  sed "s/^/$host: /" "$set_dir/$host.log"
done
[ $status = 0 ] || exit 1

step "comparing every host with $reference"
for host in "${hosts[@]}"; do
  build-golden/golden compare "$set_dir" "$reference" "$host" || status=1
  build-golden/golden compare "$set_dir" "$reference-44100" "$host-44100" || status=1
done
step "done"
exit $status
