#!/usr/bin/env bash
# The window's printing speed: the same 20 000-line script run from the IDE
# prompt (a real Form0 under Xvfb, timed from Enter until the output pane
# holds every line) and with -s (whole process, output to /dev/null).
# Prints the medians of RUNS runs and their ratio; the target is 3x or less.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
q=$(realpath "${QUENLOFT:-$root/build/quenloft}")
g=$(realpath "${GUI_TESTS:-$(dirname "$q")/gui_tests}")
runs=${RUNS:-5}
script=$root/bench/quenloft/print20k.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# A one-line script gives the start-up cost of a -s process, which the IDE
# measurement (from Enter) does not include.
printf 'Print(1)\n' > one.txt
base_times=()
for _ in $(seq 1 "$runs"); do
    t0=$(date +%s%N)
    QUENLOFT_TRACE=-1 "$q" -s one.txt > /dev/null
    t1=$(date +%s%N)
    base_times+=($(( (t1 - t0) / 1000000 )))
done
s_times=()
for _ in $(seq 1 "$runs"); do
    t0=$(date +%s%N)
    QUENLOFT_TRACE=-1 "$q" -s "$script" > /dev/null
    t1=$(date +%s%N)
    s_times+=($(( (t1 - t0) / 1000000 )))
done
gui_times=()
for _ in $(seq 1 "$runs"); do
    line=$(QUENLOFT_GUI_BENCH=$script xvfb-run -a -s "-screen 0 1280x1024x24" "$g" \
        --gtest_filter='*PrintBenchmark*' | grep -o 'gui_print_ms=[0-9]* lines=[0-9]*')
    case $line in *lines=20000) ;; *) echo "gui_print.sh: the output pane did not get 20000 lines ($line)" >&2; exit 1 ;; esac
    ms=${line#gui_print_ms=}
    gui_times+=("${ms%% *}")
done
s_med=$(printf '%s\n' "${s_times[@]}" | median)
g_med=$(printf '%s\n' "${gui_times[@]}" | median)
b_med=$(printf '%s\n' "${base_times[@]}" | median)
ratio=$(awk -v g="$g_med" -v s="$s_med" 'BEGIN { printf "%.2f", (s > 0 ? g / s : 0) }')
run_ratio=$(awk -v g="$g_med" -v s="$s_med" -v b="$b_med" 'BEGIN { r = s - b; printf "%.2f", (r > 0 ? g / r : 0) }')
verdict=$(awk -v r="$ratio" -v q="$run_ratio" 'BEGIN { print (r <= 3.0 && q <= 3.0 ? "holds" : "MISSED") }')
echo
echo "| 20 000 printed lines | -s (ms) | -s start-up (ms) | IDE prompt (ms) | ratio | ratio to the -s run without start-up | target <= 3x |"
echo "|---|---|---|---|---|---|---|"
echo "| print20k | $s_med | $b_med | $g_med | ${ratio}x | ${run_ratio}x | $verdict |"
