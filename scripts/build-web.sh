#!/usr/bin/env bash
# Builds the game for the browser into build-web/: index.html, varnello.js, varnello.wasm
# and varnello.data (the resources and the cut-down fonts), the manifest and icons that let
# a phone install it, and sw.js, the worker that keeps it for offline play. Serve that
# folder, e.g.
#   python3 -m http.server -d build-web 8000
# and open http://<this machine>:8000/ on a phone on the same network.
#
# Installs what it needs (Debian's emscripten, python3-fonttools, the fonts the desktop
# draws with), builds the libraries once (scripts/web-deps.sh, cached), then the game.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-web
JOBS=${NINJA_JOBS:-4}

need=()
command -v emcc > /dev/null || need+=(emscripten)
[[ -d /usr/share/nodejs/acorn ]] || need+=(node-acorn)
/usr/bin/python3 -c 'import fontTools' 2> /dev/null || need+=(python3-fonttools)
command -v fc-match > /dev/null || need+=(fontconfig)
for f in fonts-dejavu-core fonts-liberation2 fonts-noto-cjk; do
    dpkg -s "$f" > /dev/null 2>&1 || need+=("$f")
done
command -v ninja > /dev/null || need+=(ninja-build)
command -v cmake > /dev/null || need+=(cmake)
dpkg -s libsdl2-dev > /dev/null 2>&1 || bash scripts/install-deps.sh
if ((${#need[@]})); then
    SUDO=; [[ $(id -u) == 0 ]] || SUDO=sudo
    $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi
# Emscripten's optimiser runs under node, which does not look in Debian's module folder.
export NODE_PATH=/usr/share/nodejs

PREFIX=$(bash scripts/web-deps.sh)

echo "build-web: fonts"
# Replaced only when they changed, so an unchanged set does not repack the data file.
rm -rf "$OUT/fonts.new"
/usr/bin/python3 scripts/web-fonts.py resources src "$OUT/fonts.new"
if diff -rq "$OUT/fonts.new" "$OUT/fonts" > /dev/null 2>&1; then
    rm -rf "$OUT/fonts.new"
else
    rm -rf "$OUT/fonts"
    mv "$OUT/fonts.new" "$OUT/fonts"
fi

echo "build-web: the game"
emcmake cmake -S . -B "$OUT/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVARNELLO_TESTS=OFF -DVARNELLO_BENCH=OFF -DVARNELLO_WEB_PREFIX="$PREFIX" \
    -DVARNELLO_WEB_FONTS="$OUT/fonts" > "$OUT/cmake.log" || { cat "$OUT/cmake.log"; exit 1; }
cmake --build "$OUT/cmake" -j "$JOBS" --target varnello_web

cp "$OUT/cmake/app/web/varnello.js" "$OUT/cmake/app/web/varnello.wasm" \
   "$OUT/cmake/app/web/varnello.data" app/web/index.html app/web/manifest.json "$OUT/"
rm -rf "$OUT/icons"
cp -r app/web/icons "$OUT/icons"

# The offline copy's worker: this build's version (a digest of every file it stores) and
# the list of those files. A build that changes nothing keeps its version.
FILES=(index.html manifest.json varnello.js varnello.wasm varnello.data)
for f in app/web/icons/*; do FILES+=("icons/${f##*/}"); done
VERSION=$( (cd "$OUT" && sha256sum "${FILES[@]}") | sha256sum | cut -c1-16)
LIST=$(printf "'%s', " "${FILES[@]}")
sed -e "s|@VERSION@|$VERSION|" -e "s|@FILES@|${LIST%, }|" app/web/sw.js > "$OUT/sw.js"
echo "build-web: $OUT/index.html ready; serve it with python3 -m http.server -d build-web"
