#!/bin/sh
# The same tests under ThreadSanitizer: the library's threads code, the transports' helper
# threads in the tests and the test server's connection threads. A report fails the test.
set -eu
cd "$(dirname "$0")/.."
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan -j "$(nproc)"
