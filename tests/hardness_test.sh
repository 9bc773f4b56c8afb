#!/usr/bin/env bash
# Hardness runs: very large, very deep and malformed scripts, generated on the
# fly. Every case runs `quenloft -s` with QUENLOFT_TRACE=-1 and must end by
# itself (no signal, no time-out) with the expected status, exactly the
# expected standard output and nothing on standard error.
#   HARDNESS_TIME_FACTOR  multiplies every time limit (sanitizer builds: 4)
#   HARDNESS_ONLY         space-separated case names to run (default: all)
#   HARDNESS_SKIP         space-separated case names to leave out
set -u
BIN="$(realpath "$1")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FACTOR="${HARDNESS_TIME_FACTOR:-1}"
fail=0
count=0

# The text $1 repeated $2 times (no escapes interpreted).
rep() { R_TEXT="$1" R_N="$2" awk 'BEGIN { s = ENVIRON["R_TEXT"]; n = ENVIRON["R_N"] + 0; for (i = 0; i < n; i++) printf "%s", s }'; }
# n tabs.
tabs() { rep $'\t' "$1"; }

# ---- generators: each writes script.txt and want.out (expected stdout) ----

# About 1 MB of assignments and prints; each print shows the value just assigned plus one.
gen_megabyte() {
    awk 'BEGIN { for (i = 0; i < 36000; i++) { printf "local v%d = %d\n", i % 50, i * 7; printf "Print(v%d + 1)\n", i % 50 } }' > script.txt
    awk 'BEGIN { for (i = 0; i < 36000; i++) print i * 7 + 1 }' > want.out
    [ "$(wc -c < script.txt)" -ge 1000000 ] || { echo "generator too small"; return 1; }
}

# One line of 100 000 characters inside a string literal.
gen_long_string() {
    { printf 'local s = "'; rep a 99990; printf '0123456789"\nPrint(Len(s))\nPrint(Cut(s, 99988, 5))\n'; } > script.txt
    printf '100000\n"aa012"\n' > want.out
}

# One expression line of 100 000 characters: 1+1+...+1 (50 000 ones).
gen_long_expression() {
    { printf 'Print(1'; rep '+1' 49999; printf ')\n'; } > script.txt
    printf '50000\n' > want.out
}

gen_nested_parens() {
    { printf 'Print('; rep '(' 10000; printf '7'; rep ')' 10000; printf ' + 1)\n'; } > script.txt
    printf '8\n' > want.out
}

gen_nested_blocks() {
    { rep $'if (1) then\n' 10000; printf 'Print("deep")\n'; rep $'end\n' 10000; printf 'Print("after")\n'; } > script.txt
    printf '"deep"\n"after"\n' > want.out
}

gen_nested_constructor() {
    { printf 'local t = '; rep '{ ' 10000; printf '5'; rep ' }' 10000
      printf '\nlocal c = t\nlocal n = 0\nlocal i\nfor i = 1, 20000 do\n  if GetType(c) ~= "TABLE" then\n    break\n  end\n  c = c[1]\n  n = n + 1\nend\nPrint(n)\nPrint(c)\n'; } > script.txt
    printf '10000\n5\n' > want.out
}

# A chain t.next.next... 10 000 tables deep built in a loop, walked, then printed whole.
gen_deep_chain() {
    printf 'local t = {}\nlocal c = t\nlocal i\nfor i = 1, 10000 do\n  c.next = {}\n  c = c.next\nend\nc.last = 1\nc = t\nfor i = 1, 10000 do\n  c = c.next\nend\nPrint(c.last)\nPrint(TableSize(t))\nPrint(t)\nPrint("end")\n' > script.txt
    awk 'function tb(n,  s) { s = ""; while (n-- > 0) s = s "\t"; return s }
         BEGIN { D = 10000; print 1; print 1; print "{"
                 for (d = 1; d <= D; d++) print tb(d) "next = {"
                 print tb(D + 1) "last = 1,"
                 for (d = D; d >= 1; d--) print tb(d) "},"
                 print "}"; print "\"end\"" }' > want.out
}

# Tables that contain themselves print {...} where they repeat, and the run goes on.
gen_self_table() {
    printf 'local t = {}\nt.self = t\nPrint(t)\nlocal a = {}\na.b = {}\na.b.back = a\nPrint(a)\nPrint(a.b)\nPrint("end")\n' > script.txt
    printf '{\n\tself = {...},\n}\n{\n\tb = {\n\t\tback = {...},\n\t},\n}\n{\n\tback = {\n\t\tb = {...},\n\t},\n}\n"end"\n' > want.out
}

# Bytes that are neither UTF-8 nor Shift-JIS (0x81 0x20 is a lead byte without a
# trail byte, 0xFF is no character in either): nothing runs, the read failure
# and the path are written and the run fails.
gen_invalid_encoding() {
    printf 'Print("before")\n\x81\x20\xff\nPrint("after")\n' > script.txt
    printf '読み込み失敗\nscript.txt\n' > want.out
}

# Not UTF-8 but valid Shift-JIS: read as Shift-JIS, printed as UTF-8.
gen_shift_jis() {
    printf 'Print("\x82\xa0\x82\xa2")\n' > script.txt
    printf '"あい"\n' > want.out
}

# A NUL byte inside a string literal is kept; a NUL byte as a statement is an invalid character.
gen_nul_byte() {
    printf 'Print("a\0b")\nPrint(Len("x\0y"))\n\0\nPrint("not reached")\n' > script.txt
    printf '"a\0b"\n3\nエラー [3] 不正な文字です。\n' > want.out
}

# Numbers are 32-bit: arithmetic wraps, reading a longer number saturates.
gen_int_limits() {
    local cases=(
        '2147483647 + 1|-2147483648'
        '-2147483648 - 1|2147483647'
        '2147483647 * 2|-2'
        '65536 * 65536|0'
        '-2147483648 / -1|-2147483648'
        '-2147483648 % -1|0'
        '-2147483648 * -1|-2147483648'
        '99999999999 + 0|2147483647'
        '-99999999999 + 0|-2147483648'
        '2147483648 + 0|2147483647'
        '4294967296 + 0|2147483647'
        '99999999999 * 3|2147483645'
        '0 - 2147483648|-2147483647'
        'ToNumber("99999999999") + 0|2147483647'
        '2147483647 + 1 == -2147483648|1'
        '99999999999|99999999999'
    )
    : > script.txt
    : > want.out
    local c
    for c in "${cases[@]}"; do
        printf 'Print(%s)\n' "${c%%|*}" >> script.txt
        printf '%s\n' "${c##*|}" >> want.out
    done
    # A 1000-digit literal saturates too.
    { printf 'Print('; rep 9 1000; printf ' + 0)\n'; } >> script.txt
    printf '2147483647\n' >> want.out
}

# ---- runs under a limit of the address space (ulimit -v, in kB) ----
# Sanitizer builds reserve far more address space than any such limit: skipped there.
limited_ok=1
if ldd "$BIN" 2>/dev/null | grep -Eq 'lib(asan|tsan)'; then limited_ok=0; fi

# True when the whole of file $1 (line ends included) matches the extended regular expression $2.
matches_whole() {
    local text
    text=$(cat "$1"; printf x)
    text=${text%x}
    [[ $text =~ ^$2$ ]]
}

# name, expected status, time limit in seconds, address-space limit in kB, and
# an extended regular expression the whole standard output must match ("" for
# a run whose output goes to /dev/null: it is too big to keep).
run_limited() {
    local name="$1" want_rc="$2" limit="$3" vmem="$4" pattern="$5"
    begin_case "$name" limited || return 0
    limit=$(awk -v l="$limit" -v f="$FACTOR" 'BEGIN { print int(l * f + 0.5) }')
    local out=got.out start=$SECONDS rc
    [ -z "$pattern" ] && out=/dev/null
    (ulimit -v "$vmem" && QUENLOFT_TRACE=-1 exec timeout -s KILL "$limit" "$BIN" -s script.txt) > "$out" 2> stderr.txt
    rc=$?
    local took=$((SECONDS - start))
    if ! status_ok "$name" "$rc" "$want_rc" "$limit"; then
        :
    elif [ -n "$pattern" ] && ! matches_whole got.out "$pattern"; then
        echo "FAIL $name: output differs"; head -c 500 got.out; fail=1
    else
        echo "ok   $name (${took}s)"
    fi
    end_case
}

# A chain of 100 000 nested tables printed whole: one tab per level on every
# line makes about 10^10 bytes of text, written as it is made (memory stays
# that of the chain), so the run ends normally within 1.5 GB of address space.
gen_chain_print_100k() {
    printf 'local root = {}\nlocal cur = root\nlocal i\nfor i = 1, 100000 do\n  local n = {}\n  cur.next = n\n  cur = n\nend\nPrint(root)\nPrint("end")\n' > script.txt
}

# A recursion that builds tables without end: the memory runs out, and the
# run ends with the error line (at the row it was on) instead of dying.
gen_endless_tables() {
    printf 'local function grow(n)\n  local t = {}\n  t.n = n\n  t.more = { n, n + 1 }\n  grow(n + 1)\nend\nPrint("start")\ngrow(1)\nPrint("never")\n' > script.txt
}

# The same with a table that grows by appends in a loop.
gen_endless_appends() {
    printf 'local t = {}\nlocal i = 0\nPrint("start")\nwhile true do\n  i = i + 1\n  t[i] = { i, i }\nend\n' > script.txt
}

# ---- the driver ----

# Makes the folder and the script of case $1: false where the case is left
# out (HARDNESS_ONLY, HARDNESS_SKIP, a run under a limit ($2 "limited") in a
# sanitizer build) or its generator fails (reported).
begin_case() {
    local name="$1"
    if [ -n "${HARDNESS_ONLY:-}" ] && ! grep -qw -- "$name" <<<"$HARDNESS_ONLY"; then return 1; fi
    if grep -qw -- "$name" <<<"${HARDNESS_SKIP:-}"; then return 1; fi
    if [ "${2:-}" = limited ] && [ "$limited_ok" = 0 ]; then echo "skip $name (sanitizer build)"; return 1; fi
    count=$((count + 1))
    rm -rf "$WORK/case" && mkdir "$WORK/case" && cd "$WORK/case"
    if ! "gen_$name"; then echo "FAIL $name: generator"; fail=1; cd "$WORK"; return 1; fi
}

end_case() {
    cd "$WORK"
    rm -rf "$WORK/case"
}

# The run of case $1 ended with status $2, expected $3, within a limit of $4
# seconds: true where the status is the expected one and nothing went to
# standard error; otherwise the failure is reported.
status_ok() {
    local name="$1" rc="$2" want_rc="$3" limit="$4"
    if [ "$rc" = 137 ]; then
        echo "FAIL $name: no end within $limit s"
    elif [ "$rc" -ge 128 ]; then
        echo "FAIL $name: died with signal $((rc - 128))"; head -5 stderr.txt
    elif [ "$rc" != "$want_rc" ]; then
        echo "FAIL $name: status $rc, expected $want_rc"; head -5 stderr.txt
    elif [ -s stderr.txt ]; then
        echo "FAIL $name: wrote to standard error"; head -5 stderr.txt
    else
        return 0
    fi
    fail=1
    return 1
}

# name, expected status, time limit in seconds
run_case() {
    local name="$1" want_rc="$2" limit="$3"
    begin_case "$name" || return 0
    limit=$(awk -v l="$limit" -v f="$FACTOR" 'BEGIN { print int(l * f + 0.5) }')
    local start=$SECONDS rc
    QUENLOFT_TRACE=-1 timeout -s KILL "$limit" "$BIN" -s script.txt > got.out 2> stderr.txt
    rc=$?
    local took=$((SECONDS - start))
    if ! status_ok "$name" "$rc" "$want_rc" "$limit"; then
        :
    elif ! cmp -s got.out want.out; then
        echo "FAIL $name: output differs ($(wc -c < got.out) bytes, expected $(wc -c < want.out))"
        diff <(head -c 3000 got.out) <(head -c 3000 want.out) | head -10
        fail=1
    else
        echo "ok   $name (${took}s)"
    fi
    end_case
}

run_case megabyte 0 120
run_case long_string 0 30
run_case long_expression 0 30
run_case nested_parens 0 30
run_case nested_blocks 0 60
run_case nested_constructor 0 60
run_case deep_chain 0 240
run_case self_table 0 30
run_case invalid_encoding 1 30
run_case shift_jis 0 30
run_case nul_byte 1 30
run_case int_limits 0 30

out_of_memory=$'"start"\nエラー \\[[2-6]\\] メモリが足りません。\n'
run_limited chain_print_100k 0 60 1500000 ""
run_limited endless_tables 1 60 2000000 "$out_of_memory"
run_limited endless_appends 1 60 1000000 "$out_of_memory"

echo "hardness cases run: $count"
exit $fail
