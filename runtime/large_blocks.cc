// Large blocks straight from the system (platform/memory.h) for the library's bulk memory:
// they count for the failure injection of the tests like every heap allocation, and the bytes
// they hold are tallied so that the memory use of a stored result can be measured.
#include <errno.h>

#include <atomic>

#include "platform/memory.h"
#include "runtime/alloc_failure.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace quarn {

namespace {

std::atomic<size_t> bytes_held{0};

}  // namespace

void *large_block_allocate(size_t size) {
  void *block = alloc_should_fail() ? nullptr : platform::large_block_map(size);
  if (block == nullptr) {
    set_thread_error_code(ENOMEM);
    return nullptr;
  }
  bytes_held.fetch_add(size, std::memory_order_relaxed);
  return block;
}

void large_block_shrink(void *block, size_t size, size_t keep) {
  if (keep >= size) return;
  platform::large_block_trim(block, size, keep);
  bytes_held.fetch_sub(size - keep, std::memory_order_relaxed);
}

void large_block_release(void *block, size_t size) {
  if (block == nullptr) return;
  platform::large_block_unmap(block, size);
  bytes_held.fetch_sub(size, std::memory_order_relaxed);
}

size_t large_block_bytes() { return bytes_held.load(std::memory_order_relaxed); }

}  // namespace quarn
