#!/usr/bin/env bash
# version_test.sh VERSION PATCH...
# The version a user reads in the patches is the project's: each help patch shows a line
# "wavetrove VERSION" and its META the RELEASE_VERSION, the meta patch its VERSION.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
version=$1
shift
status=0
for patch in "$@"; do
    name=$(basename "$patch")
    records=$(tr '\n' ' ' <"$patch" | sed 's/;/;\n/g')
    case "$name" in
    *-help.pd) wanted=("#X text [0-9]+ [0-9]+ wavetrove $version;" "#X text [0-9]+ [0-9]+ RELEASE_VERSION $version(, f [0-9]+)?;") ;;
    *-meta.pd) wanted=("#X text [0-9]+ [0-9]+ VERSION $version(, f [0-9]+)?;") ;;
    *) continue ;;
    esac
    for w in "${wanted[@]}"; do
        grep -q -E "^ *${w//./\\.}" <<<"$records" || { fail "$name has no line '$w'" || true; status=1; }
    done
    [ "$status" -ne 0 ] || echo "$name: version $version"
done
exit $status
