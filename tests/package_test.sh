#!/usr/bin/env bash
# The Debian package. "build": make it with CPack into BUILD/package-test,
# check its control fields and contents, run lintian on it, and run the
# program unpacked from it. "install" (as root): install it with dpkg, run
# quenloft from PATH and find its manual page, then remove it again, leaving
# the machine as it was; skipped (status 77) where that cannot be done.
set -u
MODE="$1"
BUILD="$(realpath "$2")"
VERSION="${QUENLOFT_VERSION:?}"
APP_ID="${QUENLOFT_APP_ID:?}"
OUT="$BUILD/package-test"
fail=0
export QUENLOFT_TRACE=-1

field() { dpkg-deb -f "$DEB" "$1"; }
expect() {  # name, got, expected
  if [ "$2" != "$3" ]; then echo "FAIL $1"; echo "  got:      $2"; echo "  expected: $3"; fail=1; else echo "ok: $1"; fi
}
expect_match() {  # name, text, extended regular expression
  if grep -qE -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAIL $1: [$2] does not match /$3/"; fail=1; fi
}

build_package() {
  rm -rf "$OUT"
  # cmake --install inside cpack rewrites install_manifest.txt; keep the real one.
  local manifest="$BUILD/install_manifest.txt" saved=""
  [ -f "$manifest" ] && { saved="$(mktemp)"; cp -p "$manifest" "$saved"; }
  (cd "$BUILD" && cpack -G DEB -B "$OUT") > "$BUILD/package-test.log" 2>&1
  local rc=$?
  if [ -n "$saved" ]; then cp -p "$saved" "$manifest"; rm -f "$saved"; else rm -f "$manifest"; fi
  [ $rc = 0 ] || { echo "FAIL cpack"; cat "$BUILD/package-test.log"; exit 1; }
}

find_package() {
  DEB="$(ls "$OUT"/quenloft_"$VERSION"_*.deb 2>/dev/null | head -1)"
  [ -n "$DEB" ] || { echo "FAIL no quenloft_${VERSION}_*.deb in $OUT"; exit 1; }
}

if [ "$MODE" = build ]; then
  build_package
  find_package
  expect "file name" "$(basename "$DEB")" "quenloft_${VERSION}_$(dpkg --print-architecture).deb"
  expect "Package" "$(field Package)" quenloft
  expect "Version" "$(field Version)" "$VERSION"
  expect_match "Maintainer" "$(field Maintainer)" '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$'
  # dpkg-shlibdeps found the toolkit's libraries the modules link.
  depends="$(field Depends)"
  for lib in libc6 libstdc++6 libwxbase3.2-1 libwxgtk3.2-1; do
    expect_match "Depends on $lib" "$depends" "(^|, )${lib//+/\\+}( \\(|,|\$)"
  done
  expect_match "Recommends a Japanese font" "$(field Recommends)" 'fonts-ipafont-gothic|fonts-japanese'
  description="$(field Description)"
  expect_match "Description synopsis" "$(head -1 <<<"$description")" '^[a-z].{10,78}[^.]$'
  [ "$(wc -l <<<"$description")" -ge 5 ] && echo "ok: extended description" || { echo "FAIL no extended description"; fail=1; }

  contents="$(dpkg-deb -c "$DEB" | awk '{print $6}')"
  for f in ./usr/bin/quenloft ./usr/share/man/man1/quenloft.1.gz ./usr/share/doc/quenloft/copyright \
           ./usr/share/doc/quenloft/changelog.gz ./usr/share/doc/quenloft/examples/tour.txt \
           ./usr/share/applications/quenloft.desktop "./usr/share/metainfo/$APP_ID.metainfo.xml" \
           ./usr/share/icons/hicolor/48x48/apps/quenloft.png ./usr/share/icons/hicolor/256x256/apps/quenloft.png \
           ./usr/share/icons/hicolor/scalable/apps/quenloft.svg; do
    grep -qxF -- "$f" <<<"$contents" || { echo "FAIL package lacks $f"; fail=1; }
  done
  expect "modules in the private folder" "$(grep -E '/quenloft_(gui|base)\.so$' <<<"$contents" | xargs -n1 dirname | sort -u | grep -cE '^\./usr/lib/([a-z0-9_]+-linux-gnu[a-z0-9_]*/)?quenloft$')" 1

  # lintian: no error (warnings and notes are shown).
  lintian --fail-on error "$DEB" > "$OUT/lintian.txt" 2>&1; rc=$?
  grep -v 'running with root privileges' "$OUT/lintian.txt"
  expect "lintian reports no error" "$rc" 0

  # The packaged (stripped) program, unpacked: it runs and finds its modules.
  UNPACK="$OUT/unpacked"
  dpkg-deb -x "$DEB" "$UNPACK"
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
  cd "$WORK"
  printf 'Print(FileCopy("s.txt", "t.txt"))\nPrint("packaged")\n' > s.txt
  expect "unpacked --version" "$("$UNPACK/usr/bin/quenloft" --version)" "Quenloft ver $VERSION"
  expect "unpacked -s with the base module" "$("$UNPACK/usr/bin/quenloft" -s s.txt 2>&1)" $'true\n"packaged"'
  zcat "$UNPACK/usr/share/doc/quenloft/changelog.gz" | head -1 | grep -qF "quenloft ($VERSION)" ||
    { echo "FAIL changelog version"; fail=1; }
  grep -qF "version=\"$VERSION\"" "$UNPACK/usr/share/metainfo/$APP_ID.metainfo.xml" ||
    { echo "FAIL metainfo release version"; fail=1; }
  [ $fail = 0 ] && echo "package tests passed"
  exit $fail
fi

[ "$MODE" = install ] || { echo "usage: $0 build|install BUILD"; exit 2; }
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not root: the package is not installed on this machine (run the tests as root for dpkg -i and dpkg -r)"
command -v dpkg > /dev/null || skip "no dpkg on this machine"
find_package
# Leave the machine as it was: never replace or remove a Quenloft that is
# already there, packaged or installed by hand.
if dpkg-query -W -f='${Status}' quenloft 2>/dev/null | grep -q 'installed'; then
  skip "the quenloft package is already installed here; not replacing it"
fi
while read -r f; do
  f="${f#.}"
  [ -z "$f" ] || [ -d "$f" ] || [ ! -e "$f" ] || skip "$f already exists on this machine; not overwriting it"
done < <(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}')

# One test run at a time installs the package; dpkg's own lock may be held
# by someone else for a while.
exec 9> /tmp/quenloft-package-test.lock
flock -w 900 9 || { echo "FAIL waiting for /tmp/quenloft-package-test.lock"; exit 1; }
dpkg_retry() {
  local i out
  for i in $(seq 1 90); do
    out="$(DEBIAN_FRONTEND=noninteractive dpkg "$@" 2>&1)" && { echo "$out"; return 0; }
    grep -qi 'lock' <<<"$out" || { echo "$out"; return 1; }
    sleep 2
  done
  echo "$out"
  return 1
}
WORK="$(mktemp -d)"
removed=0
cleanup() {
  [ $removed = 1 ] || dpkg_retry -r quenloft > /dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

# Minimal systems (container images) may tell dpkg to leave out manual pages
# and documentation; this test needs the package's own.
dpkg_retry --path-include='/usr/share/man/man1/quenloft.1.gz' --path-include='/usr/share/doc/quenloft/*' \
  -i "$DEB" > "$WORK/dpkg-i.log" || { echo "FAIL dpkg -i"; cat "$WORK/dpkg-i.log"; exit 1; }
echo "ok: dpkg -i $(basename "$DEB")"
cd "$WORK"
hash -r
expect "quenloft on PATH" "$(command -v quenloft)" /usr/bin/quenloft
expect "--version from PATH" "$(quenloft --version)" "Quenloft ver $VERSION"
cp -r /usr/share/doc/quenloft/examples ex
(cd ex && quenloft -s tour.txt > "$WORK/tour.out" 2>&1); rc=$?
expect "quenloft -s tour.txt status" "$rc" 0
expect "quenloft -s tour.txt first line" "$(head -1 "$WORK/tour.out")" '"Quenloft tour"'
printf 'Print(FileCopy("f.txt", "g.txt"))\n' > f.txt
expect "installed base module" "$(quenloft -s f.txt 2>&1)" true
expect "man -w quenloft" "$(man -w quenloft 2>&1)" /usr/share/man/man1/quenloft.1.gz
MANWIDTH=80 man quenloft 2>&1 | grep -q 'QUENLOFT_TRACE' && echo "ok: man quenloft" || { echo "FAIL man quenloft"; fail=1; }

dpkg_retry -r quenloft > "$WORK/dpkg-r.log" || { echo "FAIL dpkg -r"; cat "$WORK/dpkg-r.log"; fail=1; }
removed=1
hash -r
status="$(dpkg-query -W -f='${Status}' quenloft 2>/dev/null)"
grep -q 'installed' <<<"$status" && ! grep -q 'not-installed' <<<"$status" && { echo "FAIL still installed: $status"; fail=1; }
[ -e /usr/bin/quenloft ] && { echo "FAIL /usr/bin/quenloft left behind"; fail=1; }
[ -e /usr/share/doc/quenloft ] && { echo "FAIL /usr/share/doc/quenloft left behind"; fail=1; }
[ $fail = 0 ] && echo "package install tests passed"
exit $fail
