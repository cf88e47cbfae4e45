#!/usr/bin/env bash
# install_test.sh BUILD_DIR MODULE_SUFFIX CLASS...
# Installs the build into an empty folder and uses the collection from there alone:
# the folder holds exactly what a user needs, each object is created with nothing but
# the installed folder on Pd's search path, and each installed help patch runs.
# Then installs into the standard externals folder of a stand-in home and creates the
# objects the way the README tells users to, through [declare -path wavetrove].
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 suffix=$2
shift 2
classes=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mapfile -t expected < <(installed_files "$suffix" "${classes[@]}")

cmake --install "$build" --prefix "$scratch/extra" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "install failed"; }
check_folder "$scratch/extra" wavetrove
check_folder "$scratch/extra/wavetrove" "${expected[@]}"
mkdir "$scratch/run"
create_objects "$scratch/run" "$scratch/extra/wavetrove" "${classes[@]}"
for class in "${classes[@]}"; do
    mkdir "$scratch/help-$class"
    check_patch "$scratch/help-$class" "$scratch/extra/wavetrove/$class-help.pd" "$scratch/extra/wavetrove"
done

if [ "$suffix" = .l_amd64 ] || [ "$suffix" = .l_arm ]; then
    home="$scratch/home"
    cmake --install "$build" --prefix "$home/.local/lib/pd/extra" >/dev/null
    mkdir "$scratch/user"
    {
        echo "#N canvas 0 0 400 300 12;"
        echo "#X declare -path wavetrove;"
        echo "#X obj 200 10 declare -path wavetrove;"
        y=10
        for class in "${classes[@]}"; do echo "#X obj 10 $y $class;"; y=$((y + 30)); done
        echo "#X obj 10 $y loadbang;"
        echo "#X msg 10 $((y + 30)) \\; pd quit;"
        echo "#X connect $((${#classes[@]} + 1)) 0 $((${#classes[@]} + 2)) 0;"
    } >"$scratch/user/user.pd"
    # Pd's standard search path this time, found from HOME.
    (cd "$scratch/user" && HOME="$home" timeout 60 "$PD" -batch -nrt -nosound -nogui -noprefs -stderr \
        -open user.pd) >"$scratch/user/console.txt" 2>&1 || { cat "$scratch/user/console.txt" >&2; fail "pd did not quit"; }
    check_console "$scratch/user/console.txt" "[declare -path wavetrove]"
    for class in "${classes[@]}"; do
        grep -q -F "$class: " "$scratch/user/console.txt" || fail "$class not found in the standard externals folder"
    done
    echo "created ${classes[*]} from the standard externals folder through [declare -path wavetrove]"
fi
