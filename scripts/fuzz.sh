#!/bin/sh
# Builds every libFuzzer target (clang) and runs each for a bounded time (default 60 s).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
found=0
for t in build/fuzz/bin/fuzz_*; do
  [ -x "$t" ] || continue
  found=1
  name=$(basename "$t")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/${name#fuzz_}"
  echo "== $name ($seconds s)"
  if [ -d "$seeds" ]; then
    "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "$seeds"
  else
    "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus"
  fi
done
[ $found = 1 ] || echo "no fuzz targets"
