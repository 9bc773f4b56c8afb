#!/usr/bin/env bash
# Every file of examples/ is run as the README tells a new user to run it, so
# that an example can never break silently: the headless ones with -s (their
# standard output against tests/examples/NAME.out, status 0, nothing on
# standard error), the window ones with -f under Xvfb, keys sent with
# xdotool. A file of examples/ that is neither run here nor used by an
# example run here fails the test.
set -u
BIN=$(realpath "$1")
CLOSE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
EXAMPLES="$HERE/../examples"
if [ -z "${DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_READY=1 bash "$HERE/examples_test.sh" "$BIN" "$CLOSE"
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$EXAMPLES"/. "$WORK"/
cd "$WORK"
export QUENLOFT_TRACE=-1
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$3] got [$2]"; fail=1; else echo "ok: $1"; fi; }
covered=" "

# Files an example uses: run with it.
covered+="tour_helper.txt library.txt layout_form.txt inspect/calc.txt inspect/calcDebug.txt "
covered+="inspect/calcSetting1.txt inspect/calcSpecification.txt "

for name in tour program inspect_demo strings_files; do
  out=$(timeout 60 "$BIN" -s "$name.txt" 2> err.txt); rc=$?
  check "$name.txt output" "$out" "$(cat "$HERE/examples/$name.out")"
  check "$name.txt status" "$rc" 0
  check "$name.txt standard error" "$(cat err.txt)" ""
  [ "$name" = inspect_demo ] && check "inspect_demo.txt verdict" "$(tr -d '\r' < output/inspectResult.txt | grep -v '^$')" \
    $'inspect/calc.txt => OK\n42 = Add()'
  covered+="$name.txt "
done

# The window of a -f run, once it is shown.
window_of() {
  local win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --all --onlyvisible --pid "$1" --name '^Quenloft$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  echo "$win"
}

# A -f window is at least W x H pixels (the cells its example writes).
holds() {
  local geo w h
  geo=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/^ *Geometry: //p')
  w=${geo%x*}; h=${geo#*x}
  if [ -n "$geo" ] && [ "$w" -ge "$2" ] && [ "$h" -ge "$3" ]; then echo "ok: $4 window $geo"
  else echo "FAIL: $4 window is [$geo], needs at least ${2}x$3"; fail=1; fi
}

# keys_demo.txt: keys on the console's key button (which Window() focuses)
# are listed; Q ends it, and "done" is printed.
"$BIN" -f keys_demo.txt > keys.out 2> keys.err &
pid=$!
win=$(window_of $pid)
[ -n "$win" ] || { echo "FAIL: no window for keys_demo.txt"; fail=1; }
if [ -n "$win" ]; then
  sleep 0.7
  holds "$win" 408 288 keys_demo.txt
  xdotool windowfocus --sync "$win"
  xdotool key a; sleep 0.2; xdotool key Left; sleep 0.2; xdotool key q
fi
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "FAIL: keys_demo.txt did not end on Q"; kill $pid; fail=1; fi
wait $pid; rc=$?
check "keys_demo.txt output" "$(cat keys.out)" '"done"'
check "keys_demo.txt status" "$rc" 0
check "keys_demo.txt standard error" "$(cat keys.err)" ""
covered+="keys_demo.txt "

# layout_demo.txt: runs until its window is closed, without an error line.
"$BIN" -f layout_demo.txt > layout.out 2> layout.err &
pid=$!
win=$(window_of $pid)
[ -n "$win" ] || { echo "FAIL: no window for layout_demo.txt"; fail=1; }
sleep 1
if [ -n "$win" ]; then
  holds "$win" 336 240 layout_demo.txt
  xdotool windowfocus --sync "$win"
  xdotool key Tab; xdotool type --delay 10 'typed'; sleep 0.5
  kill -0 $pid 2>/dev/null && echo "ok: layout_demo.txt still running" || { echo "FAIL: layout_demo.txt ended by itself"; fail=1; }
  "$CLOSE" "$win"
fi
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "FAIL: layout_demo.txt window did not close"; kill $pid; fail=1; fi
wait $pid; rc=$?
check "layout_demo.txt output" "$(cat layout.out)" ""
check "layout_demo.txt status" "$rc" 0
check "layout_demo.txt standard error" "$(cat layout.err)" ""
covered+="layout_demo.txt "

# Every file of examples/ was run or used.
while IFS= read -r f; do
  case "$covered" in *" $f "*) ;; *) echo "FAIL: examples/$f is not run by the tests"; fail=1 ;; esac
done < <(cd "$EXAMPLES" && find . -type f | sed 's|^\./||' | sort)
exit $fail
