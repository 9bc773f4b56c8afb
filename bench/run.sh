#!/usr/bin/env bash
# Quenloft benchmark suite.
#
# Runs the same small programs in Quenloft, Lua 5.4 (lua5.4), Tcl 8.6 (tclsh)
# and awk, side by side in one hyperfine invocation per program, and prints one
# markdown table with the median wall time of each and the Quenloft ratios,
# followed by the targets and whether they hold.
#
#   bench/run.sh                       # from the repository root
#   QUENLOFT=/path/to/quenloft bench/run.sh
#
# Environment:
#   QUENLOFT        interpreter binary (default: build/quenloft of the repository;
#                   a relative path is taken from the current directory)
#   RUNS            timed runs of a quick program (default 5; with --warmup 1)
#   BENCH_CAP       seconds one run may take in the check pass (default 90); a
#                   command that takes longer is reported as "> CAP s" and not timed
#   BENCH_JSON_DIR  where hyperfine's JSON exports and log go
#                   (default: $TMPDIR/quenloft-bench)
#   EMPTY_RUNS      timed runs of the empty script (start-up) row (default 100)
#   BENCH_ONLY      groups to run, separated by spaces (default: all of them):
#                   main toplevel scale empty inspect trace real store; e.g.
#                   BENCH_ONLY=inspect bench/run.sh for the observation rows alone
#
# Groups "real" (classic programs written as a user writes them, in Quenloft,
# Lua and Tcl) and "store" (the table store at two sizes, Quenloft only, and the
# peak memory of a 500 000-entry table) are measured whatever the result: a
# command that prints something else than expected, or fails, is reported as
# "wrong output" and not timed, and the run goes on.
#
# Before timing, every program is run once and its output compared with the
# expected result (and so with the other languages); in the other groups a
# mismatch stops the run with exit status 1. A program whose slowest command
# took 10 s or more in that check is timed with fewer runs (the check run then
# stands for the warm-up): 2 runs from 10 s, 1 run from 30 s, so that the suite
# (the groups real and store left out) stays near 5 minutes on
# a 2-core machine.
set -euo pipefail

start_dir=$(pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$root/bench
runs=${RUNS:-5}
cap=${BENCH_CAP:-90}
json_dir=${BENCH_JSON_DIR:-${TMPDIR:-/tmp}/quenloft-bench}

if [ -n "${QUENLOFT:-}" ]; then
    case $QUENLOFT in
        /*) q=$QUENLOFT ;;
        *) q=$start_dir/$QUENLOFT ;;
    esac
else
    q=$root/build/quenloft
fi

say() { printf '%s\n' "$*" >&2; }
die() { say "run.sh: $*"; exit 1; }

# --- tools -------------------------------------------------------------------
need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
command -v lua5.4 >/dev/null 2>&1 || need+=(lua5.4)
command -v tclsh >/dev/null 2>&1 || need+=(tcl)
command -v jq >/dev/null 2>&1 || need+=(jq)
command -v awk >/dev/null 2>&1 || need+=(mawk)
command -v timeout >/dev/null 2>&1 || need+=(coreutils)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    say "installing: ${need[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

# The binary may be in the middle of a rebuild: wait a little for it.
for _ in $(seq 1 30); do
    [ -x "$q" ] && break
    sleep 2
done
[ -x "$q" ] || die "no Quenloft binary at $q (set QUENLOFT or build first)"

q_stamp=$(date -u -r "$q" '+%Y-%m-%d %H:%M:%S UTC')
tcl_version=$(echo 'puts [info patchlevel]' | tclsh)
case $tcl_version in 8.6*) ;; *) say "warning: tclsh is Tcl $tcl_version, not 8.6" ;; esac
lua_version=$(lua5.4 -v 2>&1 | awk '{ print $2; exit }')
awk_path=$(readlink -f "$(command -v awk)")
hf_version=$(hyperfine --version | awk '{ print $2 }')

mkdir -p "$json_dir"
for f in loop fib tables tables_2k concat toplevel trace scale empty inspect; do rm -f "$json_dir/$f.json"; done
rm -f "$json_dir"/real_*.json "$json_dir"/store_*.json
rm -f "$json_dir/hyperfine.log"
# Quenloft empties the folder "output" of its current directory at every start:
# run everything in a scratch directory, not in the repository.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset QUENLOFT_TRACE
# The inspection programs name each other by relative paths.
cp "$bench"/quenloft/inspect_*.txt "$work"/

# --- programs ----------------------------------------------------------------
langs=(quenloft lua tcl awk)
main_programs=(loop fib tables tables_2k concat)

declare -A expect=(
    [loop]=1000001 [fib]=75025 [tables]=9400 [tables_2k]=994 [concat]=10000
    [toplevel_big]=105000 [toplevel_small]=105000
    [toplevel_big_build]=10 [toplevel_small_build]=10
    [tables_200k]=40000 [tables_200k_func]=40000
    [recursion_1000]=16000 [recursion_16000]=16000
    [empty]=""
    [inspect_plain]=844986 [inspect_plain_tbt]=844986 [inspect_observed]=844986
    [inspect_watched]=844986
)
scale_programs=(tables_200k tables_200k_func recursion_1000 recursion_16000)

# Real programs: bench/{quenloft,lua,tcl}/real_NAME.*, one printed line per value.
real_programs=(sieve queens fannkuch collatz quicksort words matrix bintrees)
nl=$'\n'
expect+=(
    [real_sieve]=41538
    [real_queens]=724
    [real_fannkuch]="1616${nl}22"
    [real_collatz]="77031${nl}351"
    [real_quicksort]="25${nl}497457${nl}999985${nl}0"
    [real_words]="100000${nl}576${nl}840${nl}764"
    [real_matrix]="225000${nl}20250000"
    [real_bintrees]="16383${nl}4096${nl}126976${nl}1024${nl}130048${nl}256${nl}130816${nl}64${nl}131008${nl}16${nl}131056${nl}8191"
)
# Table-store rows (Quenloft only): each pair "group:name" is timed side by side
# in one hyperfine invocation; the program is bench/quenloft/store_NAME.txt.
store_pairs=(
    records:records_4k records:records_32k
    records_local:records_local_4k records_local:records_local_32k
    recursion:recursion_2k recursion:recursion_20k
    recursion_arg:recursion_arg_2k recursion_arg:recursion_arg_20k
    tree:tree_11 tree:tree_14
    keyed:keyed_500 keyed:keyed_500k keyed:keyed_500_build keyed:keyed_500k_build
    calls:calls_args calls:calls_table
)
expect+=(
    [store_records_4k]=8013997 [store_records_32k]=512111997
    [store_records_local_4k]=8013997 [store_records_local_32k]=512111997
    [store_recursion_2k]=2001000 [store_recursion_20k]=200010000
    [store_recursion_arg_2k]=2001000 [store_recursion_arg_20k]=200010000
    [store_tree_11]=8386560 [store_tree_14]=536854528
    [store_keyed_500]=499853 [store_keyed_500k]=499853
    [store_keyed_500_build]=500 [store_keyed_500k_build]=500000
    [store_calls_args]=33550336 [store_calls_table]=33550336
)

qcmd() { printf "QUENLOFT_TRACE=-1 '%s' -s '%s'" "$q" "$bench/quenloft/$1.txt"; }
# Inspection runs: the same 100 000-pass loop plain, plain read token by token
# (the fast paths off, as in every observed run: the difference to the
# inspected runs is what observation itself costs), inspected, and inspected
# with a debug file of three watches (run from the scratch folder).
icmd() {
    case $1 in
        inspect_plain) printf "QUENLOFT_TRACE=-1 '%s' -s inspect_loop.txt" "$q" ;;
        inspect_plain_tbt) printf "QUENLOFT_SHORTCUT=0 QUENLOFT_TRACE=-1 '%s' -s inspect_loop.txt" "$q" ;;
        inspect_observed) printf "QUENLOFT_TRACE=-1 '%s' -s inspect_observed.txt" "$q" ;;
        inspect_watched) printf "QUENLOFT_TRACE=-1 '%s' -s inspect_watched.txt" "$q" ;;
    esac
}

command_for() {  # command_for LANG PROGRAM
    case $1 in
        quenloft) qcmd "$2" ;;
        lua) printf "lua5.4 '%s'" "$bench/lua/$2.lua" ;;
        tcl) printf "tclsh '%s'" "$bench/tcl/$2.tcl" ;;
        awk) printf "awk -f '%s'" "$bench/awk/$2.awk" ;;
    esac
}
store_cmd() { qcmd "store_$1"; }

# wanted GROUP: true when GROUP is to be run (BENCH_ONLY empty or naming it).
wanted() { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" $1 "* ]]; }

trace_on_cmd="env -u QUENLOFT_TRACE '$q' -s '$bench/quenloft/fib.txt' > /dev/null"
trace_off_cmd="$(qcmd fib) > /dev/null"

# --- check pass --------------------------------------------------------------
declare -A slowest=()    # program -> seconds of its slowest command in the check
declare -A capped=()      # "program/name" -> 1 when that command hit the cap
declare -A wrong=()       # "program/name" -> 1 when it printed something else or failed (soft checks)

now() { date +%s%N; }

# check PROGRAM NAME COMMAND EXPECTED [soft]: runs COMMAND once, compares its
# output. A mismatch or a failure stops the suite, or with "soft" marks the
# command as wrong output (not timed) and goes on.
check() {
    local prog=$1 name=$2 cmd=$3 want=$4 soft=${5:-} t0 t1 secs rc=0 got
    t0=$(now)
    got=$(timeout -k 5 "$cap" bash -c "$cmd" 2>"$work/err") || rc=$?
    t1=$(now)
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        say "  $prog/$name: more than ${cap} s, not timed"
        capped[$prog/$name]=1
        return 0
    elif [ -n "$soft" ] && { [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; }; then
        say "  $prog/$name: WRONG OUTPUT (status $rc, ${secs} s): printed '${got//$'\n'/ | }'," \
            "expected '${want//$'\n'/ | }'"
        wrong[$prog/$name]=1
        return 0
    elif [ "$rc" -ne 0 ]; then
        cat "$work/err" >&2
        die "$prog/$name failed with status $rc: $cmd"
    elif [ "$got" != "$want" ]; then
        say "MISMATCH in $prog/$name: printed '$got', expected '$want'"
        say "  command: $cmd"
        exit 1
    else
        say "  $prog/$name: ${got//$'\n'/ | } (${secs} s)"
    fi
    if [ -z "${slowest[$prog]:-}" ] || awk -v a="$secs" -v b="${slowest[$prog]}" 'BEGIN { exit !(a > b) }'; then
        slowest[$prog]=$secs
    fi
}

say "Quenloft: $q"
say "check pass (each program once, output compared):"
if wanted main; then
    for p in "${main_programs[@]}"; do
        for l in "${langs[@]}"; do
            check "$p" "$l" "$(command_for "$l" "$p")" "${expect[$p]}"
        done
    done
fi
if wanted toplevel; then
    for p in toplevel_big toplevel_small toplevel_big_build toplevel_small_build; do
        check toplevel "$p" "$(qcmd "$p")" "${expect[$p]}"
    done
fi
if wanted scale; then
    for p in "${scale_programs[@]}"; do
        check scale "$p" "$(qcmd "$p")" "${expect[$p]}"
    done
fi
if wanted empty; then
    for l in quenloft lua tcl; do
        check empty "$l" "$(command_for "$l" empty)" ""
    done
fi
if wanted inspect; then
    for p in inspect_plain inspect_plain_tbt inspect_observed inspect_watched; do
        check inspect "$p" "$(icmd "$p")" "${expect[$p]}"
    done
fi
if wanted trace; then
    # With the trace on, the script's own line is one line of the trace output.
    check trace trace_off "$(qcmd fib)" 75025
    check trace trace_on "env -u QUENLOFT_TRACE '$q' -s '$bench/quenloft/fib.txt' | grep -c -x -F 75025" 1
fi
if wanted real; then
    for p in "${real_programs[@]}"; do
        for l in quenloft lua tcl; do
            check "real_$p" "$l" "$(command_for "$l" "real_$p")" "${expect[real_$p]}" soft
        done
    done
fi
if wanted store; then
    for pair in "${store_pairs[@]}"; do
        check "store_${pair%%:*}" "${pair#*:}" "$(store_cmd "${pair#*:}")" "${expect[store_${pair#*:}]}" soft
    done
fi

# --- timing ------------------------------------------------------------------
declare -A med=()   # "program/name" -> median seconds
runs_used=()     # "program warmup+runs"

# bench PROGRAM NAME COMMAND [NAME COMMAND ...]: one hyperfine invocation.
bench_program() {
    [ -n "${slowest[$1]:-}" ] || return 0  # not checked: a group left out
    local prog=$1 warm=1 n=$runs s=${slowest[$1]} json="$json_dir/$1.json"
    shift
    local args=()
    while [ $# -gt 0 ]; do
        if [ -z "${capped[$prog/$1]:-}" ] && [ -z "${wrong[$prog/$1]:-}" ]; then
            args+=(-n "$1" "$2")
        fi
        shift 2
    done
    [ ${#args[@]} -gt 0 ] || return 0
    local direct=()
    if [ "$prog" = empty ]; then
        # A few milliseconds each: many runs, started without a shell (whose
        # own start-up would otherwise be part of both sides).
        warm=5; n=${EMPTY_RUNS:-100}; direct=(-N)
    elif awk -v s="$s" 'BEGIN { exit !(s >= 30) }'; then
        warm=0; n=1
    elif awk -v s="$s" 'BEGIN { exit !(s >= 10) }'; then
        warm=0; n=2
    fi
    say "timing $prog (--warmup $warm --runs $n)"
    runs_used+=("$prog $warm+$n")
    QUENLOFT_TRACE=-1 hyperfine "${direct[@]}" --warmup "$warm" --runs "$n" --export-json "$json" "${args[@]}" \
        >>"$json_dir/hyperfine.log" 2>&1 || die "hyperfine failed for $prog (see $json_dir/hyperfine.log)"
    local name value
    while read -r name value; do
        med[$prog/$name]=$value
    done < <(jq -r '.results[] | "\(.command) \(.median)"' "$json")
}

for p in "${main_programs[@]}"; do
    cmds=()
    for l in "${langs[@]}"; do
        cmds+=("$l" "$(command_for "$l" "$p")")
    done
    bench_program "$p" "${cmds[@]}"
done
bench_program toplevel \
    toplevel_big "$(qcmd toplevel_big)" \
    toplevel_small "$(qcmd toplevel_small)" \
    toplevel_big_build "$(qcmd toplevel_big_build)" \
    toplevel_small_build "$(qcmd toplevel_small_build)"
bench_program trace trace_on "$trace_on_cmd" trace_off "$trace_off_cmd"
scale_cmds=()
for p in "${scale_programs[@]}"; do scale_cmds+=("$p" "$(qcmd "$p")"); done
bench_program scale "${scale_cmds[@]}"
# Without a shell (-N) the trace setting comes from hyperfine's environment.
bench_program empty quenloft "'$q' -s '$bench/quenloft/empty.txt'" lua "$(command_for lua empty)" \
    tcl "$(command_for tcl empty)"
bench_program inspect \
    inspect_plain "$(icmd inspect_plain)" \
    inspect_plain_tbt "$(icmd inspect_plain_tbt)" \
    inspect_observed "$(icmd inspect_observed)" \
    inspect_watched "$(icmd inspect_watched)"
for p in "${real_programs[@]}"; do
    bench_program "real_$p" quenloft "$(command_for quenloft "real_$p")" lua "$(command_for lua "real_$p")" \
        tcl "$(command_for tcl "real_$p")"
done
declare -A store_args=()  # group -> its names and commands, for bench_program
store_groups=()
for pair in "${store_pairs[@]}"; do
    g=${pair%%:*} n=${pair#*:}
    [ -n "${store_args[$g]:-}" ] || store_groups+=("$g")
    store_args[$g]+="$n"$'\t'"$(store_cmd "$n")"$'\t'
done
for g in "${store_groups[@]}"; do
    IFS=$'\t' read -r -a cmds <<<"${store_args[$g]}"
    bench_program "store_$g" "${cmds[@]}"
done

# Peak memory (store group): the real sieve's 500 000 flags, one run of each
# language under /usr/bin/time -v; kilobytes, or "wrong" / "capped".
declare -A rss=()
peak_rss() {  # peak_rss LANG: sets rss[LANG]
    local l=$1 rc=0 got kb
    got=$(timeout -k 5 "$cap" /usr/bin/time -v -o "$work/time.txt" bash -c "$(command_for "$l" real_sieve)" \
        2>"$work/err") || rc=$?
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        rss[$l]=capped
    elif [ "$rc" -ne 0 ] || [ "$got" != "${expect[real_sieve]}" ]; then
        rss[$l]=wrong
    else
        kb=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
        rss[$l]=${kb:-wrong}
    fi
    say "  memory/$l: peak RSS ${rss[$l]} kB"
}
if wanted store; then
    say "peak memory of the sieve (500 000 entries):"
    for l in quenloft lua tcl; do peak_rss "$l"; done
fi

# --- report ------------------------------------------------------------------
# time KEY: the median as text ("> CAP s" for a capped command, "–" if absent).
time_of() {
    if [ -n "${wrong[$1]:-}" ]; then
        printf 'wrong output'
    elif [ -n "${capped[$1]:-}" ]; then
        printf '> %s s' "$cap"
    elif [ -n "${med[$1]:-}" ]; then
        awk -v t="${med[$1]}" 'BEGIN { printf (t < 10 ? "%.3f s" : "%.1f s"), t }'
    else
        printf '–'
    fi
}
# ratio A B: A/B as text; a capped A gives "> x", a capped B "< x".
ratio_of() {
    local a=${med[$1]:-} b=${med[$2]:-} pre=""
    if [ -n "${wrong[$1]:-}" ] || [ -n "${wrong[$2]:-}" ]; then printf 'wrong output'; return; fi
    if [ -n "${capped[$1]:-}" ] && [ -n "${capped[$2]:-}" ]; then printf 'both over the cap'; return; fi
    [ -n "${capped[$1]:-}" ] && { a=$cap; pre="> "; }
    [ -n "${capped[$2]:-}" ] && { b=$cap; pre="< "; }
    if [ -z "$a" ] || [ -z "$b" ]; then printf '–'; return; fi
    awk -v a="$a" -v b="$b" -v pre="$pre" 'BEGIN { r = a / b; printf (r < 10 ? "%s%.2fx" : "%s%.1fx"), pre, r }'
}
# value of a ratio for the target checks (capped numerator: a lower bound).
ratio_num() {
    local a=${med[$1]:-$cap} b=${med[$2]:-$cap}
    [ -n "${capped[$1]:-}" ] && a=$cap
    [ -n "${capped[$2]:-}" ] && b=$cap
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.6f", a / b }'
}
holds() {  # holds VALUE LIMIT [key...]: "holds" or "FAILS" (a capped first key fails; a wrong or missing key fails)
    local v=$1 l=$2 k
    shift 2
    if [ -n "${1:-}" ] && [ -n "${capped[$1]:-}" ]; then echo FAILS; return; fi
    for k in "$@"; do
        if [ -n "${wrong[$k]:-}" ]; then echo "FAILS (wrong output)"; return; fi
        if [ -z "${med[$k]:-}" ] && [ -z "${capped[$k]:-}" ]; then echo "FAILS (not measured)"; return; fi
    done
    awk -v v="$v" -v l="$l" 'BEGIN { print (v <= l ? "holds" : "FAILS") }'
}
# ratio of the reads alone: (a - a_build) / (b - b_build), "n/a" when not measured.
net_ratio() {  # net_ratio A A_BUILD B B_BUILD
    awk -v a="${med[$1]:-0}" -v ab="${med[$2]:-0}" -v b="${med[$3]:-0}" -v bb="${med[$4]:-0}" \
        'BEGIN { if (a > 0 && b - bb > 0) printf "%.2f", (a - ab) / (b - bb); else print "n/a" }'
}

label() {
    case $1 in
        loop) echo "loop (1 000 000 passes)" ;;
        fib) echo "fib(25), recursive" ;;
        tables) echo "tables (20 000 writes + foreach)" ;;
        tables_2k) echo "tables_2k (2 000 writes + foreach)" ;;
        concat) echo "concat (10 000 appends)" ;;
        real_sieve) echo "real: sieve of Eratosthenes to 500 000" ;;
        real_queens) echo "real: n-queens (10)" ;;
        real_fannkuch) echo "real: fannkuch-redux (8)" ;;
        real_collatz) echo "real: longest Collatz chain below 100 000" ;;
        real_quicksort) echo "real: quicksort of 30 000 numbers" ;;
        real_words) echo "real: splitting and counting 100 000 words" ;;
        real_matrix) echo "real: 100 × 100 integer matrix product" ;;
        real_bintrees) echo "real: binary trees (depth 12)" ;;
        records_4k) echo "store: records, 4 000 built by a constructor" ;;
        records_32k) echo "store: records, 32 000 built by a constructor" ;;
        records_local_4k) echo "store: records, 4 000 made in a local, then stored" ;;
        records_local_32k) echo "store: records, 32 000 made in a local, then stored" ;;
        recursion_2k) echo "store: recursion 2 000 deep, a table per level" ;;
        recursion_20k) echo "store: recursion 20 000 deep, a table per level" ;;
        recursion_arg_2k) echo "store: recursion 2 000 deep, the table passed down" ;;
        recursion_arg_20k) echo "store: recursion 20 000 deep, the table passed down" ;;
        tree_11) echo "store: tree of depth 11, built and walked" ;;
        tree_14) echo "store: tree of depth 14, built and walked" ;;
        keyed_500) echo "store: 1 000 000 reads in a 500-entry table" ;;
        keyed_500k) echo "store: 1 000 000 reads in a 500 000-entry table" ;;
        keyed_500_build) echo "store: the 500-entry table alone" ;;
        keyed_500k_build) echo "store: the 500 000-entry table alone" ;;
        calls_args) echo "store: walk of a depth-12 tree, subtrees as arguments" ;;
        calls_table) echo "store: the same walk, nodes read from a table" ;;
    esac
}

cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Tools: hyperfine $hf_version, lua5.4 $lua_version, tclsh $tcl_version, awk = $awk_path;" \
    "Quenloft binary built $q_stamp"
if [ "$(date -u -r "$q" '+%Y-%m-%d %H:%M:%S UTC')" != "$q_stamp" ]; then
    echo "WARNING: the Quenloft binary changed during the run; its numbers mix two builds."
fi
echo "Runs (warm-up+timed, wall-clock medians): ${runs_used[*]/%/,}" | sed 's/,$//'
[ ${#capped[@]} -eq 0 ] || echo "Not timed (over the ${cap} s cap in the check pass): ${!capped[*]}"
[ ${#wrong[@]} -eq 0 ] || echo "Not timed (wrong output or a failure in the check pass): ${!wrong[*]}"
echo
echo "| program | Quenloft | lua5.4 | tclsh | awk | Quenloft/lua | Quenloft/tcl | Quenloft/awk |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
wanted main && for p in "${main_programs[@]}"; do
    echo "| $(label "$p") | $(time_of "$p/quenloft") | $(time_of "$p/lua") | $(time_of "$p/tcl") | $(time_of "$p/awk") |" \
        "$(ratio_of "$p/quenloft" "$p/lua") | $(ratio_of "$p/quenloft" "$p/tcl") | $(ratio_of "$p/quenloft" "$p/awk") |"
done
wanted toplevel && echo "| toplevel_small (loop beside 10 entries) | $(time_of toplevel/toplevel_small) | – | – | – | – | – | – |"
wanted toplevel && echo "| toplevel_big (loop beside 10 000 entries) | $(time_of toplevel/toplevel_big) | – | – | – | – | – | – |"
wanted toplevel && echo "| toplevel_small_build (table only) | $(time_of toplevel/toplevel_small_build) | – | – | – | – | – | – |"
wanted toplevel && echo "| toplevel_big_build (table only) | $(time_of toplevel/toplevel_big_build) | – | – | – | – | – | – |"
wanted trace && echo "| fib(25), trace off | $(time_of trace/trace_off) | – | – | – | – | – | – |"
wanted trace && echo "| fib(25), default trace to /dev/null | $(time_of trace/trace_on) | – | – | – | – | – | – |"
wanted scale && echo "| tables, 200 000 writes at the top level | $(time_of scale/tables_200k) | – | – | – | – | – | – |"
wanted scale && echo "| tables, 200 000 writes inside a function | $(time_of scale/tables_200k_func) | – | – | – | – | – | – |"
wanted scale && echo "| recursion 1 000 deep, 16 times | $(time_of scale/recursion_1000) | – | – | – | – | – | – |"
wanted scale && echo "| recursion 16 000 deep, once | $(time_of scale/recursion_16000) | – | – | – | – | – | – |"
wanted empty && echo "| empty script (start-up) | $(time_of empty/quenloft) | $(time_of empty/lua) | $(time_of empty/tcl) | – |" \
    "$(ratio_of empty/quenloft empty/lua) | $(ratio_of empty/quenloft empty/tcl) | – |"
wanted inspect && echo "| inspect loop (100 000 passes), plain | $(time_of inspect/inspect_plain) | – | – | – | – | – | – |"
wanted inspect && echo "| inspect loop, plain read token by token (QUENLOFT_SHORTCUT=0) | $(time_of inspect/inspect_plain_tbt) | – | – | – | – | – | – |"
wanted inspect && echo "| inspect loop, inspected | $(time_of inspect/inspect_observed) | – | – | – | – | – | – |"
wanted inspect && echo "| inspect loop, inspected with 3 watches | $(time_of inspect/inspect_watched) | – | – | – | – | – | – |"
wanted real && for p in "${real_programs[@]}"; do
    k=real_$p
    echo "| $(label "$k") | $(time_of "$k/quenloft") | $(time_of "$k/lua") | $(time_of "$k/tcl") | – |" \
        "$(ratio_of "$k/quenloft" "$k/lua") | $(ratio_of "$k/quenloft" "$k/tcl") | – |"
done
wanted store && for pair in "${store_pairs[@]}"; do
    echo "| $(label "${pair#*:}") | $(time_of "store_${pair%%:*}/${pair#*:}") | – | – | – | – | – | – |"
done
mb() {  # mb LANG: the peak RSS as text
    case ${rss[$1]:-} in
        ''|wrong) printf 'wrong output' ;;
        capped) printf '> %s s' "$cap" ;;
        *) awk -v k="${rss[$1]}" 'BEGIN { printf "%.1f MB", k / 1024 }' ;;
    esac
}
rss_ratio() {
    case "${rss[quenloft]:-x}${rss[$1]:-x}" in
        *[!0-9]*) printf '–' ;;
        *) awk -v a="${rss[quenloft]}" -v b="${rss[$1]}" 'BEGIN { printf "%.1fx", a / b }' ;;
    esac
}
wanted store && echo "| store: peak RSS, sieve of 500 000 (memory, not time) | $(mb quenloft) | $(mb lua) | $(mb tcl) | – |" \
    "$(rss_ratio lua) | $(rss_ratio tcl) | – |"
echo

# Targets.
r_top=$(ratio_num toplevel/toplevel_big toplevel/toplevel_small)
r_top_loop=$(awk -v b="${med[toplevel/toplevel_big]:-0}" -v bb="${med[toplevel/toplevel_big_build]:-0}" \
    -v s="${med[toplevel/toplevel_small]:-0}" -v sb="${med[toplevel/toplevel_small_build]:-0}" \
    'BEGIN { if (s - sb > 0) printf "%.2f", (b - bb) / (s - sb); else print "n/a" }')
r_tables=$(ratio_num tables/quenloft tables_2k/quenloft)
r_inspect=$(ratio_num inspect/inspect_observed inspect/inspect_plain)
r_watch=$(ratio_num inspect/inspect_watched inspect/inspect_plain)
r_inspect_tbt=$(ratio_num inspect/inspect_observed inspect/inspect_plain_tbt)
r_watch_tbt=$(ratio_num inspect/inspect_watched inspect/inspect_plain_tbt)

echo "Targets (Quenloft, same run):"
wanted main && for p in "${main_programs[@]}"; do
    echo "- $p: Quenloft/tcl = $(ratio_of "$p/quenloft" "$p/tcl") (≤ 1.5 → $(holds "$(ratio_num "$p/quenloft" "$p/tcl")" 1.5 "$p/quenloft")), Quenloft/lua = $(ratio_of "$p/quenloft" "$p/lua") (≤ 10 → $(holds "$(ratio_num "$p/quenloft" "$p/lua")" 10 "$p/quenloft"))"
done
r_scale_top=$(ratio_num scale/tables_200k scale/tables_200k_func)
r_scale_size=$(ratio_num scale/tables_200k tables/quenloft)
r_scale_rec=$(ratio_num scale/recursion_16000 scale/recursion_1000)
r_empty=$(ratio_num empty/quenloft empty/tcl)
r_trace_tcl=$(ratio_num trace/trace_on fib/tcl)
wanted scale && echo "- tables 200 000 at the top level / inside a function ≤ 1.3: $(ratio_of scale/tables_200k scale/tables_200k_func) → $(holds "$r_scale_top" 1.3 scale/tables_200k)"
wanted scale && echo "- tables 200 000 / 20 000 at the top level ≤ 12: $(ratio_of scale/tables_200k tables/quenloft) → $(holds "$r_scale_size" 12 scale/tables_200k)"
wanted scale && echo "- recursion 16 000 deep / 1 000 deep, per call (same number of calls) ≤ 1.5: $(ratio_of scale/recursion_16000 scale/recursion_1000) → $(holds "$r_scale_rec" 1.5 scale/recursion_16000)"
wanted empty && echo "- empty script against tclsh's start-up ≤ 1: $(ratio_of empty/quenloft empty/tcl) → $(holds "$r_empty" 1 empty/quenloft)"
wanted trace && echo "- fib(25) with the default trace against tclsh's fib ≤ 50 (no slower than before): $(ratio_of trace/trace_on fib/tcl) → $(holds "$r_trace_tcl" 50 trace/trace_on)"
wanted toplevel && echo "- toplevel big/small ≤ 1.2: $(ratio_of toplevel/toplevel_big toplevel/toplevel_small) → $(holds "$r_top" 1.2 toplevel/toplevel_big) (loop alone, table-only runs subtracted: ${r_top_loop}x)"
wanted main && echo "- tables 20k/2k ≤ 25: $(ratio_of tables/quenloft tables_2k/quenloft) → $(holds "$r_tables" 25 tables/quenloft)" \
    "(lua $(ratio_of tables/lua tables_2k/lua), tcl $(ratio_of tables/tcl tables_2k/tcl), awk $(ratio_of tables/awk tables_2k/awk))"
wanted trace && echo "- trace on/off (for information; a faster path without trace raises it): $(ratio_of trace/trace_on trace/trace_off)"
wanted inspect && echo "- inspected/plain loop ≤ 1.5: $(ratio_of inspect/inspect_observed inspect/inspect_plain) → $(holds "$r_inspect" 1.5 inspect/inspect_observed);" \
    "against the plain loop read token by token (the cost of observation alone): $(ratio_of inspect/inspect_observed inspect/inspect_plain_tbt) → $(holds "$r_inspect_tbt" 1.5 inspect/inspect_observed)"
wanted inspect && echo "- inspected with 3 watches/plain loop ≤ 2: $(ratio_of inspect/inspect_watched inspect/inspect_plain) → $(holds "$r_watch" 2 inspect/inspect_watched);" \
    "against the plain loop read token by token: $(ratio_of inspect/inspect_watched inspect/inspect_plain_tbt) → $(holds "$r_watch_tbt" 2 inspect/inspect_watched)"
wanted real && for p in "${real_programs[@]}"; do
    k=real_$p
    echo "- $k: Quenloft/tcl = $(ratio_of "$k/quenloft" "$k/tcl") (≤ 1.5 → $(holds "$(ratio_num "$k/quenloft" "$k/tcl")" 1.5 "$k/quenloft" "$k/tcl")), Quenloft/lua = $(ratio_of "$k/quenloft" "$k/lua") (≤ 10 → $(holds "$(ratio_num "$k/quenloft" "$k/lua")" 10 "$k/quenloft" "$k/lua"))"
done
# store_target TEXT LIMIT GROUP A B: the ratio A/B of one store pair against its limit.
store_target() {
    local a=store_$3/$4 b=store_$3/$5
    echo "- store: $1 ≤ $2: $(ratio_of "$a" "$b") → $(holds "$(ratio_num "$a" "$b")" "$2" "$a" "$b")"
}
if wanted store; then
    store_target "records 32 000 / 4 000 (constructor)" 10 records records_32k records_4k
    store_target "records 32 000 / 4 000 (local, then stored)" 10 records_local records_local_32k records_local_4k
    store_target "recursion 20 000 / 2 000 levels (a table per level)" 12 recursion recursion_20k recursion_2k
    store_target "recursion 20 000 / 2 000 levels (the table passed down)" 12 recursion_arg recursion_arg_20k recursion_arg_2k
    store_target "tree depth 14 / depth 11" 10 tree tree_14 tree_11
    k=store_keyed
    r_keyed=$(net_ratio $k/keyed_500k $k/keyed_500k_build $k/keyed_500 $k/keyed_500_build)
    r_keyed_num=$r_keyed
    [ "$r_keyed" != n/a ] || r_keyed_num=$(ratio_num $k/keyed_500k $k/keyed_500)
    echo "- store: keyed reads, 500 000-entry / 500-entry table ≤ 1.3, the table-only runs subtracted: ${r_keyed}x" \
        "→ $(holds "$r_keyed_num" 1.3 $k/keyed_500k $k/keyed_500 $k/keyed_500k_build $k/keyed_500_build)" \
        "(as timed, with the tables' building: $(ratio_of $k/keyed_500k $k/keyed_500))"
    store_target "calls, subtrees as arguments / nodes read from a table" 2 calls calls_args calls_table
    case ${rss[quenloft]:-wrong} in
        wrong) v="wrong output → FAILS" ;;
        capped) v="> ${cap} s → FAILS" ;;
        *) v="$(mb quenloft) → $(awk -v k="${rss[quenloft]}" 'BEGIN { print (k <= 40 * 1024 ? "holds" : "FAILS") }')" ;;
    esac
    echo "- store: peak RSS of the sieve of 500 000 (the whole process) ≤ 40 MB: $v (lua5.4 $(mb lua), tclsh $(mb tcl))"
fi
say "hyperfine JSON exports and log: $json_dir"
