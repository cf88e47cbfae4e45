#!/usr/bin/env bash
# The 32-bit ARM modules on an ARMv6 core: qemu-user's ARM1176 model, under which
# Debian's armhf C library and loader do not run, runs arm1176_host.cpp on them.
#   check.sh run QEMU HOST NM MODULE       the host runs the module to the end under the
#       ARM1176 model; every function of the module was entered (qemu's log of the code
#       it translated, at the addresses the host loaded it at); and the outputs' hash is
#       the one of qemu's default processor model, which has every later ARM instruction
#   check.sh rejects QEMU HOST MODULE      the module runs under the default model and
#       not under the ARM1176 one: the run above would fail on ARMv7 code
set -euo pipefail
mode=$1 qemu=$2 host=$3
ulimit -c 0  # a guest that dies leaves no core file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$mode" in
run)
  nm=$4 module=$5
  class=$(basename "$module")
  class=${class%%.*}
  if ! "$qemu" -cpu arm1176 -d in_asm -D "$work/translated" "$host" "$module" >"$work/out" 2>&1; then
    tail -n 5 "$work/out"
    echo "$class: the run under qemu's ARM1176 model failed"
    exit 1
  fi
  "$qemu" "$host" "$module" >"$work/default" 2>&1 || { tail -n 5 "$work/default"; echo "$class: the run under qemu's default model failed"; exit 1; }
  hash=$(tail -n 1 "$work/out")
  [ "$hash" = "$(tail -n 1 "$work/default")" ] ||
    { echo "$class: under ARM1176 '$hash', under the default model '$(tail -n 1 "$work/default")'"; exit 1; }
  # Offsets into the module of every instruction translated, for each load of it.
  "$nm" -S --defined-only "$module" | awk 'NF == 4 && $3 ~ /^[tT]$/ { print "function", $1, $2, $4 }' >"$work/functions"
  awk -v class="$class" -v hash="$hash" '
    function hex(text,   i, v) { v = 0; text = tolower(text); sub(/^0x/, "", text)
      for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1; return v }
    FILENAME ~ /functions$/ { start[$4] = hex($2); size[$4] = hex($3); next }
    FILENAME ~ /out$/ && $1 == "loaded" { base[++loads] = hex($4); span[loads] = hex($6); next }
    FILENAME ~ /translated$/ && /^0x[0-9a-f]+:/ {
      a = hex(substr($1, 1, length($1) - 1))
      for (l = 1; l <= loads; l++) if (a >= base[l] && a < base[l] + span[l]) run[a - base[l]] = 1
    }
    END {
      missed = ""; functions = 0; words = 0; reached = 0
      for (f in start) {
        functions++; words += size[f] / 4; entered = 0
        for (o = start[f]; o < start[f] + size[f]; o += 4) if (o in run) { entered = 1; reached++ }
        if (!entered) missed = missed " " f
      }
      if (loads == 0) { print class ": the host printed no load address"; exit 1 }
      if (missed != "") { print class ": functions never entered under ARM1176:" missed; exit 1 }
      printf "%s: all %d functions run under qemu-arm -cpu arm1176, %d of their %d words; outputs as under the default model (%s)\n",
        class, functions, reached, words, hash
    }' "$work/functions" "$work/out" "$work/translated"
  ;;
rejects)
  module=$4
  "$qemu" "$host" "$module" >"$work/default" 2>&1 || { tail -n 5 "$work/default"; echo "the run of $module under the default model failed"; exit 1; }
  if "$qemu" -cpu arm1176 "$host" "$module" >"$work/out" 2>&1; then
    echo "$module, built for ARMv7, ran to the end under the ARM1176 model"
    exit 1
  fi
  echo "$(basename "$module") for ARMv7: runs under the default model, stopped under ARM1176: $(grep -m 1 -o 'uncaught target signal.*' "$work/out" || tail -n 1 "$work/out")"
  ;;
*)
  echo "usage: check.sh run QEMU HOST NM MODULE | rejects QEMU HOST MODULE" >&2
  exit 2
  ;;
esac
