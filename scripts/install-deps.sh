#!/usr/bin/env bash
# Installs every Debian package that building, testing and playing Varnello needs.
# Packages already present are left alone; nothing is installed when all are there.
set -euo pipefail

PACKAGES=(
  # build (dpkg-dev: the hardening flags and the package's library dependencies)
  cmake ninja-build g++ pkg-config git dpkg-dev file
  # engine libraries
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libchipmunk-dev libplist-dev rapidjson-dev libsqlite3-dev libfontconfig-dev
  libunibreak-dev libx11-dev
  # fonts the labels resolve to (Latin, Cyrillic, Chinese, Japanese)
  fonts-dejavu-core fonts-liberation2 fonts-noto-cjk fontconfig
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  # headless screenshots of the real window, resource tools
  xvfb xauth python3 python3-pil python3-numpy lame
  # the package's checks (the install test)
  lintian desktop-file-utils appstream
  # the real-window test (tests/window): a window manager, input, window pictures, resources
  openbox xdotool x11-apps x11-utils x11-xserver-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is already installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
