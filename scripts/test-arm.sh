#!/usr/bin/env bash
# The 32-bit ARM leg: cross-builds the modules and the unit tests for armhf into build-arm/,
# runs the unit tests under qemu-user, and plays the golden input set into the real Pd host
# of both platforms (x86-64 natively, Debian's armhf Pd under qemu-user), comparing the
# outputs bit for bit. Exits non-zero on any failing test or differing sample.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
leg_start=$SECONDS
step() { echo "== test-arm: $* ($((SECONDS - leg_start)) s)"; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

step "installing what the leg needs"
bash scripts/install-deps.sh
updated=0
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $sudo dpkg --add-architecture armhf
  $sudo apt-get update
  updated=1
fi
# The armhf host's own libraries come from multiarch; the armhf Pd itself is only unpacked
# (installing it would replace the x86-64 pd).
pd_version=$(dpkg-query -W -f='${Version}' puredata-core)
pd_dir=build-arm/pd
pd_deb=$pd_dir/puredata-core_armhf.deb
if [ ! -f "$pd_deb" ]; then
  [ "$updated" = 1 ] || { $sudo apt-get update; updated=1; }
  mkdir -p "$pd_dir/download"
  # The same version as the x86-64 pd where the archive still has it.
  (cd "$pd_dir/download" && { apt-get download -o APT::Sandbox::User=root "puredata-core:armhf=$pd_version" ||
    apt-get download -o APT::Sandbox::User=root puredata-core:armhf; })
  mv "$pd_dir"/download/puredata-core_*_armhf.deb "$pd_deb"
  rmdir "$pd_dir/download"
fi
packages=(g++-arm-linux-gnueabihf qemu-user libc6:armhf libstdc++6:armhf libgtest-dev:armhf clang lld llvm)
# Pd's run-time dependencies, each one's first alternative, for armhf.
IFS=',' read -ra depends <<<"$(dpkg-deb -f "$pd_deb" Depends)"
for d in "${depends[@]}"; do
  d=${d%%|*}
  d=${d%%(*}
  d=${d// /}
  packages+=("$d:armhf")
done
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$updated" = 1 ] || $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ! -x "$pd_dir/root/usr/bin/puredata" ]; then
  rm -rf "$pd_dir/root"
  dpkg-deb -x "$pd_deb" "$pd_dir/root"
fi
pd_arm=("$(command -v qemu-arm)" "$repo/$pd_dir/root/usr/bin/puredata")

step "cross-building the modules and the unit tests for armhf"
cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/linux-armhf.cmake" -DWAVETROVE_TESTS=ON >/dev/null
# The tests that drive the x86-64 pd are not cross-built.
cmake --build build-arm -j"$(nproc)" --target strayWave morphWave peakWave unit_tests
for module in build-arm/wavetrove/*.l_arm; do
  needed=$(arm-linux-gnueabihf-readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  for lib in $needed; do
    case $lib in
      libm.so.6 | libc.so.6) ;;
      *) echo "test-arm: $module needs $lib"; exit 1 ;;
    esac
  done
  echo "test-arm: $(basename "$module"): needs ${needed:-nothing}"
done

step "running the armhf unit tests under qemu-user"
ctest --test-dir build-arm --output-on-failure --no-tests=error -j"$(nproc)" -L '^unit$'

step "building the golden tools and the x86-64 modules"
cmake -S golden -B build-golden >/dev/null
cmake --build build-golden -j"$(nproc)"
cmake -S golden -B build-arm/golden -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/linux-armhf.cmake" >/dev/null
cmake --build build-arm/golden -j"$(nproc)" --target golden_tap

step "writing the golden input set"
set_dir=build-golden/set
rm -rf "$set_dir"
runs=(x86-64 armhf x86-64-44100 armhf-44100)
for run in "${runs[@]}"; do mkdir -p "$set_dir/$run"; done
build-golden/golden make "$set_dir" "${runs[@]}"

pd_flags=(-batch -nrt -nosound -nogui -noprefs -nostdpath -stderr)
play() {  # run, sample rate, Pd command...
  local run=$1 rate=$2
  shift 2
  local start=$SECONDS
  (cd "$set_dir/$run" && timeout 240 "$@" "${pd_flags[@]}" -r "$rate" golden.pd >pd.log 2>&1) || {
    echo "test-arm: pd for $run failed:"
    cat "$set_dir/$run/pd.log"
    exit 1
  }
  grep 'golden_tap~' "$set_dir/$run/pd.log" | sed "s/^/test-arm: $run: /"
  echo "test-arm: $run played in $((SECONDS - start)) s"
}
step "playing the set in the real hosts"
for rate in 48000 44100; do
  suffix=""
  [ "$rate" = 48000 ] || suffix=-$rate
  play "x86-64$suffix" "$rate" pd -path "$repo/build-golden/wavetrove" -path "$repo/build-golden/tap"
  play "armhf$suffix" "$rate" "${pd_arm[@]}" -path "$repo/build-arm/wavetrove" -path "$repo/build-arm/golden/tap"
done

step "comparing x86-64 with armhf"
status=0
build-golden/golden compare "$set_dir" x86-64 armhf || status=1
build-golden/golden compare "$set_dir" x86-64-44100 armhf-44100 || status=1

step "done"
exit $status
