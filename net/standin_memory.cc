// Stand-in heap wrappers; the runtime engineer's runtime/memory*.cc replaces this file.
#include "net/standin_memory.h"

#include <stdlib.h>
#include <string.h>

// Wraps the C heap, asking for one byte when the size is zero, so a null result means that memory
// ran out.
extern "C" void *xo_malloc(size_t size, uint32_t flags) {
  void *block = malloc(size ? size : 1);
  if (block && (flags & XO_ZERO_FILL)) memset(block, 0, size ? size : 1);
  return block;
}

// Bytes added by growing a block are not cleared.
extern "C" void *xo_realloc(void *pointer, size_t size, uint32_t flags) {
  if (!pointer && (flags & XO_ALLOW_NULL)) return xo_malloc(size, flags);
  return realloc(pointer, size ? size : 1);
}

extern "C" void xo_no_flags_free(void *pointer) { free(pointer); }
