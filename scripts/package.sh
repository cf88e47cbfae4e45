#!/usr/bin/env bash
# One package for Pd's package manager with the modules of every platform of
# cmake/platforms.txt side by side in one wavetrove/ folder:
#   build-package/wavetrove[v<version>](Linux-amd64-32)...(Darwin-arm64-32).dek
# with its objects list (.dek.txt) and checksum (.dek.sha256). Each platform is built
# (cross-built but the native one) and installed into one staged folder, which is packed
# as the dek target packs a single platform. The cross toolchains and the Windows Pd the
# modules link against must be there: scripts/test-platforms.sh and scripts/check-macos.sh
# install them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build-package
stage=$out/stage
rm -rf "$stage" "$out"/*.dek "$out"/*.dek.txt "$out"/*.dek.sha256
mkdir -p "$stage"
while read -r platform _ _ _ _ toolchain; do
  args=(-DWAVETROVE_TESTS=OFF)
  [ "$toolchain" = - ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain")
  cmake -S . -B "$out/$platform" "${args[@]}" >/dev/null
  cmake --build "$out/$platform" -j"$(nproc)" >/dev/null
  cmake --install "$out/$platform" --prefix "$stage" >/dev/null
  echo "package: $platform built and staged"
done < <(grep -v '^#' cmake/platforms.txt)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/linux-amd64/CMakeCache.txt")
cmake -DSTAGE="$stage" -DOUTPUT_DIR="$out" -DVERSION="$version" -P cmake/install.cmake
