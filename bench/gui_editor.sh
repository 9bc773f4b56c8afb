#!/usr/bin/env bash
# The Script pane with a large script (a real Form0 under Xvfb): milliseconds
# to open it, to show its last page, to style all of it, and to take an edit
# at its top that turns everything after it into a comment. Medians of RUNS
# runs for SIZE bytes (default 1 MiB).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
g=$(realpath "${GUI_TESTS:-$root/build/gui_tests}")
runs=${RUNS:-5}
size=${SIZE:-1048576}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
lines=()
for _ in $(seq 1 "$runs"); do
    lines+=("$(QUENLOFT_EDITOR_BENCH=$size xvfb-run -a -s "-screen 0 1280x1024x24" "$g" \
        --gtest_filter='*ScriptEditorTest.OpenBenchmark*' | grep -o 'editor_bytes=.*')")
done
field() { printf '%s\n' "${lines[@]}" | sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | median; }
echo
echo "| script | lines | open (ms) | last page (ms) | style all (ms) | edit at the top (ms) |"
echo "|---|---|---|---|---|---|"
echo "| $(field editor_bytes) bytes | $(field lines) | $(field open_ms) | $(field last_page_ms) | $(field style_all_ms) | $(field edit_ms) |"
