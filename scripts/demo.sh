#!/usr/bin/env bash
# Sets up a Debian machine, builds the modules and renders the demo patch in the real
# Pd host, off-line, to build/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DWAVETROVE_TESTS=OFF
cmake --build build -j"$(nproc)"
out="$PWD/build/demo.wav"
rm -f "$out"
timeout 120 pd -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr \
  -path build/wavetrove -open demo/demo.pd -send "demo-render symbol $out"
test -s "$out"
echo "demo written to build/demo.wav"
