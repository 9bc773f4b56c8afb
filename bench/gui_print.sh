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
ratio=$(awk -v g="$g_med" -v s="$s_med" 'BEGIN { printf "%.2f", (s > 0 ? g / s : 0) }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 3.0 ? "holds" : "MISSED") }')
echo
echo "| 20 000 printed lines | -s (ms) | IDE prompt (ms) | ratio | target <= 3x |"
echo "|---|---|---|---|---|"
echo "| print20k | $s_med | $g_med | ${ratio}x | $verdict |"
