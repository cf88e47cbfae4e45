#!/usr/bin/env bash
# The same samples on every host: builds each platform's modules (and, where an emulator
# runs them, its unit tests), plays the golden input set in every Pd host that runs here
# at 48 kHz and at 44.1 kHz, checks each host's outputs against the committed digests
# (golden/digests.txt) and compares each output sample with Debian's x86-64 Pd played
# here, bit for bit (any NaN equal to any NaN), which says where a difference lies. Exits
# non-zero on any failing test, differing digest or differing sample. Hosts are described
# by scripts/hosts/<host>.sh; the unpacked and built hosts are kept in $WAVETROVE_CACHE
# (default ~/.cache/wavetrove) between runs.
#   bash scripts/test-platforms.sh [host...]     (default: every host; linux-amd64 first)
#   bash scripts/test-platforms.sh --update-digests [host...]
#       first rewrites golden/digests.txt from linux-amd64's outputs: for an intended change
#       of output, committed with its reason
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/lib/packages.sh
. scripts/lib/classes.sh
. scripts/lib/golden.sh
. scripts/lib/toolchains.sh
mapfile -t classes < <(wavetrove_classes)
start=$SECONDS
step() { echo "== test-platforms: $* ($((SECONDS - start)) s)"; }

reference=linux-amd64
digests=golden/digests.txt
update_digests=no
if [ "${1:-}" = --update-digests ]; then
  update_digests=yes
  shift
fi
# Debian's Pd of each other release, in a root of its own: the machine's own release is
# the reference.
hosts=()
for host in linux-amd64-ieee linux-amd64-debian11 linux-amd64-debian12 linux-amd64-debian13 linux-armhf linux-arm64 \
  linux-arm64-ieee windows-amd64; do
  [ "$host" = "linux-amd64-debian$(. /etc/os-release && echo "$VERSION_ID")" ] || hosts+=("$host")
done
[ $# -eq 0 ] || hosts=("$@")

table_cell() {  # platform column
  awk -v p="$1" -v c="$2" '!/^#/ && $1 == p { print $c }' cmake/platforms.txt
}

# Hosts are prepared one after the other: apt-get takes one install at a time.
# A host that sets program_command runs programs built for it (the vector path's check),
# the checks of program_checks, each a program and its arguments (sized to the host's speed).
declare -A command_of platform_of unit_tests_of program_of checks_of
for host in "$reference" "${hosts[@]}"; do
  step "preparing $host"
  unset -f host_path
  host_runs_unit_tests=no
  program_command=()
  program_checks=()
  . "scripts/hosts/$host.sh"
  prepare_host
  command_of[$host]=$(printf '%q ' "${pd_command[@]}")
  platform_of[$host]=$host_platform
  unit_tests_of[$host]=$host_runs_unit_tests
  program_of[$host]=
  [ ${#program_command[@]} -eq 0 ] || program_of[$host]=$(printf '%q ' "${program_command[@]}")
  checks_of[$host]=$(printf '%s\n' "${program_checks[@]}")
done

step "building the golden tool and the x86-64 modules"
bash scripts/install-deps.sh
cmake -S golden -B build-golden >/dev/null
cmake --build build-golden -j"$(nproc)" >/dev/null
set_dir=build-golden/set
rm -rf "$set_dir"
runs=()
for host in "$reference" "${hosts[@]}"; do runs+=("$host" "$host-44100"); done
for run in "${runs[@]}"; do mkdir -p "$set_dir/$run"; done
build-golden/golden make "$set_dir" "${runs[@]}"

# Builds a platform's modules and tap and, where a host asks, its unit tests, which then
# run under the toolchain's emulator. The native platform is the golden build above.
build_platform() {  # platform, yes to run the unit tests
  local platform=$1 toolchain
  toolchain=$(table_cell "$platform" 6)
  [ "$toolchain" != - ] || return 0
  cmake -S golden -B "build-$platform/golden" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" >/dev/null
  cmake --build "build-$platform/golden" -j"$(nproc)" >/dev/null
  # What the modules import and export, and what their perform routines call, read with
  # the platform's own tools.
  local cache_file=build-$platform/golden/CMakeCache.txt suffix module class check
  suffix=$(table_cell "$platform" 4)
  [ "$(cd "build-$platform/golden/wavetrove" && ls -- *."$suffix" | sort)" = \
    "$(printf "%s.$suffix\n" "${classes[@]}" | sort)" ] ||
    { echo "build-$platform/golden/wavetrove does not hold exactly one module per class of cmake/classes.txt"; return 1; }
  # On 32-bit ARM, also that they are ARMv6 code with VFPv2, attributes and instructions.
  local checks=(symbols perform)
  [ "$platform" != linux-armhf ] || checks+=(armv6)
  for class in "${classes[@]}"; do
    module=build-$platform/golden/wavetrove/$class.$suffix
    class=${class%\~}
    for check in "${checks[@]}"; do
      NM=$(sed -n 's/^CMAKE_NM:FILEPATH=//p' "$cache_file") OBJDUMP=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$cache_file") \
        bash tests/rtsafety/check_module.sh "$check" "$class" "$module"
    done
  done
  # ... and that the check of the C-library versions rejects a module bound to newer ones.
  [ "$(table_cell "$platform" 2)" != Linux ] || bash tests/rtsafety/libc_floor_test.sh "$repo/$toolchain"
  if [ "$2" = yes ]; then
    cmake -S . -B "build-$platform" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" -DWAVETROVE_TESTS=ON >/dev/null
    # On 32-bit ARM also the checks on an ARMv6 core (tests/arm1176).
    local targets=(unit_tests)
    [ "$platform" != linux-armhf ] || targets+=(arm1176_checks)
    cmake --build "build-$platform" -j"$(nproc)" --target "${targets[@]}" >/dev/null
    ctest --test-dir "build-$platform" --no-tests=error -j"$(nproc)" -L '^(unit|arm1176)$' | tail -n 3
  fi
}

build_folder() {  # platform
  [ "$(table_cell "$1" 6)" = - ] && echo build-golden || echo "build-$1/golden"
}

play() {  # host: plays both rates; output goes to its log
  local host=$1 build rate run path_of=echo
  build=$(build_folder "${platform_of[$host]}")
  unset -f host_path
  . "scripts/hosts/$host.sh"
  declare -F host_path >/dev/null && path_of=host_path
  eval "local command=(${command_of[$host]})"
  for rate in 48000 44100; do
    run=$host
    [ "$rate" = 48000 ] || run=$host-$rate
    golden_play "$set_dir/$run" "$rate" "$($path_of "$repo/$build/wavetrove")" "$($path_of "$repo/$build/tap")" \
      "${command[@]}"
  done
}

# Runs "$@" for each name in the array named by $1 at once, the name appended to the
# arguments, each with its output in $set_dir/<name>.log; prints the logs in order.
at_once() {  # array name, command...
  local -n names=$1
  shift
  local name status=0
  declare -A job_of
  for name in "${names[@]}"; do
    "$@" "$name" >"$set_dir/$name.log" 2>&1 &
    job_of[$name]=$!
  done
  for name in "${names[@]}"; do
    wait "${job_of[$name]}" || { status=1; echo "test-platforms: $name failed"; }
    sed "s/^/$name: /" "$set_dir/$name.log"
  done
  return $status
}

step "building every platform at once"
declare -A unit_tests_for
for host in "${hosts[@]}"; do
  platform=${platform_of[$host]}
  [ "${unit_tests_for[$platform]:-no}" = yes ] || unit_tests_for[$platform]=${unit_tests_of[$host]}
done
platforms=("${!unit_tests_for[@]}")
build_with_tests() { build_platform "$1" "${unit_tests_for[$1]}"; }
at_once platforms build_with_tests

step "playing the set in every host at once"
all_hosts=("$reference" "${hosts[@]}")
at_once all_hosts play

status=0
if [ "$update_digests" = yes ]; then
  step "writing $digests from $reference"
  build-golden/golden digest "$set_dir" "$digests" "$reference" "$reference-44100"
fi
step "checking every host against $digests"
build-golden/golden check "$set_dir" "$digests" "${runs[@]}" || status=1
bash golden/check_test.sh build-golden/golden "$set_dir" "$reference" "${classes[0]}" "$digests" || status=1
step "comparing every host with $reference"
for host in "${hosts[@]}"; do
  build-golden/golden compare "$set_dir" "$reference" "$host" || status=1
  build-golden/golden compare "$set_dir" "$reference-44100" "$host-44100" || status=1
done
# The vector path's checks, cross-built, in each host that runs programs built for it:
# the enclosures against true values (MPFR's; under Windows, which has no MPFR here, the
# C runtime's cos and pow a step either way), and every build's samples against the
# library calls.
for host in "${hosts[@]}"; do
  [ -n "${program_of[$host]}" ] || continue
  platform=${platform_of[$host]}
  step "the vector path's check under $host"
  cmake -S tests/verified -B "build-$platform/verified" -DCMAKE_TOOLCHAIN_FILE="$repo/$(table_cell "$platform" 6)" >/dev/null
  cmake --build "build-$platform/verified" -j"$(nproc)" --target enclosure_check vector_path_check >/dev/null
  while read -r check arguments <&3; do
    program=build-$platform/verified/$check
    [ -f "$program" ] || program+=.exe
    eval "timeout 600 ${program_of[$host]}" '"$program"' "$arguments" || status=1
  done 3<<<"${checks_of[$host]}"
done
step "one package for every platform, made on a fresh account, unpacked and loaded in every host"
install_packages zip unzip tcl
# A fresh account has an empty cache: package.sh prepares what it needs there itself (the
# Windows Pd is built again), and the shared cache is left alone.
fresh_home=$(mktemp -d)
trap 'rm -rf "$fresh_home"' EXIT
env -u WAVETROVE_CACHE HOME="$fresh_home" bash scripts/package.sh
grep -q "^PD_WINDOWS_DIR:PATH=$fresh_home/" build-package/windows-amd64/CMakeCache.txt ||
  { echo "test-platforms: the package's Windows modules did not link the fresh account's Windows Pd"; status=1; }
step "the package made"
dek=$(echo build-package/*.dek)
# Offered by Pd's own package manager to each host that has a module in it, and to no
# other: the 32-bit ARM modules to ARMv6 boards as to ARMv7 ones.
offered=$(tclsh tests/platforms/offered_to.tcl "$(debian_pd_source)/tcl/pd_deken.tcl" "$dek" \
  Linux-amd64 Linux-armv6 Linux-armv7 Linux-arm64 Windows-amd64 Darwin-amd64 Darwin-arm64 Linux-i386 Windows-i386)
echo "$offered" | sed "s/^/offered to /"
[ "$(echo "$offered" | awk '$2 == 1 { print $1 }' | tr '\n' ' ')" = \
  "Linux-amd64 Linux-armv6 Linux-armv7 Linux-arm64 Windows-amd64 Darwin-amd64 Darwin-arm64 " ] ||
  { echo "test-platforms: $dek is not offered to exactly the hosts it has modules for"; status=1; }
unpacked=$set_dir/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$dek" -d "$unpacked"
[ "$(cd "$unpacked/wavetrove" && ls -- *-help.pd | sort)" = "$(printf '%s-help.pd\n' "${classes[@]}" | sort)" ] ||
  { echo "test-platforms: $dek does not hold exactly the help patches of cmake/classes.txt"; status=1; }
{
  echo "#N canvas 0 0 400 300 12;"
  for i in "${!classes[@]}"; do echo "#X obj 10 $((10 + 30 * i)) ${classes[i]};"; done
  echo "#X obj 200 10 loadbang;"
  echo "#X msg 200 40 \\; pd dsp 1;"
  echo "#X obj 200 70 delay 10;"
  echo "#X msg 200 100 \\; pd quit;"
  n=${#classes[@]}
  echo "#X connect $n 0 $((n + 1)) 0;"
  echo "#X connect $n 0 $((n + 2)) 0;"
  echo "#X connect $((n + 2)) 0 $((n + 3)) 0;"
} >"$unpacked/load.pd"
loads() {  # host: each class from its own platform's module in the unpacked folder
  local host=$1 path_of=echo suffix class console
  unset -f host_path
  . "scripts/hosts/$host.sh"
  declare -F host_path >/dev/null && path_of=host_path
  suffix=$(table_cell "${platform_of[$host]}" 4)
  console=$(cd "$unpacked" && eval "timeout 60 ${command_of[$host]}" \
    '-batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -verbose -path "$($path_of "$repo/$unpacked/wavetrove")" load.pd' 2>&1)
  for class in "${classes[@]}"; do
    grep -q "$class\.$suffix and succeeded" <<<"$console" || { echo "$class: not loaded from $class.$suffix"; return 1; }
  done
  if grep -E "couldn't create|error" <<<"$console"; then return 1; fi
  echo "every class loaded from its .$suffix module"
}
at_once all_hosts loads || status=1
step "done"
exit $status
