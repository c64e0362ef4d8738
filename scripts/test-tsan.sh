#!/bin/sh
# The same tests under ThreadSanitizer: the library's threads code, the transports' helper
# threads in the tests and the test server's connection threads. A report fails the test.
set -eu
cd "$(dirname "$0")/.."
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The many-threads test does 1000 cycles per thread in the default build; here each costs many
# times more, and a race shows within a few dozen.
export QUARN_STRESS_CYCLES="${QUARN_STRESS_CYCLES:-50}"
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
# Without address randomisation: gcc's TSan runtime cannot start under the wider randomisation
# of some kernels (vm.mmap_rnd_bits above 28), and the children inherit the setting.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  setarch "$(uname -m)" -R ctest --preset tsan -j "$(nproc)"
else
  ctest --preset tsan -j "$(nproc)"
fi
