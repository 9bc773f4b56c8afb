#!/usr/bin/env bash
# The program as a new user meets it, under Xvfb: -f runs (exit status,
# lines on standard output), and the IDE typed into with xdotool (a line
# that prints, then Quit()), after which "config.ini" holds the settings.
set -u
BIN=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_READY=1 bash "$HERE/end_to_end.sh" "$BIN"
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$3] got [$2]"; fail=1; else echo "ok: $1"; fi; }
export QUENLOFT_TRACE=-1

printf 'Print("hello")\nWindowSize(300, 200)\nTextout("on the console")\nPrint(1 + 2)\n' > ok.txt
out=$(timeout 30 "$BIN" -f ok.txt); rc=$?
check "-f prints to standard output" "$out" $'"hello"\n3'
check "-f exit status" "$rc" 0
[ -e config.ini ] && { echo "FAIL: -f wrote config.ini"; fail=1; }

printf 'Print("before")\nPrint(1 / 0)\nPrint("never")\n' > err.txt
out=$(timeout 30 "$BIN" -f err.txt); rc=$?
check "-f error line" "$out" $'"before"\nエラー [2] ゼロで除算しました。'
check "-f exit status after an error" "$rc" 1

timeout 30 "$BIN" -f missing.txt > /dev/null 2>&1; rc=$?
check "-f missing file" "$rc" 1

# The IDE: type a line that prints, then Quit().
"$BIN" > ide.out 2> ide.err &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --name '^Quenloft$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "FAIL: no IDE window"; cat ide.err; kill "$pid"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$win"
xdotool mousemove --window "$win" 100 200 click 1
sleep 0.3
xdotool type --delay 10 'Print("typed")'
xdotool key Return
sleep 0.5
# A layout box reached by Tab from the key button takes typed text, and the
# script reads it through the box's variable (it names a folder to show it).
printf '\xe2\x94\x8f\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x93\n\xe2\x94\x83{T}(name)\xe2\x94\x83\n\xe2\x94\x97\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x81\xe2\x94\x9b\n' > form.txt
xdotool type --delay 10 'Layout("form.txt")'
xdotool key Return
sleep 0.7
console=$(xdotool search --onlyvisible --name '^Console$' 2>/dev/null | head -1)
if [ -n "$console" ]; then
  xdotool windowfocus --sync "$console"
  xdotool mousemove --window "$console" 30 20 click 1
  sleep 0.3
  xdotool key Tab
  sleep 0.3
  xdotool type --delay 10 'tabbed'
  sleep 0.3
  xdotool windowfocus --sync "$win"
  xdotool mousemove --window "$win" 100 200 click 1
  sleep 0.3
  xdotool type --delay 10 'FolderCreate("got_" .. name)'
  xdotool key Return
  sleep 0.7
  [ -d got_tabbed ] && echo "ok: Tab from the key button into a layout box" || { echo "FAIL: Tab into the layout box: $(ls -d got_* 2>/dev/null)"; fail=1; }
else
  echo "FAIL: no console window"; fail=1
fi
xdotool type --delay 10 'Quit()'
xdotool key Return
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: Quit() did not end the IDE"; kill "$pid"; fail=1; fi
wait "$pid"; rc=$?
check "IDE exit status" "$rc" 0
[ "$rc" = 0 ] || { echo "IDE standard error:"; cat ide.err; }
check "IDE keeps printed lines off standard output" "$(cat ide.out)" ""
if [ -f config.ini ]; then
  check "config.ini sections in order" "$(grep -a '^\[' config.ini | tr -d '\r' | tr '\n' ' ')" \
    "[Window] [PromptHistory] [PromptInput] [PromptOutput] [Capture] "
  check "config.ini lines end in CR LF" "$(grep -c $'\r$' config.ini)" "$(wc -l < config.ini)"
  check "config.ini key lines" "$(grep -c $'^\t' config.ini)" 41
else
  echo "FAIL: config.ini not written"; fail=1
fi
exit $fail
