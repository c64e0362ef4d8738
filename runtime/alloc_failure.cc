// Per-thread allocation counting and failure injection (see alloc_failure.h).
#include "runtime/alloc_failure.h"

namespace quarn {

namespace {

struct InjectionState {
  uint64_t count = 0;             // allocations seen since the last reset
  uint64_t fail_at = UINT64_MAX;  // index of the allocation that fails
  bool every_later = false;
  bool injected = false;
};

thread_local InjectionState injection;

}  // namespace

void alloc_failure_reset() { injection = InjectionState{}; }

uint64_t alloc_count() { return injection.count; }

void alloc_fail_after(uint64_t successes, bool every_later) {
  injection.fail_at = injection.count + successes;
  injection.every_later = every_later;
}

bool alloc_failure_injected() { return injection.injected; }

bool alloc_should_fail() {
  const uint64_t index = injection.count++;
  const bool fail =
      index == injection.fail_at || (injection.every_later && index > injection.fail_at);
  if (fail) injection.injected = true;
  return fail;
}

}  // namespace quarn
