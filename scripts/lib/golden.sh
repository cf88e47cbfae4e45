# Sourced by the scripts that play the golden set (build-golden/golden make writes it).

# Plays one run of the set in a Pd at one rate, with the modules and the tap on its path
# (as that Pd names them); its console goes to the run's pd.log and its tap lines to the
# output, each prefixed with the run's name.
golden_play() {  # run folder, rate, module folder, tap folder, Pd command...
  local dir=$1 rate=$2 modules=$3 tap=$4 run started=$SECONDS
  shift 4
  run=${dir##*/}
  # macOS has no timeout of its own.
  if command -v timeout >/dev/null; then set -- timeout 300 "$@"; fi
  (cd "$dir" && "$@" -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr \
    -path "$modules" -path "$tap" -r "$rate" golden.pd >pd.log 2>&1) || {
    echo "pd for $run failed:"
    cat "$dir/pd.log"
    return 1
  }
  grep 'golden_tap~' "$dir/pd.log" | sed "s/^/$run: /"
  echo "$run played in $((SECONDS - started)) s"
}
