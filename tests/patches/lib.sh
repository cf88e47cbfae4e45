# Shared by the patch tests: run Pd headless and judge what it printed and computed.
# Each function returns non-zero and says why on stderr when a check fails.

# The command that starts Pd, as words: a program, or for instance a wrapper and pd.
read -r -a pd_command <<<"${PD:-pd}"

fail() {
    echo "FAIL: $*" >&2
    return 1
}

# pd_batch DIR CONSOLE ARGS...: runs Pd off-line in DIR with nothing but ARGS on its search
# path, its console in CONSOLE; fails when Pd does not quit by itself.
pd_batch() {
    local dir=$1 console=$2
    shift 2
    local rc=0
    (cd "$dir" && timeout 120 "${pd_command[@]}" -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr "$@") \
        >"$console" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ]; then
        sed 's/^/  pd: /' "$console" >&2
        fail "pd exited with status $rc (124: it never quit)"
        return 1
    fi
}

# check_console CONSOLE WHAT: no line reports an error or an object that could not be made.
check_console() {
    local bad
    bad=$(grep -i -E "error|couldn.t create|no method|bad arguments|can.t open|not found|stack overflow" "$1" || true)
    if [ -n "$bad" ]; then
        printf '%s\n' "$bad" | sed 's/^/  pd: /' >&2
        fail "$2: the console reports errors"
        return 1
    fi
}

# named_arrays PATCH: the arrays a patch names globally (not per instance with $0).
named_arrays() {
    tr '\n' ' ' <"$1" | sed 's/;/;\n/g' | sed -n 's/^ *#X array \([^ ]*\) .*/\1/p' | grep -v '\$0' || true
}

# check_patch SCRATCH PATCH [--send MESSAGE | --console-only] PATH_DIR...: opened with DSP
# on (and MESSAGE sent, @SCRATCH@ in it standing for SCRATCH) and the given folders as the
# whole search path, each of its arrays must then hold a wave, not silence or a constant,
# and the console must be clean (how its windows fit is the layout checker's,
# check_patch_layout). A patch with no signal to show (--console-only) needs no array.
# $0-local arrays are read from a copy of the patch in which "$0-" is a fixed name.
check_patch() {
    local scratch=$1 patch=$2 send="" console_only=no
    shift 2
    if [ "${1:-}" = --send ]; then
        send=" \\; ${2//@SCRATCH@/$scratch}"
        shift 2
    elif [ "${1:-}" = --console-only ]; then
        console_only=yes
        shift
    fi
    case "$scratch" in *[[:space:]]*) fail "scratch folder '$scratch' contains white space"; return 1 ;; esac
    local name arrays
    name=$(basename "$patch")
    sed 's/\\\$0-/local-/g' "$patch" >"$scratch/$name"
    patch=$scratch/$name
    arrays=$(named_arrays "$patch")
    if [ -z "$arrays" ] && [ "$console_only" = no ]; then
        fail "$name has no named array in which its signal path could be seen"
        return 1
    fi
    local writes="" a
    for a in $arrays; do writes+=" \\; $a write $scratch/$a.txt"; done
    cat >"$scratch/wrapper.pd" <<PATCH
#N canvas 0 0 400 300 12;
#X obj 10 10 loadbang;
#X msg 10 40 \; pd dsp 1$send;
#X obj 10 70 delay 1500;
#X msg 10 100 $writes \; pd quit;
#X connect 0 0 1 0;
#X connect 0 0 2 0;
#X connect 2 0 3 0;
PATCH
    local paths=() p
    for p in "$@"; do paths+=(-path "$p"); done
    pd_batch "$scratch" "$scratch/console.txt" "${paths[@]}" -open "$patch" -open wrapper.pd || return 1
    check_console "$scratch/console.txt" "$name" || return 1
    [ "$console_only" = no ] || { echo "$name: opened with a clean console"; return 0; }
    local summary
    for a in $arrays; do
        [ -s "$scratch/$a.txt" ] || { fail "$name: array $a was not written"; return 1; }
        summary=$(awk '{ if (NR == 1 || $1 < lo) lo = $1; if (NR == 1 || $1 > hi) hi = $1 }
                       END { printf "%d %.6g %.6g %d\n", NR, lo, hi, (hi - lo > 0.1) }' "$scratch/$a.txt")
        set -- $summary
        if [ "$4" -ne 1 ]; then
            fail "$name: array $a holds no wave after DSP ran ($1 values from $2 to $3)"
            return 1
        fi
        echo "$name: array $a holds $1 values from $2 to $3"
    done
}

# create_objects SCRATCH DIR CLASS...: creates one object of each class with DIR as the
# whole search path; each module must load (its banner appears) and nothing may fail.
create_objects() {
    local scratch=$1 dir=$2
    shift 2
    local patch="$scratch/create.pd" y=10 n=0 class
    echo "#N canvas 0 0 400 300 12;" >"$patch"
    for class in "$@"; do
        echo "#X obj 10 $y $class;" >>"$patch"
        y=$((y + 30))
        n=$((n + 1))
    done
    cat >>"$patch" <<PATCH
#X obj 10 $y loadbang;
#X msg 10 $((y + 30)) \; pd quit;
#X connect $n 0 $((n + 1)) 0;
PATCH
    pd_batch "$scratch" "$scratch/create.txt" -path "$dir" -open create.pd || return 1
    check_console "$scratch/create.txt" "creating $*" || return 1
    for class in "$@"; do
        grep -q -F "$class: " "$scratch/create.txt" || { fail "$class did not load from $dir"; return 1; }
    done
    echo "created $* from $dir"
}

# check_folder DIR FILE...: DIR holds exactly the given files.
check_folder() {
    local dir=$1
    shift
    local expected actual
    expected=$(printf '%s\n' "$@" | sort)
    actual=$(cd "$dir" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||' | sort)
    if [ "$expected" != "$actual" ]; then
        diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2
        fail "$dir does not hold the expected files (< expected, > found)"
        return 1
    fi
}

# installed_files SUFFIX CLASS...: what the installed wavetrove folder holds, one a line:
# each class's module, help patch and picture (its module name).
installed_files() {
    local suffix=$1 class
    shift
    printf '%s\n' README.md LICENSE wavetrove-meta.pd wavetrove-demo.pd wavetrove-multichannel.pd
    for class in "$@"; do printf '%s\n' "$class$suffix" "$class-help.pd" "${class%\~}.png"; done
}
