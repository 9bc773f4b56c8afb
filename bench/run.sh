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
#                   main toplevel scale empty inspect trace; e.g.
#                   BENCH_ONLY=inspect bench/run.sh for the observation rows alone
#
# Before timing, every program is run once and its output compared with the
# expected result (and so with the other languages); a mismatch stops the run
# with exit status 1. A program whose slowest command took 10 s or more in that
# check is timed with fewer runs (the check run then stands for the warm-up):
# 2 runs from 10 s, 1 run from 30 s, so that the suite stays near 5 minutes on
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

# wanted GROUP: true when GROUP is to be run (BENCH_ONLY empty or naming it).
wanted() { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" $1 "* ]]; }

trace_on_cmd="env -u QUENLOFT_TRACE '$q' -s '$bench/quenloft/fib.txt' > /dev/null"
trace_off_cmd="$(qcmd fib) > /dev/null"

# --- check pass --------------------------------------------------------------
declare -A slowest=()    # program -> seconds of its slowest command in the check
declare -A capped=()      # "program/name" -> 1 when that command hit the cap

now() { date +%s%N; }

# check PROGRAM NAME COMMAND EXPECTED: runs COMMAND once, compares its output.
check() {
    local prog=$1 name=$2 cmd=$3 want=$4 t0 t1 secs rc=0 got
    t0=$(now)
    got=$(timeout -k 5 "$cap" bash -c "$cmd" 2>"$work/err") || rc=$?
    t1=$(now)
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        say "  $prog/$name: more than ${cap} s, not timed"
        capped[$prog/$name]=1
        return 0
    elif [ "$rc" -ne 0 ]; then
        cat "$work/err" >&2
        die "$prog/$name failed with status $rc: $cmd"
    elif [ "$got" != "$want" ]; then
        say "MISMATCH in $prog/$name: printed '$got', expected '$want'"
        say "  command: $cmd"
        exit 1
    else
        say "  $prog/$name: $got (${secs} s)"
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
        if [ -z "${capped[$prog/$1]:-}" ]; then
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

# --- report ------------------------------------------------------------------
# time KEY: the median as text ("> CAP s" for a capped command, "–" if absent).
time_of() {
    if [ -n "${capped[$1]:-}" ]; then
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
holds() {  # holds VALUE LIMIT [capped-key]: "holds" or "FAILS"
    if [ -n "${3:-}" ] && [ -n "${capped[$3]:-}" ]; then echo FAILS; return; fi
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "holds" : "FAILS") }'
}

label() {
    case $1 in
        loop) echo "loop (1 000 000 passes)" ;;
        fib) echo "fib(25), recursive" ;;
        tables) echo "tables (20 000 writes + foreach)" ;;
        tables_2k) echo "tables_2k (2 000 writes + foreach)" ;;
        concat) echo "concat (10 000 appends)" ;;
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
wanted inspect && echo "- inspected/plain loop ≤ 5: $(ratio_of inspect/inspect_observed inspect/inspect_plain) → $(holds "$r_inspect" 5 inspect/inspect_observed);" \
    "against the plain loop read token by token (the cost of observation alone): $(ratio_of inspect/inspect_observed inspect/inspect_plain_tbt) → $(holds "$r_inspect_tbt" 5 inspect/inspect_observed)"
wanted inspect && echo "- inspected with 3 watches/plain loop ≤ 8: $(ratio_of inspect/inspect_watched inspect/inspect_plain) → $(holds "$r_watch" 8 inspect/inspect_watched);" \
    "against the plain loop read token by token: $(ratio_of inspect/inspect_watched inspect/inspect_plain_tbt) → $(holds "$r_watch_tbt" 8 inspect/inspect_watched)"
say "hyperfine JSON exports and log: $json_dir"
