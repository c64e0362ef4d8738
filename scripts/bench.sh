#!/bin/sh
# Builds the benchmarks (default preset) and runs them all; each prints its own baseline beside it.
set -eu
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
for b in build/default/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
