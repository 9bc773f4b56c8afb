#!/usr/bin/env bash
# Writes the Quenloft programs of the "toplevel" pair: a 100 000-pass loop at the
# top level of a script beside a table of 10 000 (big) or 10 (small) entries,
# and the same scripts without the loop (build only), so that run.sh can also
# tell the loop's own time from the time spent loading the table.
# The tables are written as literals (one "kN = N" entry a line): building
# them with t[key] = v in a loop would take far longer than the loop measured.
set -euo pipefail
dir=$(cd "$(dirname "$0")" && pwd)/quenloft

write() {  # write NAME ENTRIES WITH_LOOP
    local name=$1 entries=$2 loop=$3
    {
        if [ "$loop" = yes ]; then
            echo "-- A 100 000-pass loop at the top level, beside a table of $entries entries built first."
        else
            echo "-- The table of $entries entries of toplevel_$name, without the loop."
        fi
        echo "local t = {"
        awk -v n="$entries" 'BEGIN { for (i = 1; i <= n; i++) printf "  k%d = %d\n", i, i }'
        echo "}"
        if [ "$loop" = yes ]; then
            cat <<'LOOP'
local j = 0
local s = 0
while (true) do
  j = j + 1
  s = (s + j * 3) % 1000003
  if (j == 100000) then
    break
  end
end
Print(s)
LOOP
        else
            echo "Print(t.k10)"
        fi
    } > "$dir/toplevel_${name}$([ "$loop" = yes ] || echo _build).txt"
}

write big 10000 yes
write small 10 yes
write big 10000 no
write small 10 no
