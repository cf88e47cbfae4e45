#!/usr/bin/env bash
# Installs the Debian packages that building needs, and with "test", "fuzz" or
# "plots" what testing, fuzzing or drawing the README's pictures needs. Packages
# already present are not fetched again; another apt run is waited for (packages.sh).
set -euo pipefail
. "$(dirname "$0")/lib/packages.sh"
packages=(g++ cmake make puredata-core puredata-dev)
case "${1:-}" in
  # qemu-user runs the tests on a processor model without AVX2; MPFR gives the true
  # values the vector path is checked against.
  test) packages+=(libgtest-dev libmpfr-dev zip unzip valgrind binutils qemu-user) ;;
  # The release's own clang (14 in Debian 12, 19 in Debian 13) with its libFuzzer; llvm
  # brings llvm-symbolizer, without which LeakSanitizer cannot name the frames its
  # suppressions match.
  fuzz) packages+=(clang libclang-rt-dev llvm) ;;
  plots) packages+=(gnuplot-nox) ;;
esac
install_packages "${packages[@]}"
