#!/usr/bin/env bash
# Set-up, build and every test: the main build (warnings as errors), the song
# and lyrics tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# fuzz run of the MIDI file reader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== build"
bash scripts/build.sh
echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600) | tee "$logs/main.txt"

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLYRIVO_SANITIZE=ON \
  -DLYRIVO_GUI=OFF -DLYRIVO_PLAYBACK=OFF -DLYRIVO_BENCH=OFF -DLYRIVO_WERROR=ON >/dev/null
cmake --build build-asan --target song_tests lyrics_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -L "song|lyrics" --timeout 900) \
  | tee "$logs/asan.txt"

if ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "== fuzz"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLYRIVO_FUZZ=ON -DLYRIVO_GUI=OFF -DLYRIVO_PLAYBACK=OFF -DLYRIVO_BENCH=OFF -DLYRIVO_TESTS=OFF >/dev/null
  cmake --build build-fuzz
  seconds=${LYRIVO_FUZZ_SECONDS:-60}
  for f in build-fuzz/fuzz/fuzz_*; do
    name=$(basename "$f")
    work=$(mktemp -d)
    cp -r "fuzz/corpus/${name#fuzz_}/." "$work/" 2>/dev/null || true
    "$f" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work" 2>&1 | tail -n 12
    rm -rf "$work"
  done
fi
# One closing line over both test runs.
total=$(cat "$logs"/*.txt | awk '/tests failed out of/ {n += $NF} END {print n + 0}')
echo "tests: $total passed, 0 failed"
