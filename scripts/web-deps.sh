#!/usr/bin/env bash
# Builds the game's libraries for the browser (Emscripten) from Debian's source packages of
# exactly the versions the desktop build links, into a cached prefix.
#
#   scripts/web-deps.sh            prints the prefix (building it first when it is missing)
#
# The sources come through apt-get with a sources list of our own (the machine's apt
# configuration is left alone); apt-get source checks every file against its .dsc. Lists
# and downloads stay under build-web/deps/. The built prefix is cached under
# ${XDG_CACHE_HOME:-~/.cache}/varnello-web/<key>, the key made of every package version and
# the flags below, so a fresh clone on the same machine reuses it. Nothing here is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
WORK=$ROOT/build-web/deps
JOBS=${NINJA_JOBS:-4}
export NODE_PATH=/usr/share/nodejs
log() { echo "web-deps: $*" >&2; }

# Source package and version of each library, taken from the installed desktop packages.
PKGS=(libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libchipmunk-dev
      libsqlite3-dev libplist-dev libfreetype-dev)
declare -A SRCVER
for p in "${PKGS[@]}"; do
    read -r name ver < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$p")
    SRCVER[$name]=$ver
done
CFLAGS_WEB="-O2"
RECIPE=3   # bump when the build steps below change
KEY=$( { for n in $(printf '%s\n' "${!SRCVER[@]}" | sort); do echo "$n=${SRCVER[$n]}"; done
         emcc --version | head -1; echo "$CFLAGS_WEB $RECIPE"; } | sha256sum | cut -c1-16)
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/varnello-web/$KEY
if [[ -f $CACHE/.complete ]]; then echo "$CACHE"; exit 0; fi

# --- fetch -----------------------------------------------------------------------------
APT=$WORK/apt
mkdir -p "$APT/parts" "$APT/lists/partial" "$APT/archives/partial" "$WORK/src"
sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$APT/parts/debian-src.sources"
APTOPT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT/parts"
        -o Dir::State::Lists="$APT/lists" -o Dir::Cache::Archives="$APT/archives"
        -o Debug::NoLocking=1)
if [[ ! -f $APT/lists/.updated ]]; then
    log "reading the source lists"
    apt-get "${APTOPT[@]}" update >&2
    touch "$APT/lists/.updated"
fi
for n in "${!SRCVER[@]}"; do
    v=${SRCVER[$n]}
    stamp=$WORK/src/.$n-$v
    [[ -f $stamp ]] && continue
    log "fetching $n $v"
    (cd "$WORK/src" && apt-get "${APTOPT[@]}" source --download-only "$n=$v" >&2)
    # apt-get has checked the files against the .dsc; dpkg-source checks them once more
    dsc=$(ls "$WORK/src/${n}_${v#*:}.dsc")
    rm -rf "$WORK/src/$n"
    dpkg-source -x "$dsc" "$WORK/src/$n" >&2
    touch "$stamp"
done

# --- build -----------------------------------------------------------------------------
S=$WORK/src
# Each step leaves a stamp, so a build cut short goes on where it stopped.
B=$WORK/build-$KEY
P=$WORK/prefix-$KEY
mkdir -p "$B" "$P/lib" "$P/include"
export CFLAGS="$CFLAGS_WEB" CXXFLAGS="$CFLAGS_WEB"
cm() {  # cm NAME SOURCE-DIR cmake-options...: a static CMake build installed into the prefix
    local name=$1 src=$2; shift 2
    [[ -f $B/.$name.done ]] && return 0
    log "building $name"
    emcmake cmake -S "$src" -B "$B/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_PREFIX_PATH="$P" -DCMAKE_FIND_ROOT_PATH="$P" \
        -DBUILD_SHARED_LIBS=OFF "$@" > "$B/$name.log" 2>&1 ||
        { tail -40 "$B/$name.log" >&2; exit 1; }
    cmake --build "$B/$name" -j "$JOBS" >> "$B/$name.log" 2>&1 &&
        cmake --install "$B/$name" >> "$B/$name.log" 2>&1 ||
        { tail -40 "$B/$name.log" >&2; exit 1; }
    touch "$B/.$name.done"
}

cm sdl2 "$S/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF

cm freetype "$S/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# PNG is the only picture format the game loads: stb_image reads it, no libpng needed.
img_off=()
for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
    img_off+=("-DSDL2IMAGE_$f=OFF")
done
cm sdl2_image "$S/libsdl2-image" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON "${img_off[@]}"

cm sdl2_ttf "$S/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

# The game's sounds are MP3 and WAV: dr_mp3 (built in) and the WAV loader, nothing else.
cm sdl2_mixer "$S/libsdl2-mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF

cm chipmunk "$S/chipmunk" -DBUILD_DEMOS=OFF -DBUILD_SHARED=OFF -DBUILD_STATIC=ON \
    -DINSTALL_STATIC=ON

# SQLite: the amalgamation is generated from the source tree by the host's compiler and
# tclsh, then compiled for the web. One thread, no extension loading.
if [[ ! -f $B/.sqlite.done ]]; then
log "building sqlite"
mkdir -p "$B/sqlite"
(cd "$B/sqlite" && env -u CFLAGS -u CXXFLAGS "$S/sqlite3/configure" --disable-tcl > native.log 2>&1 &&
    env -u CFLAGS -u CXXFLAGS make sqlite3.c >> native.log 2>&1) || { tail -40 "$B/sqlite/native.log" >&2; exit 1; }
emcc $CFLAGS_WEB -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
    -c "$B/sqlite/sqlite3.c" -o "$B/sqlite/sqlite3.o"
emar rcs "$P/lib/libsqlite3.a" "$B/sqlite/sqlite3.o"
cp "$B/sqlite/sqlite3.h" "$S/sqlite3/src/sqlite3ext.h" "$P/include/" 2>/dev/null ||
    cp "$B/sqlite/sqlite3.h" "$P/include/"
touch "$B/.sqlite.done"
fi

# libplist: the C library, compiled file by file (its autotools files would need autoreconf).
log "building libplist"
mkdir -p "$B/plist"
for f in base64 bytearray hashtable ptrarray time64 xplist bplist plist; do
    emcc $CFLAGS_WEB -I"$S/libplist/include" -I"$S/libplist" -I"$S/libplist/src" -I"$S/libplist/libcnary/include" \
        -DHAVE_STRNDUP -DHAVE_STRDUP -DHAVE_GMTIME_R -DHAVE_LOCALTIME_R -DHAVE_TIMEGM \
        -c "$S/libplist/src/$f.c" -o "$B/plist/$f.o"
done
for f in node node_list; do
    emcc $CFLAGS_WEB -I"$S/libplist/libcnary/include" -c "$S/libplist/libcnary/$f.c" -o "$B/plist/cnary_$f.o"
done
emar rcs "$P/lib/libplist-2.0.a" "$B/plist"/*.o
mkdir -p "$P/include/plist"
cp "$S/libplist/include/plist/plist.h" "$P/include/plist/"

# Into the cache, whole or not at all.
mkdir -p "$(dirname "$CACHE")"
rm -rf "$CACHE.tmp"
cp -a "$P" "$CACHE.tmp"
touch "$CACHE.tmp/.complete"
rm -rf "$CACHE"
mv "$CACHE.tmp" "$CACHE"
log "built into $CACHE"
echo "$CACHE"
