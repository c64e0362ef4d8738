// Platform interface part: large memory blocks mapped straight from the system, for memory that
// is filled once and released at once (stored result rows). Include platform/platform.h.
#pragma once

#include <stddef.h>

namespace quarn::platform {

// Blocks are whole multiples of this size and start on such a boundary where the system maps
// memory in pages of this size (Linux transparent huge pages): a fresh page of that size costs
// about what one 4 KiB fault costs, and unmapping it is as quick.
constexpr size_t kLargeBlockGranule = size_t(2) << 20;

// A block of size bytes (a multiple of kLargeBlockGranule), zero-filled; where the system has
// huge pages it is aligned to kLargeBlockGranule and marked for them. Null when the system
// refuses.
void *large_block_map(size_t size);
// Gives the system back the bytes of a block from keep (a multiple of kLargeBlockGranule, below
// size) to size; the block is size bytes long until then and keep bytes long after.
void large_block_trim(void *block, size_t size, size_t keep);
// Releases a block of size bytes (its length after any trim).
void large_block_unmap(void *block, size_t size);

}  // namespace quarn::platform
