#!/usr/bin/env bash
# The IDE under Xvfb as a user meets it, typed into with xdotool and closed
# the way a window manager's close button closes it (x_close): functions of
# an earlier prompt line, keys typed right after start, closing while a
# script prints fast or while Execute runs, Escape during fast printing, a
# folder named config.ini, and keys_demo.txt in the console. Screenshots go
# to SHOTS (default: ./ide_shots).
set -u
BIN=$(realpath "$1")
CLOSE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
SHOTS=$(realpath -m "${SHOTS:-ide_shots}")
if [ -z "${DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_READY=1 SHOTS="$SHOTS" bash "$HERE/ide_end_to_end.sh" "$BIN" "$CLOSE"
fi
mkdir -p "$SHOTS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export QUENLOFT_TRACE=-1
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$3] got [$2]"; fail=1; else echo "ok: $1"; fi; }
# Sanitizer builds run several times slower: waits and limits scale.
slow=1
if ldd "$BIN" | grep -q -e libtsan -e libasan; then slow=4; fi
pause() { sleep "$(echo "$1 * $slow" | bc)"; }
now_ms() { date +%s%3N; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

pid=""
win=""
# Starts the IDE in the current folder and waits for its frame.
start_ide() {
  "$BIN" > ide.out 2> ide.err &
  pid=$!
  win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Quenloft$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    pause 0.1
  done
  [ -n "$win" ] || {
    echo "FAIL: no IDE window"
    # What the process said, and how it ended, for a start that failed.
    cat ide.err ide.out
    if kill -0 "$pid" 2>/dev/null; then kill "$pid"; else wait "$pid"; echo "the IDE ended with status $?"; fi
    exit 1
  }
  # What a window manager does with a new window: give it the keyboard.
  xdotool windowfocus --sync "$win"
}
line() { xdotool type --delay 5 "$1"; xdotool key Return; }
# Closes the frame; the process must end within limit ms (its status in rc).
close_within() {
  local what=$1 limit=$2 t0 t1
  t0=$(now_ms)
  "$CLOSE" "$win"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  t1=$(now_ms)
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: $what: the process still runs 6 s after the close"; kill -9 "$pid"; fail=1
  elif [ $((t1 - t0)) -gt $((limit * slow)) ]; then
    echo "FAIL: $what: the process ended $((t1 - t0)) ms after the close"; fail=1
  else
    echo "ok: $what: ended $((t1 - t0)) ms after the close"
  fi
  wait "$pid"; rc=$?
}

# 1 and 2: the first keys typed go to the prompt; functions defined by one
# line (directly, or by a script it ran) are called by later lines, with
# memory flat.
printf 'global function save(name, text)\n  local f = File(name)\n  f = text\nend\n' > lib.txt
start_ide
line 'global function mk(name) FolderCreate(name) end'
line 'Run("lib.txt")'
pause 0.5
before=$(rss_kb "$pid")
line 'mk("made_by_mk")'
line 'save("saved.txt", "by save")'
pause 2
after=$(rss_kb "$pid")
[ -d made_by_mk ] && echo "ok: a one-line function of an earlier line ran" || { echo "FAIL: mk() made no folder"; fail=1; }
check "a function of a script an earlier line ran wrote its file" "$(cat saved.txt 2>/dev/null)" "by save"
[ $((after - before)) -lt 30000 ] && echo "ok: memory flat ($before kB -> $after kB)" ||
  { echo "FAIL: memory grew from $before kB to $after kB"; fail=1; }
import -window root "$SHOTS/functions.png"
close_within "close after the function lines" 1000
check "IDE exit status" "$rc" 0
check "IDE standard output" "$(cat ide.out)" ""

# 3: closing while a script prints as fast as it can; memory stays bounded meanwhile.
printf 'while (true) do\n  Print("a line of printed text")\nend\n' > loop.txt
start_ide
line 'Run("loop.txt")'
pause 1.5
first=$(rss_kb "$pid")
pause 1.5
second=$(rss_kb "$pid")
[ $((second - first)) -lt 50000 ] && echo "ok: memory bounded while printing ($first kB -> $second kB)" ||
  { echo "FAIL: memory grew from $first kB to $second kB while printing"; fail=1; }
import -window root "$SHOTS/printing.png"
close_within "close during fast printing" 1000
check "exit status after closing during printing" "$rc" 0

# Escape during fast printing: the IDE becomes idle and takes the next line.
start_ide
line 'Run("loop.txt")'
pause 2
xdotool key Escape
idle=""
for i in $(seq 1 15); do
  a=$(cpu_ticks "$pid"); sleep 1; b=$(cpu_ticks "$pid")
  if [ $((b - a)) -lt 20 ]; then idle=$i; break; fi
done
[ -n "$idle" ] && echo "ok: idle ${idle} s after Escape" || { echo "FAIL: still busy 15 s after Escape"; fail=1; }
line 'FolderCreate("after_escape")'
pause 0.7
[ -d after_escape ] && echo "ok: a line after Escape runs" || { echo "FAIL: the line after Escape did not run"; fail=1; }
import -window root "$SHOTS/after_escape.png"
close_within "close after Escape" 1000

# 4: closing while Execute runs a command.
start_ide
line 'Execute("sleep", "30")'
pause 1.5
command=$(pgrep -P "$pid" -x sleep)
[ -n "$command" ] && echo "ok: the command runs" || { echo "FAIL: Execute started no command"; fail=1; }
close_within "close during Execute" 1000
[ -n "$command" ] && kill "$command" 2>/dev/null
check "exit status after closing during Execute" "$rc" 0

# A statement that does not end soon (a long Sleep) does not keep the process alive.
start_ide
line 'Sleep(60)'
pause 0.7
close_within "close during Sleep(60)" 1000
check "exit status after closing during Sleep" "$rc" 0

# 5: a folder named config.ini: the defaults, the window opens and works;
# at exit one line on standard error.
mkdir -p cfg/config.ini
cd cfg
start_ide
line 'FolderCreate("works")'
pause 0.7
[ -d works ] && echo "ok: the IDE works with a folder named config.ini" || { echo "FAIL: no line ran with a folder named config.ini"; fail=1; }
close_within "close with a folder named config.ini" 1000
check "exit status with a folder named config.ini" "$rc" 0
check "one line on standard error" "$(wc -l < ide.err)" 1
grep -q 'config.ini' ide.err && echo "ok: the line names config.ini" || { echo "FAIL: standard error: $(cat ide.err)"; fail=1; }
check "nothing on standard output" "$(cat ide.out)" ""
cd ..

# keys_demo.txt in the IDE: the Keybord button pressed, keys sent; Q ends it
# (a line typed afterwards runs, which it would not while the demo runs).
cp "$HERE/../../examples/keys_demo.txt" .
start_ide
line 'Run("keys_demo.txt")'
pause 1
console=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Console$' 2>/dev/null | head -1)
if [ -n "$console" ]; then
  xdotool windowfocus --sync "$console"
  xdotool mousemove --window "$console" 30 12 click 1
  pause 0.3
  xdotool key a; sleep 0.2; xdotool key Left; sleep 0.2; xdotool key b; sleep 0.5
  import -window root "$SHOTS/keys_demo.png"
  xdotool key q
  pause 0.5
  xdotool windowfocus --sync "$win"
  xdotool mousemove --window "$win" 100 200 click 1
  # Enter while the demo still runs leaves the line in the input: Enter again.
  line 'FolderCreate("keys_demo_ended")'
  for _ in $(seq 1 20); do [ -d keys_demo_ended ] && break; sleep 0.25; xdotool key Return; done
  [ -d keys_demo_ended ] && echo "ok: keys_demo.txt ended on Q" || { echo "FAIL: keys_demo.txt did not end on Q"; fail=1; }
else
  echo "FAIL: no console window"; fail=1
fi
close_within "close after keys_demo.txt" 1000
exit $fail
