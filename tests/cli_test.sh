#!/usr/bin/env bash
# The command line as a new user meets it: help, syntax errors, missing files,
# load-time faults, and the default trace/echo against QUENLOFT_TRACE=-1.
# Runs without any display.
set -u
BIN="$(realpath "$1")"
SRC="$(cd "$(dirname "$0")/.." && pwd)"
# The version, as CMakeLists.txt's project() gives it (ctest passes it).
VERSION="${QUENLOFT_VERSION:-$(sed -n 's/^project(Quenloft VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
unset DISPLAY WAYLAND_DISPLAY
fail=0

check() {  # name, expected status, expected stdout, expected stderr pattern (grep -F, may be empty), command...
  local name="$1" want_rc="$2" want_out="$3" want_err="$4"
  shift 4
  local out err rc
  out="$("$@" 2>"$WORK/err")"
  rc=$?
  err="$(cat "$WORK/err")"
  if [ "$rc" != "$want_rc" ]; then echo "FAIL $name: status $rc, expected $want_rc"; fail=1; fi
  if [ "$want_out" != "*" ] && [ "$out" != "$want_out" ]; then
    echo "FAIL $name: stdout"; echo "  got:      $out"; echo "  expected: $want_out"; fail=1
  fi
  if [ -n "$want_err" ] && ! grep -qF -- "$want_err" <<<"$err"; then
    echo "FAIL $name: stderr lacks '$want_err'"; echo "$err" | head -5; fail=1
  fi
}

printf 'Print("ok")\nPrint("a)\n' > quote.txt
printf 'x = 1\nPrint(x))\n' > closer.txt
printf 'Print("a")\nPrint((1)\n' > opener.txt
printf 'Print("hello")\n' > hello.txt

T="env QUENLOFT_TRACE=-1"
check "odd quote" 1 'エラー [2] 「"」の相関が取れていません。' "" $T "$BIN" -s quote.txt
check "unmatched )" 1 'エラー [2] 括弧の相関が取れていません。' "" $T "$BIN" -s closer.txt
check "unclosed (" 1 'エラー [-] 括弧の相関が取れていません。' "" $T "$BIN" -s opener.txt
check "missing file" 1 "" "" $T "$BIN" -s no-such-file.txt
[ -s "$WORK/err" ] && { echo "FAIL missing file: wrote to stderr"; fail=1; }
check "bare argument" 1 "" "Syntax error detected, aborting." "$BIN" hello.txt
check "bare argument usage" 1 "" "Usage:" "$BIN" hello.txt
check "unknown option" 1 "" "Syntax error detected, aborting." "$BIN" -x
check "help" 0 "" "Help was given, terminating." "$BIN" --help
check "help short" 0 "" "Usage:" "$BIN" -h
check "help lists --version" 0 "" "--version" "$BIN" --help
check "version" 0 "Quenloft ver $VERSION" "" "$BIN" --version
check "version before other options" 0 "Quenloft ver $VERSION" "" "$BIN" --version -s hello.txt
check "version takes no value" 1 "" "Syntax error detected, aborting." "$BIN" --version=1
check "quiet run" 0 '"hello"' "" $T "$BIN" -s hello.txt
check "f wins over s" 1 "" "" "$BIN" -f no-such-file.txt -s hello.txt

# Default tracing: the echo and trace lines come with the printed line, in order.
out="$(env -u QUENLOFT_TRACE "$BIN" -s hello.txt)"
grep -qx 'lines = Print("hello")' <<<"$out" || { echo "FAIL default: no echo"; fail=1; }
grep -q 'Program::Interpreter()' <<<"$out" || { echo "FAIL default: no trace"; fail=1; }
grep -q '■■■Controller::WrapInterpreter()' <<<"$out" || { echo "FAIL default: no level-2 prefix"; fail=1; }
first_echo=$(grep -n '^lines = ' <<<"$out" | head -1 | cut -d: -f1)
printed=$(grep -n '^"hello"$' <<<"$out" | head -1 | cut -d: -f1)
[ -n "$printed" ] && [ -n "$first_echo" ] && [ "$first_echo" -lt "$printed" ] || { echo "FAIL default: order"; fail=1; }
out="$(QUENLOFT_TRACE=-1 "$BIN" -s quote.txt)"
grep -q 'lines = ' <<<"$out" && { echo "FAIL quiet: echo present"; fail=1; }

# A command-line script that is neither UTF-8 nor Shift-JIS is not run as an
# empty script: the read failure and the path are written and the run fails.
printf 'Print("caf\xe9")\n' > latin1.txt
check "undecodable script" 1 $'読み込み失敗\nlatin1.txt' "" $T "$BIN" -s latin1.txt
: > empty.txt
check "empty script" 0 "" "" $T "$BIN" -s empty.txt

# QUENLOFT_TRACE is a whole number saturated to -1..3; anything else is ignored
# with a warning and the default (everything) applies.
for v in -1 -2 -2147483649 -99999999999999999999; do
  out="$(QUENLOFT_TRACE=$v "$BIN" -s hello.txt 2>"$WORK/err")"
  [ "$out" = '"hello"' ] && [ ! -s "$WORK/err" ] || { echo "FAIL QUENLOFT_TRACE=$v: not silent"; fail=1; }
done
for v in 3 4 2147483648 4294967295 99999999999999999999 abc 2abc + ' 1' ''; do
  out="$(QUENLOFT_TRACE=$v "$BIN" -s hello.txt 2>"$WORK/err")"
  grep -q '^lines = ' <<<"$out" && grep -q '□□□□' <<<"$out" || { echo "FAIL QUENLOFT_TRACE='$v': not the whole trace"; fail=1; }
  case "$v" in
    abc|2abc|+|' 1') grep -q "QUENLOFT_TRACE=$v は整数ではない" "$WORK/err" || { echo "FAIL QUENLOFT_TRACE='$v': no warning"; fail=1; } ;;
    *) [ -s "$WORK/err" ] && { echo "FAIL QUENLOFT_TRACE='$v': unexpected warning"; fail=1; } ;;
  esac
done
out="$(QUENLOFT_TRACE=0 "$BIN" -s hello.txt)"
grep -q '^lines = ' <<<"$out" && ! grep -q '□□□□' <<<"$out" || { echo "FAIL QUENLOFT_TRACE=0: levels above 0 written"; fail=1; }

# Every run starts with an empty output folder.
mkdir -p output && echo stale > output/old.txt
QUENLOFT_TRACE=-1 "$BIN" -s hello.txt >/dev/null
[ -d output ] && [ ! -e output/old.txt ] || { echo "FAIL output folder not reset"; fail=1; }

# A link named output is removed as a link, never followed: the folder it
# points to keeps its files, and the run gets a folder of its own.
rm -rf output
mkdir keep && echo precious > keep/a.txt
for target in keep nowhere; do
  ln -s "$target" output
  QUENLOFT_TRACE=-1 "$BIN" -s hello.txt >/dev/null
  [ -d output ] && [ ! -L output ] || { echo "FAIL output link to $target: no folder of its own"; fail=1; }
  rm -rf output
done
[ "$(cat keep/a.txt 2>/dev/null)" = precious ] || { echo "FAIL output link: the linked folder's file went"; fail=1; }

# A script that cannot be opened is reported like one that cannot be read,
# and the run fails (root reads every file: it runs without that power).
printf 'Print("secret")\n' > locked.txt
chmod 000 locked.txt
noread=()
[ "$(id -u)" = 0 ] && noread=(setpriv --bounding-set -dac_override,-dac_read_search)
check "unopenable script" 1 $'読み込み失敗\nlocked.txt' "" "${noread[@]}" $T "$BIN" -s locked.txt
printf 'Print("before")\nRun("locked.txt")\nPrint("after")\n' > runs_locked.txt
check "unopenable script run by another" 0 $'"before"\n読み込み失敗\nlocked.txt\n"after"' "" "${noread[@]}" $T "$BIN" -s runs_locked.txt

# File names are UTF-8 whatever the locale: outside a UTF-8 locale (none
# set, or C) a script path with non-ASCII characters runs, read as the
# common command line and through the toolkit's parser alike.
mkdir "日本語 フォルダ"
printf 'Print("日本")\n' > "日本語 フォルダ/スクリプト 1.txt"
for locale in "" LANG=C LC_ALL=C; do
  for name in "日本語 フォルダ/スクリプト 1.txt" "日本語 フォルダ//スクリプト 1.txt" "./日本語 フォルダ/スクリプト 1.txt"; do
    check "non-ASCII path ($locale, $name)" 0 '"日本"' "" env -i $locale QUENLOFT_TRACE=-1 "$BIN" -s "$name"
  done
  check "missing non-ASCII path ($locale)" 1 "" "" env -i $locale QUENLOFT_TRACE=-1 "$BIN" -s "日本語 フォルダ/ない.txt"
done

# The examples that write files, run twice from a copy: nothing on standard
# error (an existing folder is no failure), and what they write is ignored
# by git.
cp -r "$SRC/examples" examples
for i in 1 2; do
  for script in inspect_demo.txt strings_files.txt; do
    (cd examples && QUENLOFT_TRACE=-1 timeout 20 "$BIN" -s "$script" >/dev/null 2>"$WORK/err")
    [ -s "$WORK/err" ] && { echo "FAIL example $script, run $i: wrote to stderr"; head -3 "$WORK/err"; fail=1; }
  done
done
if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
  while IFS= read -r made; do
    git -C "$SRC" check-ignore -q --no-index "examples/${made#./}" ||
      { echo "FAIL examples write examples/${made#./}, which git does not ignore"; fail=1; }
  done < <(comm -13 <(cd "$SRC/examples" && find . -type f | sort) <(cd examples && find . -type f | sort))
fi

# -s never loads the GUI toolkit; the IDE and -f load the window module from
# the executable's folder only, and say so when it is missing.
if LD_DEBUG=libs QUENLOFT_TRACE=-1 "$BIN" -s hello.txt 2>&1 >/dev/null | grep -E 'gtk|gdk|wx_gtk|quenloft_gui'; then
  echo "FAIL -s loaded the GUI toolkit"; fail=1
fi
# An ordinary -s run does not load the toolkit at all (its base services come
# from quenloft_base.so on first use); help does.
if LD_DEBUG=libs QUENLOFT_TRACE=-1 "$BIN" -s hello.txt 2>&1 >/dev/null | grep -E 'libwx|quenloft_base'; then
  echo "FAIL -s hello.txt loaded the toolkit"; fail=1
fi
LD_DEBUG=libs "$BIN" -h 2>&1 >/dev/null | grep -q 'libwx_base' || { echo "FAIL -h did not load the toolkit"; fail=1; }
if LD_DEBUG=libs "$BIN" --version 2>&1 >/dev/null | grep -E 'libwx|quenloft_base'; then
  echo "FAIL --version loaded the toolkit"; fail=1
fi
printf 'Print(FileCopy("hello.txt", "copy.txt"))\nPrint(FileExist("copy.txt"))\n' > copier.txt
check "file operation loads the base module" 0 $'true\n1' "" $T "$BIN" -s copier.txt
rm -f copy.txt
mkdir alone && cp "$BIN" alone/quenloft
cp "$(dirname "$BIN")/quenloft_base.so" .  # the current folder must not count
check "help without the base module" 2 "" "部品 quenloft_base.so を読み込めません" $T alone/quenloft -h
check "file operation without the base module" 0 $'false\n0' "部品 quenloft_base.so を読み込めません" $T alone/quenloft -s copier.txt
cp "$(dirname "$BIN")/quenloft_gui.so" .  # the current folder must not count
check "-s without the window module" 0 '"hello"' "" $T alone/quenloft -s hello.txt
check "-f without the window module" 2 "" "ウィンドウの部品 quenloft_gui.so を読み込めません" $T alone/quenloft -f hello.txt
check "IDE without the window module" 2 "" "ウィンドウの部品 quenloft_gui.so を読み込めません" $T alone/quenloft

[ $fail = 0 ] && echo "cli tests passed"
exit $fail
