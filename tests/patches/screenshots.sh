#!/usr/bin/env bash
# screenshots.sh MODULE_DIR OUT_DIR [PATCH...]
# Opens each patch (by default every help patch, the playable demo and the multichannel
# example) in the real Pd GUI on
# a virtual 1366x768 screen and saves a picture of it, and of each subpatch it opens on a
# click ([pd reference], [pd META], ...), into OUT_DIR: <patch>.png, <patch>.<subpatch>.png.
# Installs Debian's puredata-gui, xvfb, imagemagick and xdotool if they are missing. The pictures
# are for a person to look at (check_patch_layout checks the geometry): windows must fit the
# screen, nothing may overlap, graphs must show their wave.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
modules=$(cd "$1" && pwd)
out=$2
shift 2
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ $# -eq 0 ]; then
    set -- "$root"/wavetrove/*-help.pd "$root"/wavetrove/wavetrove-demo.pd "$root"/wavetrove/wavetrove-multichannel.pd
fi
. "$root/scripts/lib/packages.sh"
install_packages puredata-gui xvfb imagemagick xdotool

scratch=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
pd_pid=""
cleanup() {
    [ -n "$pd_pid" ] && kill "$pd_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
sleep 1
export DISPLAY=$display

# shoot PATCH NAME [SUBPATCH]: opens PATCH with DSP on, shows SUBPATCH (a "pd NAME" inside
# it) on top if given, and saves the screen as NAME.png. Pd's own window is moved aside.
shoot() {
    local patch=$1 name=$2 sub=${3:-}
    local show=() title
    title=$(basename "$patch")
    if [ -n "$sub" ]; then
        show=(-send "pd-$sub vis 1")
        title=$sub
    fi
    pd -nrt -noprefs -nosound -nomidi -path "$modules" -open "$patch" -send "pd dsp 1" "${show[@]}" \
        >"$scratch/$name.console" 2>&1 &
    pd_pid=$!
    sleep 4
    local w
    for w in $(xdotool search --name '^Pd$' 2>/dev/null); do xdotool windowunmap "$w" || true; done
    for w in $(xdotool search --name "^$title" 2>/dev/null); do xdotool windowraise "$w" || true; done
    sleep 1
    import -window root "$out/$name.png"
    kill "$pd_pid" 2>/dev/null || true
    wait "$pd_pid" 2>/dev/null || true
    pd_pid=""
    if grep -i -E "error|couldn.t create" "$scratch/$name.console" >&2; then
        echo "screenshots.sh: $name: the console reports errors" >&2
    fi
    echo "wrote $out/$name.png"
}

for patch in "$@"; do
    patch=$(cd "$(dirname "$patch")" && pwd)/$(basename "$patch")
    base=$(basename "$patch" .pd)
    shoot "$patch" "$base"
    # every subpatch of the top canvas that a click opens (graphs and hidden helpers aside)
    for sub in $(tr '\n' ' ' <"$patch" | sed 's/;/;\n/g' \
                 | sed -n 's/^ *#X restore [-0-9]* [-0-9]* pd \([^ ;]*\).*/\1/p' | sort -u); do
        shoot "$patch" "$base.$sub" "$sub"
    done
done
