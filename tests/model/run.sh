#!/usr/bin/env bash
# Random programs (nested loops with break/continue, table reads and writes,
# calls in expressions, several returned values as arguments, every operator
# with 32-bit edges) run both ways (shortcuts on and QUENLOFT_SHORTCUT=0) and
# compared with each other and with an independent model of the language
# (model.py). Usage: tests/model/run.sh BUILD/quenloft [FIRST_SEED] [LAST_SEED]
# Keeps the files of each seed that fails in a scratch folder and names them.
set -u
BIN="$(realpath "$1")"
FIRST="${2:-1}"
LAST="${3:-200}"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d)"
fail=0
cd "$WORK"
for seed in $(seq "$FIRST" "$LAST"); do
  if ! python3 "$HERE/gen.py" "$seed" p.txt p.exp 2> p.err; then
    echo "seed $seed: the model failed: $(tail -1 p.err)"; fail=1; continue
  fi
  QUENLOFT_TRACE=-1 QUENLOFT_SHORTCUT=0 timeout 10 "$BIN" -s p.txt > p.frames 2>&1
  QUENLOFT_TRACE=-1 timeout 10 "$BIN" -s p.txt > p.fast 2>&1
  if ! cmp -s p.frames p.fast || ! cmp -s p.frames p.exp; then
    mkdir -p "fail_$seed" && mv p.txt p.exp p.frames p.fast "fail_$seed/"
    echo "seed $seed differs: $WORK/fail_$seed"; fail=1
  fi
done
[ $fail = 0 ] && rm -rf "$WORK"
echo "model runs: seeds $FIRST to $LAST"
exit $fail
