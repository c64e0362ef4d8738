#!/bin/sh
# Counts the instructions per row of the text-result benchmarks under callgrind: a figure that,
# unlike time, repeats exactly on a busy machine. Usage: sh scripts/bench-instructions.sh [rows]
set -eu
cd "$(dirname "$0")/.."
rows=${1:-100000}
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target bench_result >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # name, functions whose calls are counted
  name=$1; shift
  toggles=""
  for f in "$@"; do toggles="$toggles --toggle-collect=$f"; done
  # shellcheck disable=SC2086
  QUARN_BENCH_ONCE=1 QUARN_BENCH_ROWS=$rows valgrind --tool=callgrind $toggles \
    --callgrind-out-file="$out/$(echo "$name" | tr / _)" build/default/bin/bench_result \
    --benchmark_filter="^$name/iterations" >/dev/null 2>"$out/log"
  total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log")
  echo "$name: $((total / rows)) instructions per row"
}
count BM_BareRead net_read
count BM_UseResult quarn_read_query_result quarn_use_result quarn_fetch_row
count BM_StoreResult quarn_read_query_result quarn_store_result
count BM_UseResult/one_byte quarn_read_query_result quarn_use_result quarn_fetch_row
count BM_StoreResult/one_byte quarn_read_query_result quarn_store_result
