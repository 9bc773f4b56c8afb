#!/usr/bin/env bash
# The Script pane as a new user meets it, under Xvfb with xdotool: a script
# opened with Ctrl+O through the file dialog, a breakpoint set with F9, F5
# stopping there, F6 finishing the run, Ctrl+F5 inspecting it. Screenshots of
# the highlighting, the breakpoint, the stopped run and the inspection's
# coverage go to SHOT_DIR (default: editor_shots beside the binary).
set -u
BIN=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_READY=1 bash "$HERE/editor_end_to_end.sh" "$BIN"
fi
SHOTS=${SHOT_DIR:-$(dirname "$BIN")/editor_shots}
mkdir -p "$SHOTS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }
# Waits up to 10 s for a shell test to hold.
wait_for() { for _ in $(seq 1 100); do eval "$1" && return 0; sleep 0.1; done; return 1; }
export QUENLOFT_TRACE=-1

cat > demo.txt <<'SCRIPT'
-- 合計を求める（the sum of 1 to 4）
local total = 0
local i
for i = 1, 4 do
  if i == 9 then
    total = total + 100
  else
    total = total + i
  end
end
Print("合計: " .. ToString(total) .. "\n")
FolderCreate("done_" .. ToString(total))
SCRIPT

"$BIN" > ide.out 2> ide.err &
pid=$!
win=""
wait_for 'win=$(xdotool search --onlyvisible --name "^Quenloft$" 2>/dev/null | head -1); [ -n "$win" ]'
[ -n "$win" ] || { echo "FAIL: no IDE window"; cat ide.err; kill "$pid"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$win"
# The floating console would cover the editor in the pictures: hidden first.
xdotool mousemove --window "$win" 100 200 click 1
sleep 0.3
xdotool type --delay 10 'WindowClear()'
xdotool key Return
sleep 0.5
# Into the Script pane (the centre of the frame, right of the floating console).
xdotool mousemove --window "$win" 660 150 click 1
sleep 0.3
xdotool key ctrl+o
dialog=""
wait_for 'dialog=$(xdotool search --onlyvisible --name "スクリプトを開く" 2>/dev/null | head -1); [ -n "$dialog" ]'
if [ -n "$dialog" ]; then
  ok "Ctrl+O shows the file dialog"
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+l
  sleep 0.3
  xdotool type --delay 10 "$WORK/demo.txt"
  sleep 0.2
  xdotool key Return
  wait_for '! xdotool search --onlyvisible --name "スクリプトを開く" >/dev/null 2>&1' || bad "the dialog did not close"
else
  bad "Ctrl+O showed no dialog"
fi
sleep 0.7
import -window root "$SHOTS/1-highlighting.png"

# Caret to row 11 (the Print line), F9 sets a breakpoint there.
xdotool windowfocus --sync "$win"
xdotool mousemove --window "$win" 660 150 click 1
xdotool key ctrl+Home
for _ in $(seq 1 10); do xdotool key Down; done
xdotool key F9
sleep 0.3
if [ -f demoDebug.txt ] && [ "$(sed -n 11p demoDebug.txt | tr -d '\r')" = "○" ]; then
  ok "F9 writes ○ on line 11 of demoDebug.txt"
else
  bad "debug file: $(cat -A demoDebug.txt 2>/dev/null)"
fi

import -window root "$SHOTS/2-breakpoint-set.png"

xdotool key F5
wait_for '[ -s output/inspectWatch.txt ]' || bad "F5 with a breakpoint wrote no inspection"
sleep 0.8
[ -d done_10 ] && bad "the run went past the breakpoint" || ok "F5 stops before row 11"
import -window root "$SHOTS/3-stopped-at-breakpoint.png"

xdotool key F6
wait_for '[ -d done_10 ]' && ok "F6 finishes the run" || bad "F6 did not finish the run"
rmdir done_10 2>/dev/null

# The caret is on the stopped row: F9 takes the breakpoint away, Ctrl+F5 inspects.
xdotool key F9
sleep 0.2
xdotool key ctrl+F5
wait_for '[ -d done_10 ]' && ok "Ctrl+F5 runs an integration inspection" || bad "Ctrl+F5 did not run"
sleep 0.8
grep -q "Coverage:" output/inspectWatch.txt && ok "the inspection wrote its coverage" || bad "no coverage lines"
import -window root "$SHOTS/4-inspection-coverage.png"

# Leave through the prompt, as a user would.
xdotool mousemove --window "$win" 100 200 click 1
sleep 0.3
xdotool type --delay 10 'Quit()'
xdotool key Return
wait_for '! kill -0 '"$pid"' 2>/dev/null' || { bad "Quit() did not end the IDE"; kill "$pid"; }
wait "$pid"; rc=$?
[ "$rc" = 0 ] && ok "IDE exit status 0" || { bad "IDE exit status $rc"; cat ide.err; }
grep -q "^file=$WORK/demo.txt$" editor.ini && ok "editor.ini names the open file" || bad "editor.ini: $(cat editor.ini 2>/dev/null)"
if [ -f config.ini ]; then
  [ "$(grep -a '^\[' config.ini | tr -d '\r' | tr '\n' ' ')" = "[Window] [PromptHistory] [PromptInput] [PromptOutput] [Capture] " ] \
    && ok "config.ini keeps its designed sections" || bad "config.ini sections: $(grep -a '^\[' config.ini)"
else
  bad "config.ini not written"
fi
exit $fail
