#!/usr/bin/env bash
# user_patches.sh [--multichannel] MODULE_DIR
# Every patch a user opens, in the Pd that $PD starts (open_patches.sh): each help patch,
# the collection's demo, the render demo (which writes its file), and the meta patch,
# which shows no signal; with --multichannel, for Pd 0.54 and later, the multichannel
# example too. No setting of the controls of the playable ones may put NaN out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$repo/scripts/lib/classes.sh"
multichannel=no
if [ "${1:-}" = --multichannel ]; then
    multichannel=yes
    shift
fi
modules=$1
patches=("$repo/wavetrove/wavetrove-demo.pd")
for class in $(wavetrove_classes); do patches+=("$repo/wavetrove/$class-help.pd"); done
[ "$multichannel" = no ] || patches+=("$repo/wavetrove/wavetrove-multichannel.pd")
status=0
bash "$here/open_patches.sh" "$modules" "${patches[@]}" || status=1
bash "$here/extremes_test.sh" "$modules" "${patches[@]}" || status=1
bash "$here/open_patches.sh" --send "demo-render symbol @SCRATCH@/demo.wav" "$modules" "$repo/demo/demo.pd" || status=1
bash "$here/open_patches.sh" --console-only "$modules" "$repo/wavetrove/wavetrove-meta.pd" || status=1
exit $status
