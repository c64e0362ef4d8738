// The process heap as the runtime's allocators see it: every call counts for the allocation
// failure injection of the tests (runtime/alloc_failure.h) and fails with errno ENOMEM when a
// failure is injected.
#pragma once

#include <stddef.h>

namespace quarn {

void *heap_allocate(size_t size);
void *heap_reallocate(void *pointer, size_t size);
void heap_release(void *pointer);

// Ends the process with exit code 1 after an XO_FATAL_ON_ERROR allocation failed and was
// reported. The only place of the library that ends the process.
[[noreturn]] void end_process_after_fatal_error();

}  // namespace quarn
