// The runtime's memory calls that the library uses internally (not exported). The exported
// wrappers, records and flags are in include/quarn/memory.h.
#pragma once

#include "quarn/memory.h"

// Bytes of an arena block header (next, left, size) and of a process-lifetime block header.
#define XO_BLOCK_HEADER_SIZE 16
// Standard size of a process-lifetime block.
#define XO_LIFETIME_BLOCK_SIZE 4088

extern "C" {

// A new block of length + 1 bytes holding the first length bytes of source and a NUL, or null.
char *xo_strndup(const char *source, size_t length, xo_flags flags);

// ---- arenas
// Sets up an arena whose blocks are about block_size bytes; with pre_alloc_size it allocates one
// block of that room up front, which free_root(XO_KEEP_PREALLOC) keeps.
void init_root(MEM_ROOT *root, size_t block_size, size_t pre_alloc_size);
// length bytes of arena memory aligned to 8, or null (after calling root->error_handler).
void *alloc_root(MEM_ROOT *root, size_t length);
// One piece holding several parts: pairs of (address of a pointer, length) ending with a null
// address. Each pointer receives the start of its share; returns the piece or null.
void *multi_alloc_root(MEM_ROOT *root, ...);
// length + 1 bytes holding length bytes of source and a NUL, or null.
char *strmake_root(MEM_ROOT *root, const char *source, size_t length);
// length bytes copied from source, or null.
void *memdup_root(MEM_ROOT *root, const void *source, size_t length);
// Releases (flags 0), keeps the preallocated block of (XO_KEEP_PREALLOC) or recycles without
// releasing (XO_MARK_BLOCKS_FREE) all memory of the arena; it stays usable.
void free_root(MEM_ROOT *root, xo_flags flags);
// Changes the block size and the preallocated block of an arena in use.
void reset_root_defaults(MEM_ROOT *root, size_t block_size, size_t pre_alloc_size);
// Makes the block containing pointer the preallocated block; no change when none contains it.
void set_prealloc_root(MEM_ROOT *root, char *pointer);

// ---- dynamic arrays
// As init_dynamic_array, starting on initial_buffer (room for initial_count elements), which is
// never freed when it lies right after the record.
xo_bool init_dynamic_array_buffer(DYNAMIC_ARRAY *array, uint32_t element_size, void *initial_buffer,
                                  uint32_t initial_count, uint32_t increment);
// Appends an uninitialised element and returns it, or null when the array cannot grow.
void *alloc_dynamic(DYNAMIC_ARRAY *array);
// Removes the last element and returns it (valid until the next growth), or null when empty.
void *pop_dynamic(DYNAMIC_ARRAY *array);
// Ensures room for element index; true on failure (nothing changed).
xo_bool reserve_dynamic(DYNAMIC_ARRAY *array, uint32_t index);

// ---- process-lifetime memory (valid until lifetime_free_all; callers serialise its use)
// Of the flags, XO_ZERO_FILL, XO_WARN_ON_ERROR and XO_FATAL_ON_ERROR count.
void *lifetime_alloc(size_t size, xo_flags flags);
char *lifetime_strdup(const char *text, xo_flags flags);
void *lifetime_memdup(const void *source, size_t length, xo_flags flags);
// Frees every block; called when the runtime ends.
void lifetime_free_all(void);

}  // extern "C"

namespace quarn {

// The element at index of an array (no bounds check: the caller knows index < elements).
inline void *dynamic_element(const DYNAMIC_ARRAY *array, uint32_t index) {
  return array->buffer + static_cast<size_t>(index) * array->size_of_element;
}

// The head of the process-lifetime block list (for tests of its block layout).
USED_MEM *lifetime_blocks();

// ---- large blocks straight from the system (platform/memory.h), for bulk memory filled once
// size bytes, a multiple of kLargeBlockGranule (platform/memory.h), zero-filled; null (errno
// ENOMEM in the thread's error slot) when the system refuses or a failure is injected.
void *large_block_allocate(size_t size);
// Returns the bytes from keep (a multiple of the granule) to size of a block to the system.
void large_block_shrink(void *block, size_t size, size_t keep);
// Releases a block of size bytes (its length after any shrink); null is ignored.
void large_block_release(void *block, size_t size);
// Bytes the process holds in large blocks (for measuring memory use).
size_t large_block_bytes();

}  // namespace quarn
