#!/usr/bin/env bash
# What a built module can call, read from the binary itself.
#
#   check_module.sh symbols CLASS MODULE   the dynamic symbols it imports are only the
#       host functions it is meant to call, cos and pow, and the loader's weak ones (on
#       Windows: cos and pow from the C runtime DLL, and what the DLL start-up code
#       imports); on Linux no C-library symbol newer than the architecture's first C
#       library, so that it loads with every one; it exports exactly its five entry points
#   check_module.sh perform CLASS MODULE   CLASS_perform, and every function of the
#       module it jumps to, calls nothing but cos and pow, and nothing indirectly; the
#       same for its AVX2 build, which every x86-64 module has
#   check_module.sh armv6 CLASS MODULE   a 32-bit ARM module runs on ARMv6 with VFPv2:
#       its build attributes say so, and every instruction of it, disassembled and
#       assembled again for ARMv6 and VFPv2 (ARM or Thumb, as its mapping symbols say),
#       is one of them; each that is not is named, with its function
#
# NM and OBJDUMP name the tools (default nm and objdump; a cross build passes its own);
# armv6 takes the assembler and readelf from beside OBJDUMP.
set -euo pipefail

mode=$1 class=$2 module=$3
nm=${NM:-nm}
objdump=${OBJDUMP:-objdump}
[ -n "$nm" ] || nm=nm
[ -n "$objdump" ] || objdump=objdump
[ -f "$module" ] || { echo "no module at $module" >&2; exit 1; }

# The host's functions the modules call, and of its data pd_objectmaker alone: hosts built
# for several Pd instances (PDINSTANCE) keep s_signal, s_float and the other predefined
# symbols per instance and export none of them, so a module takes every symbol from gensym.
# pd_objectmaker, the factory of object boxes, is one for the process in every Pd, those
# hosts too (each instance's creators kept in it): a module set up again by another name
# finds its class there.
host_functions="class_new class_addmethod class_domainsignalin gensym post pd_error pd_new pd_bind pd_findbyclass
  inlet_new outlet_new sys_getsr dsp_add zgetfn sys_getversion getbytes resizebytes freebytes dsp_add_copy dsp_add_zero"
host_data=pd_objectmaker
# Pd 0.54 and later only: referenced weakly on ELF, looked up by name on Windows.
multichannel_function=signal_setmultiout
maths="cos pow"
loader_weak="__cxa_finalize __gmon_start__ _ITM_registerTMCloneTable _ITM_deregisterTMCloneTable"
# What mingw-w64's DLL start-up code imports; perform reaches none of it.
windows_startup="KERNEL32.dll:DeleteCriticalSection KERNEL32.dll:EnterCriticalSection KERNEL32.dll:GetLastError
  KERNEL32.dll:InitializeCriticalSection KERNEL32.dll:LeaveCriticalSection KERNEL32.dll:Sleep
  KERNEL32.dll:TlsGetValue KERNEL32.dll:VirtualProtect KERNEL32.dll:VirtualQuery msvcrt.dll:__iob_func
  msvcrt.dll:_amsg_exit msvcrt.dll:_initterm msvcrt.dll:_lock msvcrt.dll:_unlock msvcrt.dll:abort
  msvcrt.dll:calloc msvcrt.dll:free msvcrt.dll:fwrite msvcrt.dll:realloc msvcrt.dll:strlen
  msvcrt.dll:strncmp msvcrt.dll:vfprintf"

in_list() {
  local word=$1
  shift
  for w in "$@"; do [ "$w" = "$word" ] && return 0; done
  return 1
}

# "DLL:name" for each import of a Windows module, then "export:name" for each export.
# An import line is "vma hint name" (binutils 2.40) or "vma ordinal hint name" (2.44,
# Debian 13; the ordinal "<none>" for an import by name).
pe_symbols() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = $3; next }
    /^The Export Tables/ { dll = "" }
    /^\[Ordinal\/Name Pointer\] Table/ { exports = 1; next }
    exports && /^\t\[ *[0-9]+\] / { print "export:" $NF; next }
    exports && !/^\t/ { exports = 0 }
    dll != "" && (/^\t[0-9a-f]+\t +[0-9]+  / || /^\t[0-9a-f]+  (<none>|[0-9]+)  [0-9a-f]+  /) { print dll ":" $NF }'
}

expected_exports=$(printf '%s\n' "${class}_dsp" "${class}_ft1" "${class}_new" "${class}_perform" "${class}_tilde_setup" | sort)
check_exports() {  # the exported names, one a line
  local exported
  exported=$(sort <<<"$1")
  [ "$exported" = "$expected_exports" ] && return 0
  echo "$class exports:" >&2
  echo "$exported" >&2
  echo "expected exactly:" >&2
  echo "$expected_exports" >&2
  return 1
}

case "$mode" in
symbols)
  failed=0
  if "$objdump" -f "$module" | grep -q 'file format pei-'; then
    symbols=$(pe_symbols "$module")
    for f in $maths; do
      grep -qx "msvcrt.dll:$f" <<<"$symbols" || { echo "$class does not import $f from msvcrt.dll" >&2; failed=1; }
    done
    while IFS=: read -r dll name; do
      [ "$dll" = export ] && continue
      if [ "$dll" = pd.dll ] && in_list "$name" $host_functions $host_data; then continue; fi
      if [ "$dll" = msvcrt.dll ] && in_list "$name" $maths; then continue; fi
      in_list "$dll:$name" $windows_startup && continue
      # To find the host's signal_setmultiout, where it has one.
      in_list "$dll:$name" KERNEL32.dll:GetModuleHandleExA KERNEL32.dll:GetProcAddress && continue
      echo "$class imports $name from $dll, which it is not meant to call" >&2
      failed=1
    done <<<"$symbols"
    check_exports "$(sed -n 's/^export://p' <<<"$symbols")" || failed=1
    [ "$failed" -eq 0 ] && echo "$class: imports and exports as expected"
    exit "$failed"
  fi
  # The first C library of each architecture, whose versions every later one keeps.
  format=$("$objdump" -f "$module" | sed -n 's/.*file format //p')
  case "$format" in
  elf64-x86-64) libc_floor=GLIBC_2.2.5 ;;
  elf32-littlearm) libc_floor=GLIBC_2.4 ;;
  elf64-littleaarch64) libc_floor=GLIBC_2.17 ;;
  *) echo "$class: no C library floor known for $format" >&2; exit 1 ;;
  esac
  # "U name@VERSION" or "w name".
  while read -r kind symbol; do
    name=${symbol%%@*}
    version=${symbol#"$name"}
    version=${version##*@}
    if [[ $version == GLIBC_* ]] &&
      [ "$(printf '%s\n' "$libc_floor" "$version" | sort -V | tail -n 1)" != "$libc_floor" ]; then
      echo "$class imports $name@$version, newer than the C library floor $libc_floor" >&2
      failed=1
    fi
    if in_list "$name" $host_functions $host_data $maths; then
      continue
    elif [ "$kind" = w ] || [ "$kind" = v ]; then
      in_list "$name" $loader_weak $multichannel_function && continue
    fi
    echo "$class imports $name ($kind), which it is not meant to call" >&2
    failed=1
  done < <("$nm" -D --undefined-only "$module" | awk '{print $(NF-1), $NF}')

  check_exports "$("$nm" -D --defined-only "$module" | awk '{print $3}')" || failed=1
  [ "$failed" -eq 0 ] && echo "$class: imports and exports as expected"
  exit "$failed"
  ;;
perform)
  # Walks the disassembly from a routine through every direct branch. A branch into
  # the function itself is its own control flow; into another function of the module,
  # that function is walked too; into the PLT, only cos and pow may be the target.
  walk_from() {  # routine
  "$objdump" -d --no-show-raw-insn "$module" | awk -v start="$1" '
    function base(target) { sub(/\+0x[0-9a-f]+$/, "", target); return target }
    /^[0-9a-f]+ <[^>]+>:$/ {
      name = $2; gsub(/[<>:]/, "", name); current = name; seen_function[name] = 1; count[name] = 0; next
    }
    /^ +[0-9a-f]+:\t/ && current != "" {
      code[current, count[current]++] = $0
      # Every address an instruction names (a branch, a compare-and-branch, an address
      # taken), for telling unreached code.
      if (match($0, /[\t ,][0-9a-f]+ <[^>]+>$/)) { t = substr($0, RSTART + 1, RLENGTH - 1); sub(/ .*/, "", t); targeted[t] = 1 }
    }
    END {
      if (!(start in seen_function)) { print "no " start " in the disassembly" > "/dev/stderr"; exit 1 }
      queue[0] = start; queued[start] = 1; head = 0; tail = 1; bad = 0
      while (head < tail) {
        f = queue[head++]
        for (i = 0; i < count[f]; i++) {
          line = code[f, i]
          instruction = line; sub(/^ +[0-9a-f]+:\t/, "", instruction); gsub(/\t/, " ", instruction)
          mnemonic = instruction; sub(/ .*/, "", mnemonic)
          rest = instruction; sub(/^[^ ]+ */, "", rest)
          if (mnemonic == "bnd" || mnemonic == "notrack") { mnemonic = rest; sub(/ .*/, "", mnemonic); sub(/^[^ ]+ */, "", rest) }
          x86_branch = mnemonic ~ /^(call|jmp|j[a-z]+)[lq]?$/
          arm_branch = mnemonic ~ /^(b|bl|blx|bx|cbz|cbnz)(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\.[nw])?$/
          if (!x86_branch && !arm_branch) {
            # ARM: loading pc from a register or memory other than the return is a jump too.
            if (mnemonic ~ /^(mov|ldr)/ && rest ~ /^pc,/ && rest !~ /^pc, \[sp\]/) { print f ": indirect jump: " instruction > "/dev/stderr"; bad = 1 }
            continue
          }
          if (mnemonic ~ /^bx/ && rest ~ /^lr/) continue  # return
          # Code that nothing reaches: a branch no instruction names, after a branch (and
          # the nops that pad it). So the linker puts the jump over its stubs for the
          # Cortex-A53 erratum 843419 (AArch64) at the end of a function, whose stubs the
          # function reaches itself, and leaves the stubs it no longer needs.
          address = line; sub(/^ +/, "", address); sub(/:.*/, "", address)
          if (mnemonic == "b" && !(address in targeted) && i > 0) {
            for (j = i - 1; j > 0 && code[f, j] ~ /:\tnop$/; j--) continue
            if (code[f, j] ~ /:\t(b|ret)(\t|$)/) continue
          }
          if (rest ~ /^\*/) {
            # Through the GOT (no PLT): objdump names the symbol of the slot in a comment.
            if (match(rest, /<(cos|pow)@[^>]*>$/)) { called = substr(rest, RSTART + 1, 3); calls[called] = 1; continue }
            print f ": indirect branch: " instruction > "/dev/stderr"; bad = 1; continue
          }
          if (match(rest, /<[^>]+>/)) {
            target = base(substr(rest, RSTART + 1, RLENGTH - 2))
            if (target == f) continue
            # On Windows, the import thunk of the C runtime function ("symbols" checks
            # that they are imported).
            if (target == "cos" || target == "pow") { calls[target] = 1; continue }
            if (target ~ /@plt$/) {
              called = target; sub(/@plt$/, "", called)
              if (called != "cos" && called != "pow") { print f ": calls " called ": " instruction > "/dev/stderr"; bad = 1 }
              else calls[called] = 1
              continue
            }
            if (!(target in seen_function)) { print f ": branch to unknown " target ": " instruction > "/dev/stderr"; bad = 1; continue }
            # A jump is the routine going on elsewhere (a tail call); a call into helper
            # code (a stack probe, say) is a call all the same.
            if (mnemonic ~ /^(call|bl|blx)/) { print f ": calls " target ": " instruction > "/dev/stderr"; bad = 1; continue }
            if (!(target in queued)) { queued[target] = 1; queue[tail++] = target }
            continue
          }
          print f ": indirect branch: " instruction > "/dev/stderr"; bad = 1
        }
      }
      walked = ""
      for (k = 0; k < tail; k++) walked = walked " " queue[k]
      print start " reaches" walked "; calls:" (("cos" in calls) ? " cos" : "") (("pow" in calls) ? " pow" : "")
      exit bad
    }'
  }
  walk_from "${class}_perform"
  # The AVX2 build, perform_avx2<shape> (a local symbol), in every module for x86-64, and
  # the build with FMA too in a module whose shape has one (peakWave~): each calls nothing
  # but cos and pow, its fused operations inlined.
  if "$objdump" -f "$module" | grep -Eq 'file format (elf64-x86-64|pei-x86-64)'; then
    uses() {  # routine, instruction pattern
      "$objdump" -d --no-show-raw-insn "$module" | awk -v f="$1" -v p="$2" '$0 ~ "<" f ">:$" { on = 1; next } /^$/ { on = 0 } on && $0 ~ p { n++ } END { exit n > 0 ? 0 : 1 }'
    }
    # On Windows an instantiation of a shape with external linkage sits in COMDAT sections,
    # whose section symbols (.text$..., .pdata$...) carry its name too.
    avx2=$("$nm" "$module" | awk '$3 ~ /perform_avx2I/ && $3 !~ /^\./ { print $3 }')
    [ "$(wc -w <<<"$avx2")" -eq 1 ] || { echo "$class: expected one AVX2 perform routine, found [$avx2]" >&2; exit 1; }
    walk_from "$avx2"
    uses "$avx2" ymm || { echo "$class: the AVX2 perform routine uses no 256-bit registers" >&2; exit 1; }
    ! uses "$avx2" vfmadd || { echo "$class: the AVX2 perform routine uses FMA" >&2; exit 1; }
    fma=$("$nm" "$module" | awk '$3 ~ /perform_avx2_fmaI/ && $3 !~ /^\./ { print $3 }')
    [ "$(wc -w <<<"$fma")" -le 1 ] || { echo "$class: expected one FMA perform routine at most, found [$fma]" >&2; exit 1; }
    if [ -n "$fma" ]; then
      walk_from "$fma"
      uses "$fma" vfmadd || { echo "$class: the FMA perform routine uses no fused multiply-add" >&2; exit 1; }
    fi
  fi
  ;;
armv6)
  tools=${objdump%objdump}
  attributes=$("${tools}readelf" -A "$module")
  failed=0
  for expected in "Tag_CPU_arch: v6" "Tag_FP_arch: VFPv2"; do
    grep -q "^  $expected\$" <<<"$attributes" || { echo "$class: the build attributes do not say $expected:" >&2; failed=1; }
  done
  if grep -q "Tag_THUMB_ISA_use: Thumb-2" <<<"$attributes"; then echo "$class: the build attributes say Thumb-2" >&2; failed=1; fi
  [ "$failed" -eq 0 ] || echo "$attributes" >&2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The mapping symbols ($a ARM, $t Thumb, $d data) give each address its state; every
  # instruction becomes a line of the source, and a line of the index says where from.
  { "$nm" --special-syms "$module" | awk '$3 ~ /^\$[atd]$/ { print "map", $1, substr($3, 2, 1) }'
    "$objdump" -d --no-show-raw-insn "$module"; } | awk -v source="$work/module.s" -v index_file="$work/index" '
    function hex(text,   i, v) { v = 0; text = tolower(text); for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1; return v }
    $1 == "map" { at[++maps] = hex($2); kind[maps] = $3; next }
    /^[0-9a-f]+ <[^>]+>:$/ { function_name = $2; gsub(/[<>:]/, "", function_name); function_start = hex($1); next }
    /^ +[0-9a-f]+:\t/ {
      address = $1; sub(/:$/, "", address); a = hex(address)
      state = ""
      for (m = 1; m <= maps; m++) if (at[m] <= a && (best == "" || at[m] >= at[best])) best = m
      if (best != "") state = kind[best]
      best = ""
      if (state == "d" || state == "") next
      instruction = $0; sub(/^ +[0-9a-f]+:\t/, "", instruction); sub(/\t@ .*$/, "", instruction); gsub(/\t/, " ", instruction)
      mnemonic = instruction; sub(/ .*/, "", mnemonic)
      # A branch to an address: the same instruction to itself.
      if (mnemonic ~ /^(b|bl|blx)(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\.[nw])?$/ &&
          instruction ~ / [0-9a-f]+( <[^>]*>)?$/)
        sub(/ [0-9a-f]+( <[^>]*>)?$/, " .", instruction)
      if (state != last_state) { print (state == "t" ? ".thumb" : ".arm") > source; print "-" > index_file; last_state = state }
      print instruction > source
      print function_name "+" sprintf("0x%x", a - function_start) ": " instruction > index_file
    }
    BEGIN { print ".syntax unified" > source; print "-" > index_file }'
  if ! "${tools}as" -march=armv6 -mfpu=vfp -mfloat-abi=hard -o "$work/module.o" "$work/module.s" 2>"$work/errors"; then
    # "module.s:LINE: Error: MESSAGE", the line numbered as the index is.
    awk -v class="$class" 'NR == FNR { where[NR] = $0; next }
      match($0, /module\.s:[0-9]+: Error: /) {
        line = substr($0, RSTART + 9, RLENGTH - 18) + 0; message = substr($0, RSTART + RLENGTH)
        print class ": not ARMv6 with VFPv2: " where[line] " (" message ")" }' "$work/index" "$work/errors" >&2
    exit 1
  fi
  [ "$failed" -eq 0 ] || exit 1
  echo "$class: every instruction ARMv6 with VFPv2 ($(grep -c . "$work/module.s") lines), attributes v6 and VFPv2"
  ;;
*)
  echo "usage: $0 symbols|perform|armv6 CLASS MODULE" >&2
  exit 2
  ;;
esac
