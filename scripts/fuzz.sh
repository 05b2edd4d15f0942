#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (ASan + UBSan) in build-fuzz/ and runs each
# for a fixed time, all targets side by side.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 s, every target in fuzz/targets
# New corpus entries go to build-fuzz/corpus/<target>/ (seeded from fuzz/corpus/<target>/);
# a crash leaves its input in build-fuzz/crashers/<target>/ and makes the script fail.
# Copy such an input into fuzz/crashers/<target>/ once fixed: the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for f in fuzz/targets/*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNELLO_FUZZ=ON -DVARNELLO_TESTS=OFF -DVARNELLO_BENCH=OFF -DVARNELLO_SANITIZE=OFF >/dev/null
ninja -C "$BUILD_DIR" -j "${NINJA_JOBS:-4}" $(printf 'fuzz/fuzz_%s ' "${TARGETS[@]}")

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
pids=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD_DIR/corpus/$t" "$BUILD_DIR/crashers/$t"
  cp -n fuzz/corpus/"$t"/* "$BUILD_DIR/corpus/$t/" 2>/dev/null || true
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  "$BUILD_DIR/fuzz/fuzz_$t" "$BUILD_DIR/corpus/$t" "${dict[@]}" \
    -max_total_time="$SECONDS_PER_TARGET" -max_len=262144 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$BUILD_DIR/crashers/$t/" >"$BUILD_DIR/fuzz_$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!TARGETS[@]}"; do
  t=${TARGETS[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: clean ($(grep -E '^#[0-9]+' "$BUILD_DIR/fuzz_$t.log" | tail -1 | cut -c1-90))"
  else
    failed=1
    echo "fuzz $t: FAILED; log $BUILD_DIR/fuzz_$t.log, input(s):"
    ls "$BUILD_DIR/crashers/$t/"
  fi
done
exit $failed
