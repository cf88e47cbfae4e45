#!/usr/bin/env bash
# The module check against the C library floor, on a module built for the platform of the
# toolchain file (default: this machine's): bound by the frame's libc_floor.hpp it passes;
# left to the compiler, which binds pow to the C library's current default
# (pow@GLIBC_2.29), it fails, naming that import. So does a module that imports one of
# the host's data symbols.
#   libc_floor_test.sh [TOOLCHAIN_FILE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
toolchain=()
[ $# -eq 0 ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$1")
cmake -S "$here/libc_floor" -B "$scratch" "${toolchain[@]}" >/dev/null
cmake --build "$scratch" >/dev/null
tool() { sed -n "s/^CMAKE_$1:FILEPATH=//p" "$scratch/CMakeCache.txt"; }
status=0
# variant | expected result of the check | what its console must say
while IFS='|' read -r variant expected says; do
  result=passes
  console=$(NM=$(tool NM) OBJDUMP=$(tool OBJDUMP) bash "$here/check_module.sh" symbols fixture "$scratch/$variant.so" 2>&1) ||
    result=fails
  if [ "$result" != "$expected" ] || ! grep -q -F -- "$says" <<<"$console"; then
    echo "FAIL: $variant: the check $result, expected: $expected saying '$says'; it said:" >&2
    echo "$console" >&2
    status=1
  else
    echo "$variant: the check $result: $(head -n 1 <<<"$console")"
  fi
done <<'CASES'
bound|passes|imports and exports as expected
unbound|fails|imports pow@GLIBC_2.29, newer than the C library floor
host_data|fails|imports s_signal (U), which it is not meant to call
CASES
exit $status
