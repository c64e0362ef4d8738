// POSIX backend of the large blocks: anonymous mappings, over-mapped by one granule so that an
// aligned block can be cut out of them, and marked for transparent huge pages.
#include <sys/mman.h>

#include <stdint.h>

#include "platform/memory.h"

namespace quarn::platform {

void *large_block_map(size_t size) {
  const size_t mapped = size + kLargeBlockGranule;
  void *area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned = (start + kLargeBlockGranule - 1) & ~uintptr_t(kLargeBlockGranule - 1);
  // The unaligned head and the tail beyond the block go back at once.
  if (aligned > start) munmap(area, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + size) munmap(reinterpret_cast<void *>(aligned + size), end - aligned - size);
  void *block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
  (void)madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
  return block;
}

void large_block_trim(void *block, size_t size, size_t keep) {
  if (keep < size) munmap(static_cast<char *>(block) + keep, size - keep);
}

void large_block_unmap(void *block, size_t size) {
  if (block != nullptr) munmap(block, size);
}

}  // namespace quarn::platform
