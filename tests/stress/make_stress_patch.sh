#!/usr/bin/env bash
# Writes a stress patch for the real Pd host: main.pd in the given folder.
#
#   make_stress_patch.sh FOLDER PER_CLASS SECONDS [PER_SUBPATCH] [DYNAMIC_PER_CLASS]
#
# - PER_CLASS objects of each class at the top level (block 64), in subpatches of 25,
#   each fed by one of several control signals in their documented ranges;
# - subpatches with [block~] of 1 to 8192 samples with overlap, one upsampled by 2
#   and one downsampled by 2, each with PER_SUBPATCH objects of each class;
# - a phase message to every object every 64 samples;
# - DSP switched off and on again every 250 ms;
# - two canvases emptied and refilled by messages in turn every 100 ms while DSP runs:
#   DYNAMIC_PER_CLASS objects of each class created, connected and deleted each time;
# - a check in every canvas that every output sample lies in [-1, 1] and is not NaN,
#   reported at the end as "stress-check-NAME: SAMPLES BAD ACTIVITY" (BAD must be 0,
#   except in the two self-test checks, fed out of range on purpose);
# - "stress-counts: DSP_ON DYNAMIC_STEPS PHASE_TICKS" and then quit after SECONDS of
#   logical time. DYNAMIC_STEPS counts the refills, DSP_ON the times DSP came back on.
set -euo pipefail

folder=$1 per_class=$2 seconds=$3 per_subpatch=${4:-8} dynamic_per_class=${5:-2}
. "$(dirname "$0")/../../scripts/lib/classes.sh"
mapfile -t classes < <(wavetrove_classes)
declare -A inlets_of phase_of
for class in "${classes[@]}"; do
  inlets_of[$class]=$(class_inlets "$class" | tr '\n' ' ')
  phase_of[$class]=$(class_phase "$class")
done
total_ms=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 }')

# A canvas stack: each canvas is a file of lines and a count of its objects.
depth=0
files=("$folder/canvas0.txt")
counts=(0)
: >"${files[0]}"
LAST=0
y=0

emit() { printf '%s\n' "$1" >>"${files[$depth]}"; }
o() {  # an object; its index is left in LAST
  y=$((y + 20))
  emit "#X obj 10 $y $1;"
  LAST=${counts[$depth]}
  counts[$depth]=$((LAST + 1))
}
m() {  # a message box
  y=$((y + 20))
  emit "#X msg 10 $y $1;"
  LAST=${counts[$depth]}
  counts[$depth]=$((LAST + 1))
}
c() { emit "#X connect $1 $2 $3 $4;"; }
sub_begin() {
  depth=$((depth + 1))
  files[$depth]="$folder/canvas$depth.txt"
  counts[$depth]=0
  printf '#N canvas 0 0 450 300 %s 0;\n' "$1" >"${files[$depth]}"
}
sub_end() {
  emit "#X restore 300 $y pd $1;"
  cat "${files[$depth]}" >>"${files[$((depth - 1))]}"
  depth=$((depth - 1))
  LAST=${counts[$depth]}
  counts[$depth]=$((LAST + 1))
}

# Control signals in their documented ranges, and the phase receivers.
sources() {
  o "osc~ 0.37"; local a=$LAST
  o "*~ 300"; c "$a" 0 "$LAST" 0; local b=$LAST
  o "+~ 440"; c "$b" 0 "$LAST" 0; F0=$LAST          # 140 to 740 Hz
  o "sig~ -220"; F1=$LAST                            # backwards
  o "phasor~ 0.5"; a=$LAST
  o "*~ 20000"; c "$a" 0 "$LAST" 0; F2=$LAST        # sweeping up to 20 kHz
  o "sig~ 100000"; F3=$LAST                          # above twice the rate
  o "osc~ 0.11"; a=$LAST
  o "*~ 3"; c "$a" 0 "$LAST" 0; PM=$LAST            # phase modulation, -3 to 3 cycles
  o "osc~ 0.23"; a=$LAST
  o "*~ 0.5"; c "$a" 0 "$LAST" 0; b=$LAST
  o "+~ 0.5"; c "$b" 0 "$LAST" 0; XF=$LAST          # crossfade, 0 to 1
  o "phasor~ 0.7"; BP=$LAST                          # breakpoint, 0 to 1
  o "osc~ 0.19"; a=$LAST
  o "*~ 2"; c "$a" 0 "$LAST" 0; b=$LAST
  o "+~ 2.5"; c "$b" 0 "$LAST" 0; PW0=$LAST         # powers 0.5 to 4.5
  o "sig~ 0"; PW1=$LAST
  o "sig~ 1"; PW2=$LAST
  o "r stress-phase-unit"; PHU=$LAST                 # 0 to 1 cycle
  o "r stress-phase-any"; PHA=$LAST                  # -4 to 4 cycles
  o "+~"; SUM=$LAST
  MAX=-1 MIN=-1 FIRST=-1
}

# The receiver of phase messages in a class's range.
phase_source() {  # class, then the receivers of phases in 0..1 and in -4..4 cycles
  case ${phase_of[$1]} in
    0..1) echo "$2" ;;
    -1e6..1e6) echo "$3" ;;
    *) echo "make_stress_patch.sh: no phase source for ${phase_of[$1]} ($1)" >&2; exit 1 ;;
  esac
}

# One object of a class at index LAST, fed from the sources in inlet order; joins the checks.
osc() {
  local class=$1 i=$2
  local freqs=("$F0" "$F1" "$F2" "$F3") powers=("$PW0" "$PW1" "$PW2")
  local f=${freqs[$((i % 4))]} p=${powers[$((i % 3))]}
  o "$class"
  local x=$LAST inlet k=0 source phase
  for inlet in ${inlets_of[$class]}; do
    case $inlet in
      frequency) source=$f ;;
      phase_mod) source=$PM ;;
      xfade) source=$XF ;;
      breakpoint) source=$BP ;;
      power | rise_power) source=$p ;;
      fall_power) source=${powers[$(((i + 1) % 3))]} ;;
      *) echo "make_stress_patch.sh: no source for the inlet $inlet of $class" >&2; exit 1 ;;
    esac
    c "$source" 0 "$x" "$k"
    k=$((k + 1))
  done
  phase=$(phase_source "$class" "$PHU" "$PHA")
  c "$phase" 0 "$x" "$k"
  chain "$x"
}

# Per-sample maximum and minimum over a canvas's outputs, and their sum.
chain() {
  local x=$1
  c "$x" 0 "$SUM" 0
  if [ "$MAX" -lt 0 ]; then
    MAX=$x MIN=$x FIRST=$x
    return
  fi
  o "max~"; c "$x" 0 "$LAST" 0; c "$MAX" 0 "$LAST" 1; MAX=$LAST
  o "min~"; c "$x" 0 "$LAST" 0; c "$MIN" 0 "$LAST" 1; MIN=$LAST
}

# Counts the samples at which some output left [-1, 1] (the maximum above 1 or the
# minimum below -1, infinities included) or was NaN (the sum is NaN then: max~ and
# min~ may pass a NaN over). Reported with the samples counted and the summed
# magnitude of one output, so that a canvas that never ran, or stayed silent, fails.
checker() {
  local name=$1
  o "expr~ (\\\$v1 > 1) + (\\\$v2 < -1) + (\\\$v3 != \\\$v3)"; local bad=$LAST
  c "$MAX" 0 "$bad" 0; c "$MIN" 0 "$bad" 1; c "$SUM" 0 "$bad" 2
  o "rpole~ 1"; c "$bad" 0 "$LAST" 0; local bad_sum=$LAST
  o "sig~ 1"; local one=$LAST
  o "rpole~ 1"; c "$one" 0 "$LAST" 0; local samples=$LAST
  o "abs~"; c "$FIRST" 0 "$LAST" 0; local mag=$LAST
  o "rpole~ 1"; c "$mag" 0 "$LAST" 0; local activity=$LAST
  o "r stress-report"; local report=$LAST
  o "t b b b"; local rt=$LAST; c "$report" 0 "$rt" 0
  o "pack 0 0 0"; local pack=$LAST
  o "snapshot~"; c "$activity" 0 "$LAST" 0; c "$rt" 2 "$LAST" 0; c "$LAST" 0 "$pack" 2
  o "snapshot~"; c "$bad_sum" 0 "$LAST" 0; c "$rt" 1 "$LAST" 0; c "$LAST" 0 "$pack" 1
  o "snapshot~"; c "$samples" 0 "$LAST" 0; c "$rt" 0 "$LAST" 0; c "$LAST" 0 "$pack" 0
  o "print stress-check-$name"; c "$pack" 0 "$LAST" 0
}

group() {  # a canvas of objects of every class
  local name=$1 block=$2 n=$3
  sub_begin "$name"
  [ -n "$block" ] && o "block~ $block"
  sources
  local i
  for class in "${classes[@]}"; do
    for ((i = 0; i < n; i++)); do osc "$class" "$i"; done
  done
  checker "$name"
  sub_end "$name"
}

# The top-level objects sit in subpatches of 25: Pd's DSP build takes time in the
# square of the number of objects in one canvas.
for class in "${classes[@]}"; do
  for ((g = 0; g * 25 < per_class; g++)); do
    name="top-${class%\~}-$g"
    sub_begin "$name"
    sources
    for ((i = g * 25; i < per_class && i < (g + 1) * 25; i++)); do osc "$class" "$i"; done
    checker "$name"
    sub_end "$name"
  done
done

for size in 1 2 4 8 16 32 64 128 256 512 1024 2048 4096 8192; do
  overlap=4
  [ "$size" -lt 4 ] && overlap=$size
  group "block-$size" "$size $overlap" "$per_subpatch"
done
group "up2" "64 1 2" "$per_subpatch"
group "down2" "64 1 0.5" "$per_subpatch"

# The two canvases that messages fill and empty while DSP runs; their outputs reach
# a checker here through throw~ and catch~, scaled so that in-range outputs stay in range.
sub_begin dynA; sub_end dynA
sub_begin dynB; sub_end dynB
o "catch~ stress-dyn"; dyn_catch=$LAST
scale=$(awk -v k="$dynamic_per_class" -v n="${#classes[@]}" 'BEGIN { printf "%.6f", 1 / (2 * n * k) - 0.000001 }')
o "*~ $scale"; c "$dyn_catch" 0 "$LAST" 0; dyn_scaled=$LAST
o "+~"; SUM=$LAST; c "$dyn_scaled" 0 "$SUM" 0
MAX=$dyn_scaled MIN=$dyn_scaled FIRST=$dyn_scaled
checker dynamic

# The check itself has to see these: a sample above 1, and a NaN.
sub_begin selftest
o "sig~ 1.0001"; MAX=$LAST MIN=$LAST SUM=$LAST FIRST=$LAST
checker selftest-over
o "sig~ 1e+30"; big=$LAST
o "*~ 1e+30"; c "$big" 0 "$LAST" 0; inf=$LAST
o "-~"; c "$inf" 0 "$LAST" 0; c "$inf" 0 "$LAST" 1; MAX=$LAST MIN=$LAST SUM=$LAST FIRST=$LAST
checker selftest-nan
sub_end selftest

# In each canvas: 0 osc~, 1 its frequency, 2 and 3 the phase receivers, 4 throw~, 5 sig~ 0.5;
# the classes' frequency, shape and phase inlets connected, phase modulation and fall
# power left open.
dynamic_message() {
  local canvas=$1 text i k=6 class inlet n phase
  text="\\; $canvas clear \\; $canvas obj 10 10 osc~ 3 \\; $canvas obj 10 30 *~ 600 \\; $canvas obj 10 50 r stress-phase-unit \\; $canvas obj 10 70 r stress-phase-any \\; $canvas obj 10 90 throw~ stress-dyn \\; $canvas obj 10 110 sig~ 0.5"
  text="$text \\; $canvas connect 0 0 1 0"
  for ((i = 0; i < dynamic_per_class; i++)); do
    for class in "${classes[@]}"; do
      text="$text \\; $canvas obj 100 $((20 * k)) $class"
      n=0
      for inlet in ${inlets_of[$class]}; do
        case $inlet in
          frequency) text="$text \\; $canvas connect 1 0 $k $n" ;;
          xfade | breakpoint | power | rise_power) text="$text \\; $canvas connect 5 0 $k $n" ;;
          phase_mod | fall_power) ;;
          *) echo "make_stress_patch.sh: no source for the inlet $inlet of $class" >&2; exit 1 ;;
        esac
        n=$((n + 1))
      done
      phase=$(phase_source "$class" 2 3)
      text="$text \\; $canvas connect $phase 0 $k $n \\; $canvas connect $k 0 4 0"
      k=$((k + 1))
    done
  done
  m "$text"
}

# A counter of the bangs at an outlet; STORE is left holding the count, for the report.
counter() {
  o "f"; local f=$LAST; c "$1" "$2" "$f" 0
  o "+ 1"; local inc=$LAST; c "$f" 0 "$inc" 0; c "$inc" 0 "$f" 1
  o "f"; STORE=$LAST; c "$inc" 0 "$STORE" 1
}

# Sequencing, in logical time.
o "loadbang"; lb=$LAST
o "t b b b b"; start=$LAST; c "$lb" 0 "$start" 0
m "\\; pd dsp 1"; c "$start" 3 "$LAST" 0

o "metro 64 1 samp"; phase_metro=$LAST; c "$start" 2 "$phase_metro" 0
o "t b b"; pt=$LAST; c "$phase_metro" 0 "$pt" 0
o "random 1000"; r1=$LAST; c "$pt" 0 "$r1" 0
o "/ 1000"; c "$r1" 0 "$LAST" 0; r1=$LAST
o "s stress-phase-unit"; c "$r1" 0 "$LAST" 0
o "random 8001"; r2=$LAST; c "$pt" 1 "$r2" 0
o "- 4000"; c "$r2" 0 "$LAST" 0; r2=$LAST
o "/ 1000"; c "$r2" 0 "$LAST" 0; r2=$LAST
o "s stress-phase-any"; c "$r2" 0 "$LAST" 0
counter "$phase_metro" 0; phase_store=$STORE

o "metro 250"; toggle=$LAST; c "$start" 1 "$toggle" 0
o "delay 200"; off_at=$LAST; c "$toggle" 0 "$off_at" 0
m "\\; pd dsp 0"; c "$off_at" 0 "$LAST" 0
o "delay 50"; on_at=$LAST; c "$off_at" 0 "$on_at" 0
m "\\; pd dsp 1"; c "$on_at" 0 "$LAST" 0
counter "$on_at" 0; dsp_store=$STORE

o "metro 100"; dyn=$LAST; c "$start" 0 "$dyn" 0
o "f"; dyn_count=$LAST; c "$dyn" 0 "$dyn_count" 0
o "+ 1"; c "$dyn_count" 0 "$LAST" 0; c "$LAST" 0 "$dyn_count" 1; dyn_inc=$LAST
o "f"; dyn_store=$LAST; c "$dyn_inc" 0 "$dyn_store" 1
o "mod 2"; dyn_mod=$LAST; c "$dyn_count" 0 "$dyn_mod" 0
o "sel 0 1"; dyn_sel=$LAST; c "$dyn_mod" 0 "$dyn_sel" 0
dynamic_message pd-dynA; c "$dyn_sel" 0 "$LAST" 0
dynamic_message pd-dynB; c "$dyn_sel" 1 "$LAST" 0

# The end: everything stopped, DSP on for a few blocks, the checks and counts reported, quit.
o "delay $total_ms"; finish=$LAST; c "$lb" 0 "$finish" 0
o "t b b b"; ft=$LAST; c "$finish" 0 "$ft" 0
m "stop"; stop=$LAST; c "$ft" 2 "$stop" 0
for x in "$phase_metro" "$toggle" "$off_at" "$on_at" "$dyn"; do c "$stop" 0 "$x" 0; done
m "\\; pd dsp 1"; c "$ft" 1 "$LAST" 0
o "delay 10"; settle=$LAST; c "$ft" 0 "$settle" 0
o "t b b b"; st=$LAST; c "$settle" 0 "$st" 0
m "\\; stress-report bang"; c "$st" 2 "$LAST" 0
o "t b b b"; cb=$LAST; c "$st" 1 "$cb" 0
o "pack 0 0 0"; cp=$LAST
c "$cb" 2 "$phase_store" 0; c "$phase_store" 0 "$cp" 2
c "$cb" 1 "$dyn_store" 0; c "$dyn_store" 0 "$cp" 1
c "$cb" 0 "$dsp_store" 0; c "$dsp_store" 0 "$cp" 0
o "print stress-counts"; c "$cp" 0 "$LAST" 0
m "\\; pd quit"; c "$st" 0 "$LAST" 0

{
  echo "#N canvas 0 0 800 600 12;"
  cat "${files[0]}"
} >"$folder/main.pd"
rm -f "$folder"/canvas*.txt
