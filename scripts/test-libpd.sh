#!/usr/bin/env bash
# The modules in hosts that embed Pd as a library: libpd, built from Debian's source of the
# installed Pd (its libpd/ folder) into $WAVETROVE_CACHE (default ~/.cache/wavetrove) once.
#   - built for several instances (its Makefile defines PDINSTANCE; PDTHREADS, instances on
#     threads of their own, as plugin hosts run them), four instances on four threads at
#     once, two at 48 kHz and two at 44.1 kHz, each playing the golden set;
#   - the same built with clang's ThreadSanitizer (libpd, the driver and the modules), two
#     instances at 48 kHz, which must report nothing;
#   - built for one instance (without PDINSTANCE), the set at either rate.
# Every run must give the committed digests (golden/digests.txt), load every class with a
# clean console and post the hint for creation arguments once per class in each instance.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
start=$SECONDS
step() { echo "== test-libpd: $* ($((SECONDS - start)) s)"; }
. scripts/lib/packages.sh
. scripts/lib/classes.sh
mapfile -t classes < <(wavetrove_classes)

step "installing what the hosts need, and Debian's source of Pd"
# llvm brings llvm-symbolizer, without which ThreadSanitizer names no frame to match.
install_packages g++ make cmake puredata-core puredata-dev clang libclang-rt-dev llvm
source_dir=$(debian_pd_source)
version=$(dpkg-query -W -f='${source:Version}' puredata-core)

# libpd of one variant, built once into the cache from a copy of the source; prints the
# folder that holds src/ and libpd/libpd.so.
#   multi    Debian's Makefile as it is: PDINSTANCE, and m_pd.h's default PDTHREADS
#   single   without PDINSTANCE
#   tsan     multi, with clang and ThreadSanitizer
built_libpd() {  # variant
  local variant=$1 dir work arguments=(MORECFLAGS=-DPDTHREADS=1)
  [ "$variant" != tsan ] || arguments+=(CC=clang "CODECFLAGS=-fPIC -O1 -g -fsanitize=thread" MORELDFLAGS=-fsanitize=thread)
  dir=$cache/libpd/${version//:/%}/$variant
  if [ ! -f "$dir/libpd/libpd.so" ]; then
    mkdir -p "$cache/libpd"
    work=$(mktemp -d "$cache/libpd/build.XXXXXX")
    cp -r "$source_dir/src" "$source_dir/libpd" "$source_dir/extra" "$work/"
    [ "$variant" != single ] || sed -i 's/ *-DPDINSTANCE//' "$work/libpd/Makefile"
    make -C "$work/libpd" -j"$(nproc)" "${arguments[@]}" libpd.so >"$work/build.log" 2>&1 ||
      { tail -n 30 "$work/build.log" >&2; return 1; }
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    mv -T "$work" "$dir"
  fi
  echo "$dir"
}

build=build-libpd
step "building the modules, the tap and the golden tool (g++; clang with ThreadSanitizer)"
cmake -S golden -B "$build/golden" >/dev/null
cmake --build "$build/golden" -j"$(nproc)" >/dev/null
cmake -S golden -B "$build/golden-tsan" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-fsanitize=thread -g" >/dev/null
cmake --build "$build/golden-tsan" -j"$(nproc)" --target golden_tap "${classes[@]//\~/}" >/dev/null

set_dir=$build/set
rm -rf "$set_dir"
runs=(multi-1 multi-2 multi-1-44100 multi-2-44100 tsan-1 tsan-2 single single-44100)
for run in "${runs[@]}"; do mkdir -p "$set_dir/$run"; done
"$build/golden/golden" make "$set_dir" "${runs[@]}" >/dev/null
# libpd's "pd quit" ends the process: the message is left empty, and the driver plays as
# many blocks as the patch's last delay waits, and a few more.
ticks=$(grep -ho 'delay [0-9]* 64 samp' "$set_dir/${runs[0]}/golden.pd" | awk '$2 > n { n = $2 } END { print n + 8 }')
for run in "${runs[@]}"; do
  sed -i 's/ \\; pd quit//' "$set_dir/$run/golden.pd"
  # Made after the patch played, each class twice with an argument: one hint per class
  # in each instance.
  for class in "${classes[@]}"; do printf '%s 440\n' "$class" "$class"; done >"$set_dir/$run/made.txt"
done

status=0
play() {  # variant, run:rate...
  local variant=$1 libpd driver compiler=g++ flags=() modules=$repo/$build/golden
  shift
  step "libpd $variant: building libpd"
  libpd=$(built_libpd "$variant")
  [ "$variant" = single ] || flags+=(-DPDINSTANCE)
  if [ "$variant" = tsan ]; then compiler=clang++ flags+=(-fsanitize=thread -g) modules=$repo/$build/golden-tsan; fi
  driver=$build/libpd_instances-$variant
  # -fPIC: libpd binds its own references to pd_objectmaker (-Bsymbolic), so the driver
  # reaches that one through the GOT rather than a copy of its own.
  "$compiler" -std=c++17 -O1 -fPIC -Wall -Wextra "${flags[@]}" -I"$libpd/src" tests/libpd/instances.cpp -o "$driver" \
    -L"$libpd/libpd" -lpd -Wl,-rpath,"$libpd/libpd" -pthread
  local arguments=() run
  for run; do arguments+=("$repo/$set_dir/$run"); done
  step "libpd $variant: playing $*$([ $# -eq 1 ] || echo " at once")"
  # Pd's own races, named in the file, are left out; any other report fails the run.
  if ! TSAN_OPTIONS="suppressions=$repo/tests/libpd/tsan.supp print_suppressions=1" \
    "$driver" "$ticks" "$modules/wavetrove" "$modules/tap" "${arguments[@]}" 2>"$set_dir/$variant.stderr"; then
    echo "test-libpd: the driver failed in libpd $variant:"
    cat "$set_dir/$variant.stderr"
    status=1
  fi
  grep -A4 '^ThreadSanitizer: Matched' "$set_dir/$variant.stderr" | sed 's/^/test-libpd: Pd'"'"'s own, left out: /' || true
  if grep -q 'WARNING: ThreadSanitizer' "$set_dir/$variant.stderr"; then
    echo "test-libpd: ThreadSanitizer reports in libpd $variant:"
    cat "$set_dir/$variant.stderr"
    status=1
  fi
  local class hints
  for run; do
    run=${run%:*}
    if grep -E "couldn't create|error|undefined symbol" "$set_dir/$run/libpd.log"; then
      echo "test-libpd: $run: the console above"
      status=1
    fi
    for class in "${classes[@]}"; do
      hints=$(grep -c "^$class: creation arguments ignored" "$set_dir/$run/libpd.log" || true)
      [ "$hints" = 1 ] || { echo "test-libpd: $run: $hints hints for $class's creation arguments, not 1"; status=1; }
    done
  done
}
play multi multi-1:48000 multi-2:48000 multi-1-44100:44100 multi-2-44100:44100
play tsan tsan-1:48000 tsan-2:48000
play single single:48000
play single single-44100:44100

step "checking every run against golden/digests.txt"
"$build/golden/golden" check "$set_dir" golden/digests.txt "${runs[@]}" || status=1
step "done"
exit $status
