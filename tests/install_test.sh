#!/usr/bin/env bash
# The installed program: cmake --install into a temporary DESTDIR (and once
# more under another prefix), then the installed executable run from
# unrelated folders, which must find its two modules in the private folder
# relative to itself; and the desktop entry's command, which starts the IDE
# in ~/Quenloft. Needs Xvfb for the windowed runs.
set -u
BUILD="$(realpath "$1")"
HERE="$(cd "$(dirname "$0")" && pwd)"
VERSION="${QUENLOFT_VERSION:?}"
APP_ID="${QUENLOFT_APP_ID:?}"
if [ -z "${DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_READY=1 bash "$HERE/install_test.sh" "$BUILD"
fi
WORK="$(mktemp -d)"
# cmake --install rewrites the build folder's install_manifest.txt, which
# names what a real installation put where: it is put back afterwards.
MANIFEST="$BUILD/install_manifest.txt"
[ -f "$MANIFEST" ] && cp -p "$MANIFEST" "$WORK/manifest.saved"
restore() {
  if [ -f "$WORK/manifest.saved" ]; then cp -p "$WORK/manifest.saved" "$MANIFEST"; else rm -f "$MANIFEST"; fi
  rm -rf "$WORK"
}
trap restore EXIT
fail=0
export QUENLOFT_TRACE=-1
check() {  # name, got, expected
  if [ "$2" != "$3" ]; then echo "FAIL $1"; echo "  got:      $2"; echo "  expected: $3"; fail=1; else echo "ok: $1"; fi
}

DEST="$WORK/dest"
DESTDIR="$DEST" cmake --install "$BUILD" --prefix /opt/ql > "$WORK/install.log" 2>&1 || {
  echo "FAIL cmake --install"; cat "$WORK/install.log"; exit 1; }
P="$DEST/opt/ql"
# What goes where (lib may be a multiarch folder).
moddir=$(dirname "$(find "$P" -name quenloft_gui.so | head -1)")
for f in "$P/bin/quenloft" "$moddir/quenloft_gui.so" "$moddir/quenloft_base.so" \
         "$P/share/doc/quenloft/examples/tour.txt" "$P/share/doc/quenloft/examples/inspect/calc.txt" \
         "$P/share/doc/quenloft/copyright" "$P/share/man/man1/quenloft.1.gz" \
         "$P/share/applications/quenloft.desktop" "$P/share/metainfo/$APP_ID.metainfo.xml" \
         "$P/share/icons/hicolor/48x48/apps/quenloft.png" "$P/share/icons/hicolor/256x256/apps/quenloft.png" \
         "$P/share/icons/hicolor/scalable/apps/quenloft.svg"; do
  [ -f "$f" ] || { echo "FAIL not installed: ${f#$DEST}"; fail=1; }
done
case "$moddir" in "$P"/lib/quenloft|"$P"/lib/*-linux-gnu*/quenloft) ;; *) echo "FAIL modules in ${moddir#$DEST}"; fail=1 ;; esac
ls "$P/bin" | grep -q '\.so$' && { echo "FAIL modules beside the installed executable"; fail=1; }
# The manifest names every installed file (without DESTDIR), so that
# removing what it lists removes the installation.
while read -r f || [ -n "$f" ]; do
  [ -f "$DEST$f" ] || { echo "FAIL manifest names a missing file: $f"; fail=1; }
done < "$MANIFEST"
[ "$(find "$DEST" -type f | wc -l)" = "$(grep -c . "$MANIFEST")" ] || {
  echo "FAIL install_manifest.txt does not list every installed file"; fail=1; }

BIN="$P/bin/quenloft"
RUN="$WORK/run"
mkdir -p "$RUN" && cd "$RUN"

check "--version" "$("$BIN" --version 2>&1; echo "rc=$?")" "Quenloft ver $VERSION"$'\nrc=0'
"$BIN" --help > /dev/null 2> "$WORK/help"; rc=$?
check "--help finds the base module" "$rc" 0
grep -q -- '--version' "$WORK/help" || { echo "FAIL --help does not list --version"; fail=1; }

# An installed example, run from a copy of the examples folder: the same
# output as the build folder's executable gives.
cp -r "$P/share/doc/quenloft/examples" "$RUN/ex"
(cd "$RUN/ex" && "$BUILD/quenloft" -s tour.txt > "$WORK/tour.want" 2>&1)
(cd "$RUN/ex" && "$BIN" -s tour.txt > "$WORK/tour.got" 2>&1); rc=$?
check "installed -s tour.txt status" "$rc" 0
grep -qx '"Quenloft tour"' "$WORK/tour.got" || { echo "FAIL tour.txt output:"; head -5 "$WORK/tour.got"; fail=1; }
cmp -s "$WORK/tour.want" "$WORK/tour.got" || { echo "FAIL tour.txt differs from the build's run"; diff "$WORK/tour.want" "$WORK/tour.got" | head; fail=1; }
# strings_files.txt writes files through the base module: same output too.
(cd "$RUN/ex" && "$BUILD/quenloft" -s strings_files.txt > "$WORK/sf.want" 2>&1)
(cd "$RUN/ex" && "$BIN" -s strings_files.txt > "$WORK/sf.got" 2>&1)
cmp -s "$WORK/sf.want" "$WORK/sf.got" || { echo "FAIL strings_files.txt differs"; diff "$WORK/sf.want" "$WORK/sf.got" | head; fail=1; }

# The file built-ins come from the base module.
printf 'Print(FileCopy("a.txt", "b.txt"))\nPrint(FileExist("b.txt"))\nPrint(GetCurrentDir())\n' > files.txt
echo x > a.txt
out=$("$BIN" -s files.txt 2> "$WORK/err"); rc=$?
check "installed file built-ins" "$out"$'\n'"rc=$rc" $'true\n1\n"'"$RUN"$'"\nrc=0'
[ -s "$WORK/err" ] && { echo "FAIL file built-ins wrote to stderr:"; cat "$WORK/err"; fail=1; }

# -f opens the console-only window: the window module is found.
printf 'WindowSize(300, 200)\nTextout("installed")\nSleep(1500)\nPrint("done")\n' > win.txt
"$BIN" -f win.txt > "$WORK/f.out" 2> "$WORK/f.err" &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] && echo "ok: -f opened a window" || { echo "FAIL -f opened no window"; fail=1; }
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "FAIL -f did not end"; kill "$pid"; }
wait "$pid"; rc=$?
check "installed -f output and status" "$(cat "$WORK/f.out")"$'\n'"rc=$rc" $'"done"\nrc=0'
[ -s "$WORK/f.err" ] && { echo "FAIL -f stderr:"; cat "$WORK/f.err"; fail=1; }

# Modules beside the current folder or named by LD_LIBRARY_PATH never count:
# an installed tree whose private folder is gone fails, with the loader's reason.
cp -r "$P" "$WORK/broken"
rm -rf "$WORK/broken/${moddir#$P/}"
cp "$BUILD/quenloft_gui.so" "$BUILD/quenloft_base.so" "$RUN/"
out=$(LD_LIBRARY_PATH="$RUN" "$WORK/broken/bin/quenloft" -f win.txt 2>&1); rc=$?
check "no private folder: -f status" "$rc" 2
grep -qF "ウィンドウの部品 quenloft_gui.so を読み込めません" <<<"$out" || { echo "FAIL no private folder: $out"; fail=1; }
rm -f "$RUN/quenloft_gui.so" "$RUN/quenloft_base.so"

# The desktop entry's command, as a launcher runs it: the IDE opens in
# ~/Quenloft (created), so its config.ini and output/ never land in the home
# folder itself.
HOMEDIR="$WORK/home"
mkdir -p "$HOMEDIR/output" && echo keep > "$HOMEDIR/output/mine.txt"
desktop="$P/share/applications/quenloft.desktop"
HOME="$HOMEDIR" PATH="$P/bin:$PATH" XDG_DATA_DIRS="$P/share" gio launch "$desktop" > "$WORK/gio.log" 2>&1 || {
  echo "FAIL gio launch:"; cat "$WORK/gio.log"; fail=1; }
ide=""
for _ in $(seq 1 100); do
  for p in $(pgrep -x quenloft 2>/dev/null); do
    [ "$(readlink "/proc/$p/exe")" = "$BIN" ] && ide=$p
  done
  [ -n "$ide" ] && break
  sleep 0.1
done
if [ -z "$ide" ]; then
  echo "FAIL the desktop entry started no installed quenloft"; fail=1
else
  check "desktop entry's folder" "$(readlink "/proc/$ide/cwd")" "$HOMEDIR/Quenloft"
  w=""
  for _ in $(seq 1 100); do
    w=$(xdotool search --onlyvisible --pid "$ide" --name '^Quenloft$' 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] && echo "ok: the desktop entry opened the IDE" || { echo "FAIL no IDE window from the desktop entry"; fail=1; }
  kill "$ide"
  for _ in $(seq 1 50); do kill -0 "$ide" 2>/dev/null || break; sleep 0.1; done
fi
[ -f "$HOMEDIR/output/mine.txt" ] || { echo "FAIL the home folder's output/ was touched"; fail=1; }

# Removing by hand, as README.md lists it, leaves no installed file.
rm -rf "$moddir" "$P/share/doc/quenloft"
rm -f "$P/bin/quenloft" "$P/share/man/man1/quenloft.1.gz" "$P/share/applications/quenloft.desktop" \
  "$P/share/metainfo/$APP_ID.metainfo.xml" "$P"/share/icons/hicolor/*/apps/quenloft.*
left="$(find "$DEST" -type f)"
[ -z "$left" ] && echo "ok: removal by hand" || { echo "FAIL left after removal by hand:"; echo "$left"; fail=1; }

[ $fail = 0 ] && echo "install tests passed"
exit $fail
