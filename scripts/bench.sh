#!/bin/sh
# Builds the benchmarks (default preset) and runs them all; each prints its own baseline beside
# it, measured in the same run. Ends with one table of the figures that have a target: the
# measure, its ratio of medians with the spread of paired runs, the target, and whether it is met.
set -eu
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "${QUARN_BUILD_JOBS:-6}"
table=$(mktemp)
trap 'rm -f "$table"' EXIT
for b in build/default/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if ! QUARN_BENCH_TABLE="$table" "$b" "$@"; then
    printf '%s\t-\t-\t-\tFAILED (the program did not finish)\n' "$(basename "$b")" >>"$table"
  fi
done
echo
echo "== targets (ratios of medians, measured side by side in one run)"
{
  printf 'measure\tratio\tspread\ttarget\tresult\n'
  cat "$table"
} | column -t -s "$(printf '\t')"
