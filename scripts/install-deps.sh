#!/usr/bin/env bash
# Installs every Debian package needed to build Quenloft, run its tests
# (unit, golden scripts, GUI under Xvfb, sanitizer builds, the libFuzzer target
# built with clang), its benchmarks' basic tooling, and the Debian package
# with the checks of the installed program (lintian, desktop-file-validate,
# appstreamcli, groff and man, gio to start the desktop entry), and python3
# for the model checker of the language.
# Does nothing when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake make pkg-config
  libgtest-dev googletest
  libwxbase3.2-1 libwxgtk3.2-dev wx3.2-headers
  xvfb xauth x11-apps imagemagick xdotool libx11-dev
  fonts-ipafont-gothic fontconfig
  libc6 locales
  clang-14 libclang-rt-14-dev
  dpkg-dev file fakeroot lintian desktop-file-utils appstream groff man-db libglib2.0-bin procps
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
