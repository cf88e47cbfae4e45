#!/usr/bin/env bash
# One package for Pd's package manager with the modules of every platform of
# cmake/platforms.txt side by side in one wavetrove/ folder:
#   build-package/wavetrove[v<version>](Linux-amd64-32)...(Darwin-arm64-32).dek
# with its objects list (.dek.txt) and checksum (.dek.sha256). Each platform is built
# (cross-built but the native one) and installed into one staged folder, which is packed
# as the dek target packs a single platform. What each platform's build needs is installed
# first (scripts/lib/toolchains.sh): the compilers, and the Windows Pd whose import library
# the Windows modules link, built from Debian's source into $WAVETROVE_CACHE (default
# ~/.cache/wavetrove) once.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
. scripts/lib/toolchains.sh
out=$PWD/build-package
stage=$out/stage
# Built afresh: a build folder keeps the Windows Pd it first found.
rm -rf "$out"
mkdir -p "$stage"
install_packages zip
# Read first: what installs packages must not read the rest of the table.
mapfile -t platforms < <(grep -v '^#' cmake/platforms.txt)
for line in "${platforms[@]}"; do
  read -r platform _ _ _ _ toolchain <<<"$line"
  prepare_toolchain "$platform"
  args=(-DWAVETROVE_TESTS=OFF)
  [ "$toolchain" = - ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain")
  cmake -S . -B "$out/$platform" "${args[@]}" >/dev/null
  cmake --build "$out/$platform" -j"$(nproc)" >/dev/null
  cmake --install "$out/$platform" --prefix "$stage" >/dev/null
  echo "package: $platform built and staged"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/linux-amd64/CMakeCache.txt")
cmake -DSTAGE="$stage" -DOUTPUT_DIR="$out" -DVERSION="$version" -P cmake/install.cmake
