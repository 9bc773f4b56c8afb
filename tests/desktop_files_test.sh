#!/usr/bin/env bash
# The files that make Quenloft a desktop program, as the build folder holds
# them: the desktop entry (desktop-file-validate), the AppStream metainfo
# (appstreamcli, offline), the manual page (groff and man, no warning), and
# the icons, which must still be the frame's icon (src/gui/Icon.h).
set -u
BUILD="$(realpath "$1")"
SRC="$(cd "$(dirname "$0")/.." && pwd)"
VERSION="${QUENLOFT_VERSION:?}"
APP_ID="${QUENLOFT_APP_ID:?}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail=0
quiet() {  # name, command...: passes when the command succeeds and writes nothing
  local name="$1"; shift
  local out rc
  out="$("$@" 2>&1)"; rc=$?
  if [ $rc = 0 ] && [ -z "$out" ]; then echo "ok: $name"; else echo "FAIL $name (status $rc)"; echo "$out" | head -20; fail=1; fi
}

DESKTOP="$SRC/data/quenloft.desktop"
METAINFO="$BUILD/data/$APP_ID.metainfo.xml"
MAN="$BUILD/data/quenloft.1"

quiet "desktop-file-validate" desktop-file-validate "$DESKTOP"
key() { sed -n "s/^$1=//p" "$DESKTOP"; }
for k in 'Name' 'Name\[ja\]' 'Comment' 'Comment\[ja\]' 'Exec' 'Icon'; do
  [ -n "$(key "$k")" ] || { echo "FAIL desktop entry lacks $k"; fail=1; }
done
[ "$(key Categories)" = "Development;IDE;" ] || { echo "FAIL Categories: $(key Categories)"; fail=1; }
[ "$(key Icon)" = quenloft ] || { echo "FAIL Icon is not the installed icon's name"; fail=1; }
grep -q 'exec quenloft"$' <<<"$(key Exec)" || { echo "FAIL Exec does not start quenloft: $(key Exec)"; fail=1; }

out="$(appstreamcli validate --no-net --pedantic "$METAINFO" 2>&1)"; rc=$?
if [ $rc = 0 ] && ! grep -qE '^[EWIP]: ' <<<"$out"; then echo "ok: appstreamcli validate --no-net"; else
  echo "FAIL appstreamcli validate (status $rc)"; echo "$out"; fail=1; fi
grep -qF "<release version=\"$VERSION\"" "$METAINFO" || { echo "FAIL metainfo release is not $VERSION"; fail=1; }
grep -qF "<launchable type=\"desktop-id\">quenloft.desktop</launchable>" "$METAINFO" ||
  { echo "FAIL metainfo does not launch quenloft.desktop"; fail=1; }

quiet "groff -ww -z -man" groff -ww -z -man "$MAN"
quiet "groff -ww -z -man -Tutf8" groff -ww -z -man -Tutf8 "$MAN"
page="$(MANWIDTH=80 man --warnings -l "$MAN" 2> "$WORK/man.err")"; rc=$?
if [ $rc = 0 ] && [ ! -s "$WORK/man.err" ]; then echo "ok: man -l"; else echo "FAIL man -l (status $rc)"; cat "$WORK/man.err"; fail=1; fi
grep -qE "^Quenloft $VERSION " <<<"$page" || { echo "FAIL manual page footer is not version $VERSION"; fail=1; }
# Every part the page must explain reached the rendered text.
for word in SYNOPSIS '-f file' '-s file' '--version' QUENLOFT_TRACE QUENLOFT_SHORTCUT 'EXIT STATUS' \
            config.ini 'output/' inspectResult.txt documentVariableUse.txt examples; do
  grep -qF -- "$word" <<<"$page" || { echo "FAIL manual page lacks $word"; fail=1; }
done
cmp -s <(gzip -dc "$BUILD/data/quenloft.1.gz") "$MAN" || { echo "FAIL quenloft.1.gz is not quenloft.1"; fail=1; }

# The icons: made again from Icon.h, the SVG is the same text and the PNGs
# the same pixels; the 256 one is the 32 x 32 picture scaled exactly.
bash "$SRC/scripts/make-icons.sh" "$WORK/icons" > /dev/null || { echo "FAIL make-icons.sh"; fail=1; }
cmp -s "$WORK/icons/quenloft.svg" "$SRC/data/icons/quenloft.svg" || { echo "FAIL quenloft.svg is not made from Icon.h (run scripts/make-icons.sh)"; fail=1; }
pixels() { convert "$1" -depth 8 gray:- | md5sum; }
for size in 48 256; do
  f="$SRC/data/icons/quenloft-$size.png"
  [ "$(identify -format '%wx%h' "$f")" = "${size}x$size" ] || { echo "FAIL quenloft-$size.png is not ${size}x$size"; fail=1; }
  [ "$(pixels "$f")" = "$(pixels "$WORK/icons/quenloft-$size.png")" ] ||
    { echo "FAIL quenloft-$size.png is not made from Icon.h (run scripts/make-icons.sh)"; fail=1; }
done
sed -n '/kQuenloftIconXpm\[\] = {/,/^};/p' "$SRC/src/gui/Icon.h" | grep '^ *"' | tail -n +4 | sed 's/^ *"//; s/",*$//' |
  tr ' .' '01' | tr -d '\n' > "$WORK/want.bits"
convert "$SRC/data/icons/quenloft-256.png" -sample 32x32 -depth 8 gray:- | od -An -v -tu1 |
  tr -s ' ' '\n' | grep . | awk '{ printf "%d", ($1 > 127) }' > "$WORK/got.bits"
cmp -s "$WORK/want.bits" "$WORK/got.bits" && [ "$(wc -c < "$WORK/want.bits")" = 1024 ] && echo "ok: the 256 px icon is the frame's icon" ||
  { echo "FAIL quenloft-256.png does not show Icon.h's picture"; fail=1; }

[ $fail = 0 ] && echo "desktop file tests passed"
exit $fail
