#!/usr/bin/env bash
# The macOS universal bundles, built here with Debian's clang, ld64.lld and llvm-lipo
# without an SDK (cmake/toolchains/macos-universal.cmake) into build-macos-universal/,
# and read back slice by slice: a Mach-O bundle for the slice's processor and minimum
# macOS, exactly the five entry points exported, nothing imported but the host's
# functions (from m_pd.h; none of its data), cos and pow, all left to be looked up at load, and a
# perform routine that sets the floating-point mode inline and calls nothing but cos
# and pow. Exits non-zero on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
step() { echo "== check-macos: $* ($((SECONDS - start)) s)"; }
fail() { echo "check-macos: FAILED: $*" >&2; status=1; }
status=0

platform=macos-universal
read -r suffix toolchain < <(awk -v p=$platform '$1 == p {print $4, $6}' cmake/platforms.txt)
[ -n "${suffix:-}" ] || { echo "check-macos: no $platform line in cmake/platforms.txt" >&2; exit 1; }
build=build-$platform
# Each slice and the minimum macOS it is built for.
slices=(x86_64:10.13 arm64:11.0)

step "installing what the check needs"
. scripts/lib/packages.sh
. scripts/lib/toolchains.sh
prepare_toolchain $platform
install_packages perl
objdump=llvm-objdump
nm=llvm-nm
lipo=$(clang++ -print-prog-name=llvm-lipo)
command -v "$lipo" >/dev/null || { echo "check-macos: no llvm-lipo next to clang" >&2; exit 1; }

step "configuring and building $build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" -DWAVETROVE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# The classes of cmake/classes.txt; the built folder must hold exactly their bundles.
. scripts/lib/classes.sh
classes=$(wavetrove_classes)
expected_bundles=$(for c in $classes; do echo "$c.$suffix"; done | sort)
built_bundles=$(find "$build/wavetrove" -maxdepth 1 -name "*.$suffix" -printf '%f\n' | sort)
[ "$built_bundles" = "$expected_bundles" ] ||
  fail "$build/wavetrove holds [$(tr '\n' ' ' <<<"$built_bundles")], expected [$(tr '\n' ' ' <<<"$expected_bundles")]"

# Every function m_pd.h declares: the names the host provides that a module may import,
# with one variable, pd_objectmaker (tests/rtsafety/check_module.sh says why). The others
# are left out: hosts built for several Pd instances keep s_signal, s_float and the other
# predefined symbols per instance and export none.
pd_include=$(sed -n 's/^PD_INCLUDE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
host_names=$(perl -0777 -ne '
  s{/\*.*?\*/}{}gs; s{//[^\n]*}{}g; s{^\s*#[^\n]*(\\\n[^\n]*)*}{}mg;
  for my $st (split /;/) {
    $st =~ s/^.*?(?=\bEXTERN )//s;  # past what a macro left before the declaration
    $st =~ s/\s+/ /g; $st =~ s/^ //;
    next unless $st =~ /^EXTERN /;
    next if $st =~ /^EXTERN [^(]*\(\s*\*\s*\w+\s*\)/;  # a pointer to a function: data
    print "$1\n" if $st =~ /(\w+)\s*\(/;
  }' "$pd_include/m_pd.h" | sort -u)
[ "$(wc -l <<<"$host_names")" -gt 100 ] || { echo "check-macos: read too few names from $pd_include/m_pd.h" >&2; exit 1; }
maths="cos pow"
# Bound by the loader itself for lazily bound calls (libSystem's, on a Mac).
loader=dyld_stub_binder

# Walks the disassembly of one slice from a perform routine (_CLASS_perform, and in the
# x86_64 slice its AVX2 build) through every direct branch:
# into the function itself is its own control flow; into another function of the
# bundle, that one is walked too; into a stub, only cos and pow may be the target; an
# indirect branch or a call elsewhere fails. Prints what it walked and what it calls,
# and checks that perform reads and writes the floating-point control register itself.
check_perform() {  # routine arch bundle
  "$objdump" -d --macho --no-show-raw-insn --arch="$2" "$3" | awk -v start="$1" -v arch="$2" '
    function pad(hex) { sub(/^0x/, "", hex); while (length(hex) < 16) hex = "0" hex; return hex }
    /^\(__TEXT,__text\) section$/ { text = 1; next }
    /^\(/ { text = 0; current = ""; next }
    text && /^[^ \t][^ \t]*:$/ { current = substr($0, 1, length($0) - 1); order[nf++] = current; count[current] = 0; next }
    /^ +[0-9a-f]+:\t/ && current != "" {
      address = $1; sub(/:$/, "", address)
      if (count[current] == 0) first[current] = pad(address)
      code[current, count[current]++] = $0
    }
    END {
      if (!(start in count)) { print "no " start " in the disassembly" > "/dev/stderr"; exit 1 }
      for (k = 0; k < nf; k++) {  # each function spans its first to its last instruction
        f = order[k]; last = code[f, count[f] - 1]; sub(/^ +/, "", last); sub(/:.*/, "", last)
        last_address[f] = pad(last)
      }
      queue[0] = start; queued[start] = 1; head = 0; tail = 1; bad = 0
      while (head < tail) {
        f = queue[head++]
        for (i = 0; i < count[f]; i++) {
          line = code[f, i]
          comment = ""
          if (match(line, / (##|;) .*$/)) { comment = substr(line, RSTART); line = substr(line, 1, RSTART - 1) }
          n = split(line, part, "\t"); mnemonic = part[2]; operands = (n >= 3) ? part[3] : ""
          if (mnemonic ~ /^v?(stmxcsr|ldmxcsr)$/) seen[substr(mnemonic, length(mnemonic) - 6)] = 1  # v: the AVX encoding
          if (mnemonic == "mrs" && operands ~ /FPCR$/) seen["mrs fpcr"] = 1
          if (mnemonic == "msr" && operands ~ /^FPCR,/) seen["msr fpcr"] = 1
          x86 = mnemonic ~ /^(call|jmp|j[a-z]+)[lqw]?$/
          a64 = mnemonic ~ /^(b|bl|br|blr|b\.[a-z]+|cbn?z|tbn?z|bra[az]?|blra[az]?|braaz|brabz|blraaz|blrabz)$/
          if (!x86 && !a64) continue
          if (mnemonic ~ /^(br|blr|bra)/ || operands ~ /^\*/) {
            # Through the GOT: the comment names the symbol of the slot.
            if (comment ~ /symbol address: _(cos|pow)$/) { c = comment; sub(/.*: _/, "", c); calls[c] = 1; continue }
            print f ": indirect branch: " mnemonic " " operands comment > "/dev/stderr"; bad = 1; continue
          }
          if (comment ~ /symbol stub for: /) {
            c = comment; sub(/.*symbol stub for: /, "", c)
            if (c == "_cos" || c == "_pow") { calls[substr(c, 2)] = 1; continue }
            print f ": calls " c > "/dev/stderr"; bad = 1; continue
          }
          target = operands; sub(/.*, */, "", target); sub(/ .*/, "", target)
          if (target !~ /^0x[0-9a-f]+$/) {  # a function of the bundle, by name
            into = target; sub(/\+.*/, "", into)
            if (!(into in count)) { print f ": branch to unknown " target ": " mnemonic " " operands > "/dev/stderr"; bad = 1; continue }
            if (!(into in queued)) { queued[into] = 1; queue[tail++] = into }
            continue
          }
          t = pad(target)
          if (t >= first[f] && t <= last_address[f]) continue
          into = ""
          for (k = 0; k < nf; k++) if (t >= first[order[k]] && t <= last_address[order[k]]) into = order[k]
          if (into == "") { print f ": branch out of the code: " mnemonic " " operands comment > "/dev/stderr"; bad = 1; continue }
          if (!(into in queued)) { queued[into] = 1; queue[tail++] = into }
        }
      }
      if (arch == "x86_64") { need[0] = "stmxcsr"; need[1] = "ldmxcsr" } else { need[0] = "mrs fpcr"; need[1] = "msr fpcr" }
      for (k = 0; k < 2; k++) if (!(need[k] in seen)) { print start ": no " need[k] ": the floating-point mode is not set inline" > "/dev/stderr"; bad = 1 }
      walked = ""
      for (k = 0; k < tail; k++) walked = walked " " queue[k]
      print "perform reaches" walked "; calls:" (("cos" in calls) ? " _cos" : "") (("pow" in calls) ? " _pow" : "") "; sets the mode with " need[0] " and " need[1]
      exit bad
    }'
}

say() { echo "check-macos: $class.$suffix $arch: $*"; }
step "checking each slice of each bundle"
for class in $classes; do
  bundle="$build/wavetrove/$class.$suffix"
  [ -f "$bundle" ] || { fail "no $bundle"; continue; }
  c=${class%\~}
  want_archs=$(for s in "${slices[@]}"; do echo "${s%%:*}"; done | sort | tr '\n' ' ')
  archs=$("$lipo" -archs "$bundle" | tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$archs" = "$want_archs" ] || fail "$bundle holds the slices [$archs], expected [$want_archs]"
  echo "check-macos: $class.$suffix: slices $archs"
  for s in "${slices[@]}"; do
    arch=${s%%:*} minimum=${s#*:}
    headers=$("$objdump" --macho --private-headers --arch="$arch" "$bundle")
    cpu=$(tr '[:lower:]' '[:upper:]' <<<"$arch")
    grep -Eq "^ *MH_MAGIC_64 +$cpu +[A-Z0-9_]+ +0x[0-9a-f]+ +BUNDLE " <<<"$headers" ||
      fail "$class $arch: no 64-bit $cpu bundle: $(grep -m1 MH_MAGIC <<<"$headers")"
    # The minimum OS: LC_BUILD_VERSION's minos, or LC_VERSION_MIN_MACOSX's version.
    os=$(awk '/cmd LC_BUILD_VERSION|cmd LC_VERSION_MIN_MACOSX/ {f = 1} f && /^ *(minos|version) / {print $2; exit}' <<<"$headers")
    [ "$os" = "$minimum" ] || fail "$class $arch: built for macOS '$os', expected $minimum"
    if grep -q 'cmd LC_BUILD_VERSION' <<<"$headers"; then
      platform_id=$(awk '/cmd LC_BUILD_VERSION/ {f = 1} f && /^ *platform / {print $2; exit}' <<<"$headers")
      [[ "$platform_id" =~ ^(1|MACOS|macos)$ ]] || fail "$class $arch: platform '$platform_id', not macOS"
    fi
    signed=""
    if [ "$arch" = arm64 ]; then
      # Apple silicon runs no unsigned arm64 code; the linker signs the slice (ad hoc).
      grep -q 'cmd LC_CODE_SIGNATURE' <<<"$headers" || fail "$class $arch: the slice is not signed"
      signed=", signed"
    fi
    say "$(grep -m1 -E '^ *MH_MAGIC' <<<"$headers" | awk '{print $1, $2, $5}'), minimum macOS $os$signed"

    exported=$("$nm" -gU --arch="$arch" "$bundle" | awk 'NF == 3 {print $3}' | sort | tr '\n' ' ')
    expected=$(printf '_%s\n' "${c}_tilde_setup" "${c}_new" "${c}_dsp" "${c}_ft1" "${c}_perform" | sort | tr '\n' ' ')
    [ "$exported" = "$expected" ] || fail "$class $arch: exports [$exported], expected exactly [$expected]"
    say "exports $exported"

    # "(undefined) external _name (dynamically looked up)": nothing bound to a library.
    imports=$("$nm" -mu --arch="$arch" "$bundle" | sed -n 's/^ *(undefined) //p')
    imported=""
    while read -r line; do
      weak=""
      if [[ $line == "weak "* ]]; then weak="weak "; line=${line#weak }; fi
      read -r kind name rest <<<"$line"
      [ -n "$name" ] || continue
      imported+="$weak$name "
      [ "$rest" = "(dynamically looked up)" ] || fail "$class $arch: $name is bound to a library: $kind $name $rest"
      base=${name#_}
      if [ "$name" = "$loader" ]; then continue; fi
      # Pd 0.54 and later only, so weak: null in older hosts.
      if [ "$name" = _signal_setmultiout ] && [ -n "$weak" ]; then continue; fi
      if [[ " $maths " == *" $base "* ]] && [ "$name" = "_$base" ]; then continue; fi
      if [ "$name" = "_$base" ] && grep -qx -- "$base" <<<"$host_names"$'\n'pd_objectmaker; then continue; fi
      fail "$class $arch: imports $name, which is neither a function of the host's, cos, pow nor the loader's"
    done <<<"$imports"
    dylibs=$("$objdump" --macho --dylibs-used --arch="$arch" "$bundle" | tail -n +2 | sed 's/^[[:space:]]*//')
    [ -z "$dylibs" ] || fail "$class $arch: links $dylibs"
    say "imports $imported(every one looked up at load)"

    if walk=$(check_perform "_${c}_perform" "$arch" "$bundle" 2>&1); then say "$walk"; else fail "$class $arch: $walk"; fi
    if [ "$arch" = x86_64 ]; then
      avx2=$("$nm" --arch="$arch" "$bundle" | awk '$3 ~ /perform_avx2I/ { print $3 }')
      if [ "$(wc -w <<<"$avx2")" -ne 1 ]; then
        fail "$class $arch: expected one AVX2 perform routine, found [$avx2]"
      elif walk=$(check_perform "$avx2" "$arch" "$bundle" 2>&1); then
        say "AVX2 build: $walk"
      else
        fail "$class $arch: AVX2 build: $walk"
      fi
      # The build with FMA, in a bundle whose shape has one (peakWave~).
      fma=$("$nm" --arch="$arch" "$bundle" | awk '$3 ~ /perform_avx2_fmaI/ { print $3 }')
      if [ "$(wc -w <<<"$fma")" -gt 1 ]; then
        fail "$class $arch: expected one FMA perform routine at most, found [$fma]"
      elif [ -n "$fma" ]; then
        if walk=$(check_perform "$fma" "$arch" "$bundle" 2>&1); then say "FMA build: $walk"; else fail "$class $arch: FMA build: $walk"; fi
      fi
    fi
  done
done
step "done"
[ "$status" = 0 ] && echo "check-macos: all bundles as expected" || echo "check-macos: FAILED" >&2
exit $status
