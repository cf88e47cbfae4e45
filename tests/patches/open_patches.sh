#!/usr/bin/env bash
# open_patches.sh [--send MESSAGE | --console-only] MODULE_DIR PATCH...
# Opens each patch in the real Pd host, headless, with DSP on and MODULE_DIR as the only
# search path: the console must be clean and each named array must hold a wave (with
# --console-only, for patches that show no signal, the console alone). MESSAGE, if given,
# is sent once DSP is on; @SCRATCH@ in it names a folder the test may write to.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
send=()
if [ "${1:-}" = --send ]; then
    send=(--send "$2")
    shift 2
elif [ "${1:-}" = --console-only ]; then
    send=(--console-only)
    shift
fi
modules=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for patch in "$@"; do
    mkdir -p "$scratch/$(basename "$patch")"
    check_patch "$scratch/$(basename "$patch")" "$patch" "${send[@]}" "$modules" || status=1
done
exit $status
