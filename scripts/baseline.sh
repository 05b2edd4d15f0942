#!/usr/bin/env bash
# scripts/baseline.sh BIN OUTDIR: six seeded headless games (autoplay, the tour, every challenge, a
# tall phone, a script, a continue) with their dumps, outputs, profiles and screenshots, for a
# change that must keep the game: run it on the binaries before and after and `diff -r` the two.
set -u
# A profile's rows are compared sorted: the store coalesces its writes by wall time, so the
# order in which rows first reach the file (and .dump lists them) varies from run to run.
BIN=$(readlink -f "$1"); OUT=$2
# OUTDIR is emptied first: refuse anything that is not a directory of its own (a device,
# a file, the root).
if [ -e "$OUT" ] && [ ! -d "$OUT" ] || [ "$(readlink -f "$OUT")" = / ]; then
    echo "baseline: $OUT is not a directory to fill" >&2; exit 2
fi
rm -rf "$OUT"; mkdir -p "$OUT"; cd "$OUT"
C="--headless --clock 1798761600 --tz UTC"
run() { name=$1; shift; "$BIN" $C --profile "$name.sqlite" --dump "$name.json" --screenshot "$name.png" "$@" 2>"$name.err" | sed -E "s/ at [0-9.]+ simulated frames\/s//" >"$name.out"; echo "exit ${PIPESTATUS[0]}" >>"$name.out"; sqlite3 "$name.sqlite" .dump 2>/dev/null | LC_ALL=C sort >"$name.sql"; rm -f "$name.sqlite"*; }
run autoplay3 --seed 3 --autoplay
run tour5 --seed 5 --autoplay --autoplay-tour --cohort 5 --set star=6000 --frames 9000
run challenges --seed 2 --autoplay-challenge all --set star=6000 --cohort 21
run tall7 --seed 7 --autoplay --frame-size 1080x2340 --frames 3000
printf '90 tap 240 160\n300 dump mid.json\n' > s1.txt
run script1 --seed 1 --script s1.txt --frames 600
printf '90 video-ready\n100 tap 240 160\n' > s2.txt
run cont1 --seed 1 --autoplay --autoplay-continue --script s2.txt --frames 4000
