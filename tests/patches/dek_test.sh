#!/usr/bin/env bash
# dek_test.sh BUILD_DIR VERSION PLATFORM MODULE_SUFFIX CLASS...
# Checks the package that the dek target wrote: its name, its checksum file, its objects
# list, and its contents unpacked into an empty folder, from which each object is created
# and each help patch runs with nothing else on Pd's search path.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 version=$2 platform=$3 suffix=$4
shift 4
classes=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

dek="$build/wavetrove[v$version]($platform).dek"
[ -f "$dek" ] || fail "no package $dek (found: $(cd "$build" && ls -- *.dek 2>/dev/null || echo none))"

[ -f "$dek.sha256" ] || fail "no checksum file $dek.sha256"
[ "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)" ] || fail "$dek.sha256 does not match the package"

[ -f "$dek.txt" ] || fail "no objects list $dek.txt"
[ "$(wc -l <"$dek.txt")" -eq "${#classes[@]}" ] || fail "$dek.txt should have one line per class"
for class in "${classes[@]}"; do
    line=$(grep -P "^\Q$class\E\t" "$dek.txt") || fail "$dek.txt has no line for $class"
    description=${line#*$'\t'}
    [ ${#description} -ge 10 ] || fail "$class: description '$description' is too short"
    case "$description" in *'\'* | *', f '*) fail "$class: description '$description' still has patch syntax" ;; esac
    echo "$class: $description"
done

mkdir "$scratch/unpacked"
unzip -q "$dek" -d "$scratch/unpacked"
mapfile -t expected < <(installed_files "$suffix" "${classes[@]}")
check_folder "$scratch/unpacked" wavetrove
check_folder "$scratch/unpacked/wavetrove" "${expected[@]}"
mkdir "$scratch/run"
create_objects "$scratch/run" "$scratch/unpacked/wavetrove" "${classes[@]}"
for class in "${classes[@]}"; do
    mkdir "$scratch/help-$class"
    check_patch "$scratch/help-$class" "$scratch/unpacked/wavetrove/$class-help.pd" "$scratch/unpacked/wavetrove"
done
