#!/usr/bin/env bash
# Sets up a Debian machine, builds the modules and the tests, and runs every test:
# unit tests on the project's test host and integration tests in the real Pd host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
# Set-up waits for another apt run's lock instead of failing.
bash tests/platforms/apt_lock_test.sh
cmake -S . -B build -DWAVETROVE_TESTS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
# This machine's toolchain and Pd alone, as the hosted workflow runs it on macOS, Windows
# and ARM Linux; and that workflow, linted.
bash scripts/test-native.sh
bash tests/workflow/lint_test.sh
# A short bounded fuzz of every perform routine under the sanitizers.
bash scripts/fuzz.sh --ci
# The macOS bundles, read back slice by slice; then every other platform: cross builds,
# unit tests under qemu-user, the golden set in every host that runs here (Debian's Pd of
# every release, 0.51.4 of Debian 11, 0.53.1 of 12 and 0.55.2 of 13, among them) against
# the committed digests and this machine's Debian x86-64 Pd, and the package of every
# platform loaded in each host.
bash scripts/check-macos.sh
bash scripts/test-platforms.sh
# Several channels on one connection, in Debian 13's Pd 0.55.
bash scripts/test-multichannel.sh
# Every patch a user opens, in Debian 11's Pd 0.51.4.
bash scripts/test-debian11.sh
# The golden set in libpd built for several instances, four at once on threads of their
# own, also under ThreadSanitizer, and in libpd built for one.
bash scripts/test-libpd.sh
# The benchmark is built and its argument capture run, untimed, so that it keeps working.
cmake -S bench -B build-bench >/dev/null
cmake --build build-bench -j"$(nproc)" --target wavetrove_capture wavetrove_bench wavetrove_vector_bench >/dev/null
build-bench/wavetrove_capture build-bench/capture.bin
