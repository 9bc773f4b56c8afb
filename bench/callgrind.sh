#!/usr/bin/env bash
# Machine instructions (callgrind Ir) of the counting loop, recursive
# Fibonacci and three real programs at small sizes, trace off, with the
# shortcuts (the default reading) and with QUENLOFT_SHORTCUT=0 (the frames).
# Figures: the total, the start-up of an empty script, and the total less the
# start-up per unit of work (a loop pass, a call, a number, a placement...).
# Usage: bench/callgrind.sh [build/quenloft]
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
BIN="$(realpath "${1:-$HERE/../build/quenloft}")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
Q="$HERE/quenloft"
cp "$Q/empty.txt" "$Q/loop.txt" "$Q/fib.txt" "$WORK/"
sed 's/^local n = 500000$/local n = 50000/' "$Q/real_sieve.txt" > "$WORK/sieve.txt"
sed 's/^local n = 10$/local n = 7/' "$Q/real_queens.txt" > "$WORK/queens.txt"
sed 's/^local n = 30000$/local n = 3000/' "$Q/real_quicksort.txt" > "$WORK/quicksort.txt"
cd "$WORK"

# Ir of one run of script with the shortcut setting given.
ir() {
  QUENLOFT_TRACE=-1 QUENLOFT_SHORTCUT="$2" valgrind --tool=callgrind --callgrind-out-file=cg.out \
    "$BIN" -s "$1" > /dev/null 2> cg.err
  awk '/^(summary|totals):/ { print $2; exit }' cg.out
}

# name, script, units of work, what a unit is
rows=(
  "loop loop.txt 1000000 pass"
  "fib fib.txt 242785 call"
  "sieve sieve.txt 50000 number"
  "queens queens.txt 552 place-call"
  "quicksort quicksort.txt 3000 element"
)
printf '%-10s %-9s %15s %15s %12s\n' program reading Ir "Ir-startup" "Ir/unit"
for shortcut in 1 0; do
  reading=$([ "$shortcut" = 1 ] && echo default || echo frames)
  base=$(ir empty.txt "$shortcut")
  printf '%-10s %-9s %15s %15s %12s\n' empty "$reading" "$base" - -
  for row in "${rows[@]}"; do
    read -r name script units unit <<< "$row"
    total=$(ir "$script" "$shortcut")
    net=$((total - base))
    printf '%-10s %-9s %15s %15s %12s\n' "$name" "$reading" "$total" "$net" "$((net / units))/$unit"
  done
done
