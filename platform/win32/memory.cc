// Win32 backend of the large blocks: VirtualAlloc reservations committed whole (large pages
// would need a privilege the library does not ask for; the blocks are 64 KiB-aligned or better).
#include <windows.h>

#include "platform/memory.h"

namespace quarn::platform {

void *large_block_map(size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void large_block_trim(void *block, size_t size, size_t keep) {
  // A reservation is released only whole: the tail is decommitted and stays reserved.
  if (keep < size) VirtualFree(static_cast<char *>(block) + keep, size - keep, MEM_DECOMMIT);
}

void large_block_unmap(void *block, size_t size) {
  (void)size;
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace quarn::platform
