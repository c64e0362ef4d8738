// Allocation-failure injection for tests ("torture" runs): every heap allocation of the library
// (xo_malloc, xo_realloc and the process-lifetime pool) made by the calling thread is counted,
// and the n-th one can be made to fail as if the heap were exhausted (errno ENOMEM).
//
//   uint64_t n = quarn::torture_allocations([] { ...set up, call, check, clean up... });
//
// runs the body once to count its allocations, then once more for each of them with that
// allocation failing. The body must release what it allocated and check that every failure is
// reported, not crash; the counts are per thread, so other threads are unaffected.
#pragma once

#include <stdint.h>

namespace quarn {

// Counts from 0 again and stops failing.
void alloc_failure_reset();
// Allocations attempted by this thread since the last reset.
uint64_t alloc_count();
// Lets `successes` more allocations of this thread succeed, then fails the next one (and, with
// every_later set, all allocations after it) until the next reset.
void alloc_fail_after(uint64_t successes, bool every_later = false);
// Whether an injected failure has happened since the last reset.
bool alloc_failure_injected();

// Called by the heap layer before each allocation: true when this one must fail.
bool alloc_should_fail();

// Runs body once counting its allocations, then once per allocation with that one failing.
// Returns the number of allocations of the first run.
template <class Body>
uint64_t torture_allocations(Body body) {
  alloc_failure_reset();
  body();
  const uint64_t total = alloc_count();
  for (uint64_t i = 0; i < total; ++i) {
    alloc_failure_reset();
    alloc_fail_after(i);
    body();
  }
  alloc_failure_reset();
  return total;
}

}  // namespace quarn
