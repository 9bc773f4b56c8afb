#!/usr/bin/env bash
# Makes the desktop icons from the frame's icon (src/gui/Icon.h, a 32 x 32
# two-colour picture) into a folder (default data/icons): quenloft.svg, one
# square per pixel run, and quenloft-256.png (each pixel 8 x 8) and
# quenloft-48.png (smoothed down from the 256 one) with ImageMagick.
# Run it after changing the icon and commit what it writes; the desktop
# files test checks that the committed icons still match.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/data/icons}"
mkdir -p "$OUT"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# The XPM's strings, as a file ImageMagick reads.
{
  echo '/* XPM */'
  echo 'static char *quenloft[] = {'
  sed -n '/kQuenloftIconXpm\[\] = {/,/^};/p' "$ROOT/src/gui/Icon.h" | grep '^ *"'
  echo '};'
} > "$TMP/quenloft.xpm"

# The SVG: a black square, and a white rectangle per run of white pixels.
sed -n '/kQuenloftIconXpm\[\] = {/,/^};/p' "$ROOT/src/gui/Icon.h" | grep '^ *"' | tail -n +4 |
  sed 's/^ *"//; s/",*$//' |
  awk 'BEGIN {
         print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">"
         print "  <rect width=\"32\" height=\"32\" fill=\"#000000\"/>"
         printf "  <path fill=\"#FFFFFF\" d=\""
       }
       {
         y = NR - 1; x = 0; n = length($0)
         while (x < n) {
           if (substr($0, x + 1, 1) == ".") {
             s = x
             while (x < n && substr($0, x + 1, 1) == ".") x++
             printf "M%d %dh%dv1h-%dz", s, y, x - s, x - s
           } else x++
         }
       }
       END { print "\"/>"; print "</svg>" }' > "$OUT/quenloft.svg"

convert "$TMP/quenloft.xpm" -filter point -resize 256x256 -strip -define png:exclude-chunks=date,time \
  PNG24:"$OUT/quenloft-256.png"
convert "$OUT/quenloft-256.png" -filter box -resize 48x48 -strip -define png:exclude-chunks=date,time \
  PNG24:"$OUT/quenloft-48.png"
echo "make-icons: wrote $OUT/quenloft.svg, quenloft-256.png, quenloft-48.png"
