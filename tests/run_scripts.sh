#!/usr/bin/env bash
# Golden script runs: every tests/scripts/NAME.txt that has a NAME.out is run
# with QUENLOFT_TRACE=-1 in a scratch copy of the folder; standard output must
# equal NAME.out. NAME.rc, when present, holds the expected exit status
# (default 0 when the .out has no "エラー"/"アサート" line, else 1).
# NAME.check, when present, is a shell snippet run afterwards in the scratch
# folder (for files the script writes). NAME.env, when present, holds extra
# environment assignments for the run (e.g. QUENLOFT_TRACE=3 to pin the trace).
# NAME.files/, when present, holds files the run must have written: each file
# under it must equal, byte for byte (CR LF included), the file at the same
# relative path in the scratch folder.
# Every script runs twice: with the expression shortcut (the default) and with
# QUENLOFT_SHORTCUT=0, token by token; both must give the golden output.
set -u
BIN="$(realpath "$1")"
SRC="$(cd "$(dirname "$0")/scripts" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail=0
count=0
for out in "$SRC"/*.out; do
for shortcut in 1 0; do
  name="$(basename "$out" .out)"
  rm -rf "$WORK/run" && cp -r "$SRC" "$WORK/run"
  cd "$WORK/run"
  extra=()
  [ -f "$SRC/$name.env" ] && read -r -a extra < "$SRC/$name.env"
  got="$(env QUENLOFT_TRACE=-1 QUENLOFT_SHORTCUT=$shortcut "${extra[@]}" timeout 60 "$BIN" -s "$name.txt" 2>"$WORK/stderr"; echo "rc=$?")"
  rc="${got##*rc=}"
  got="${got%rc=*}"
  expected="$(cat "$out")"
  if [ -f "$SRC/$name.rc" ]; then
    want_rc="$(cat "$SRC/$name.rc")"
  elif grep -q -e "^エラー" -e "^アサート" "$out"; then
    want_rc=1
  else
    want_rc=0
  fi
  count=$((count + 1))
  if [ "${got%$'\n'}" != "$expected" ]; then
    echo "FAIL $name (shortcut=$shortcut): output differs"
    diff <(printf '%s' "${got%$'\n'}") <(printf '%s' "$expected") | head -20
    fail=1
  elif [ "$rc" != "$want_rc" ]; then
    echo "FAIL $name (shortcut=$shortcut): exit status $rc, expected $want_rc"
    fail=1
  elif [ -f "$SRC/$name.check" ] && ! bash "$SRC/$name.check"; then
    echo "FAIL $name (shortcut=$shortcut): check failed"
    fail=1
  elif [ -d "$SRC/$name.files" ]; then
    while IFS= read -r -d '' want; do
      rel="${want#"$SRC/$name.files/"}"
      if [ ! -f "$WORK/run/$rel" ]; then
        echo "FAIL $name (shortcut=$shortcut): $rel was not written"
        fail=1
      elif ! cmp -s "$want" "$WORK/run/$rel"; then
        echo "FAIL $name (shortcut=$shortcut): $rel differs"
        diff <(cat -A "$WORK/run/$rel") <(cat -A "$want") | head -20
        fail=1
      fi
    done < <(find "$SRC/$name.files" -type f -print0 | sort -z)
  fi
  cd /
done
done
echo "golden script runs: $count"
exit $fail
