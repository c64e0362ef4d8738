#!/bin/sh
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Fewer cycles of the many-threads test than the default build's 1000 per thread.
export QUARN_STRESS_CYCLES="${QUARN_STRESS_CYCLES:-200}"
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
