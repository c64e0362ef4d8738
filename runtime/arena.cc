// MEM_ROOT arenas: memory carved from a few large blocks, released all at once. Blocks with room
// form the `free` list (oldest first, first fit); blocks considered full go to `used`.
#include <stdarg.h>
#include <string.h>

#include <initializer_list>

#include "runtime/memory.h"

namespace {

constexpr size_t kHeader = XO_BLOCK_HEADER_SIZE;
constexpr size_t kMinMalloc = 32;
// The first free block leaves the free list after this many misses when its room is small.
constexpr uint32_t kFirstBlockMissLimit = 10;
constexpr uint32_t kDropRoomLimit = 4096;

size_t align8(size_t length) { return (length + 7) & ~static_cast<size_t>(7); }

// The caller's block size less the 32 bytes kept for the heap's own bookkeeping; a block size
// below that gives every request a block of its own instead of wrapping around.
size_t usable_block_size(size_t block_size) {
  return block_size > kMinMalloc ? block_size - kMinMalloc : 0;
}

char *block_start(USED_MEM *block) { return reinterpret_cast<char *>(block); }

}  // namespace

extern "C" {

void init_root(MEM_ROOT *root, size_t block_size, size_t pre_alloc_size) {
  root->free = nullptr;
  root->used = nullptr;
  root->pre_alloc = nullptr;
  root->min_malloc = kMinMalloc;
  root->block_size = usable_block_size(block_size);
  root->block_num = 4;
  root->first_block_usage = 0;
  root->error_handler = nullptr;
  if (pre_alloc_size == 0) return;
  auto *block = static_cast<USED_MEM *>(xo_malloc(pre_alloc_size + kHeader, 0));
  if (block == nullptr) return;
  block->next = nullptr;
  block->left = static_cast<uint32_t>(pre_alloc_size);
  block->size = static_cast<uint32_t>(pre_alloc_size + kHeader);
  root->free = block;
  root->pre_alloc = block;
}

void *alloc_root(MEM_ROOT *root, size_t length) {
  length = align8(length);
  // A block's counts are 32 bits: a request that cannot fit one fails like an exhausted heap.
  if (length > UINT32_MAX - kHeader) {
    if (root->error_handler != nullptr) root->error_handler();
    return nullptr;
  }
  USED_MEM **link = &root->free;
  if (*link != nullptr && (*link)->left < length) {
    if (root->first_block_usage++ >= kFirstBlockMissLimit && (*link)->left < kDropRoomLimit) {
      USED_MEM *full = *link;
      *link = full->next;
      full->next = root->used;
      root->used = full;
      root->first_block_usage = 0;
    }
  }
  while (*link != nullptr && (*link)->left < length) link = &(*link)->next;
  USED_MEM *block = *link;
  if (block == nullptr) {
    size_t size = root->block_size * (root->block_num >> 2);
    if (size < length + kHeader) size = length + kHeader;
    if (size > UINT32_MAX) size = length + kHeader;
    block = static_cast<USED_MEM *>(xo_malloc(size, XO_WARN_ON_ERROR));
    if (block == nullptr) {
      if (root->error_handler != nullptr) root->error_handler();
      return nullptr;
    }
    root->block_num++;
    block->next = nullptr;
    block->size = static_cast<uint32_t>(size);
    block->left = static_cast<uint32_t>(size - kHeader);
    *link = block;  // link is the end of the free list here
  }
  void *result = block_start(block) + (block->size - block->left);
  block->left -= static_cast<uint32_t>(length);
  if (block->left < root->min_malloc) {
    *link = block->next;
    block->next = root->used;
    root->used = block;
    root->first_block_usage = 0;
  }
  return result;
}

void *multi_alloc_root(MEM_ROOT *root, ...) {
  va_list arguments;
  size_t total = 0;
  va_start(arguments, root);
  while (va_arg(arguments, char **) != nullptr) total += align8(va_arg(arguments, size_t));
  va_end(arguments);
  char *start = static_cast<char *>(alloc_root(root, total));
  if (start == nullptr) return nullptr;
  char *next = start;
  va_start(arguments, root);
  while (char **pointer = va_arg(arguments, char **)) {
    *pointer = next;
    next += align8(va_arg(arguments, size_t));
  }
  va_end(arguments);
  return start;
}

char *strmake_root(MEM_ROOT *root, const char *source, size_t length) {
  char *copy = static_cast<char *>(alloc_root(root, length + 1));
  if (copy == nullptr) return nullptr;
  if (length != 0) memcpy(copy, source, length);
  copy[length] = '\0';
  return copy;
}

char *strdup_root(MEM_ROOT *root, const char *text) {
  return strmake_root(root, text, strlen(text));
}

void *memdup_root(MEM_ROOT *root, const void *source, size_t length) {
  void *copy = alloc_root(root, length);
  if (copy != nullptr && length != 0) memcpy(copy, source, length);
  return copy;
}

void free_root(MEM_ROOT *root, xo_flags flags) {
  root->first_block_usage = 0;
  if (flags & XO_MARK_BLOCKS_FREE) {
    USED_MEM **link = &root->free;
    for (; *link != nullptr; link = &(*link)->next) (*link)->left = (*link)->size - kHeader;
    *link = root->used;
    for (; *link != nullptr; link = &(*link)->next) (*link)->left = (*link)->size - kHeader;
    root->used = nullptr;
    return;
  }
  if (!(flags & XO_KEEP_PREALLOC)) root->pre_alloc = nullptr;
  for (USED_MEM *list : {root->used, root->free}) {
    while (list != nullptr) {
      USED_MEM *next = list->next;
      if (list != root->pre_alloc) xo_no_flags_free(list);
      list = next;
    }
  }
  root->used = nullptr;
  root->free = nullptr;
  if (root->pre_alloc != nullptr) {
    root->free = root->pre_alloc;
    root->free->left = root->pre_alloc->size - kHeader;
    root->free->next = nullptr;
  }
  root->block_num = 4;
}

void reset_root_defaults(MEM_ROOT *root, size_t block_size, size_t pre_alloc_size) {
  root->block_size = usable_block_size(block_size);
  if (pre_alloc_size == 0) {
    root->pre_alloc = nullptr;
    return;
  }
  const size_t wanted = pre_alloc_size + kHeader;
  if (root->pre_alloc != nullptr && root->pre_alloc->size == wanted) return;
  USED_MEM **link = &root->free;
  while (*link != nullptr) {
    USED_MEM *block = *link;
    if (block->size == wanted) {
      root->pre_alloc = block;
      return;
    }
    if (block->left + kHeader == block->size) {
      // An entirely free block of another size: give it back. It may be the old pre_alloc.
      if (block == root->pre_alloc) root->pre_alloc = nullptr;
      *link = block->next;
      xo_no_flags_free(block);
    } else {
      link = &block->next;
    }
  }
  auto *block = static_cast<USED_MEM *>(xo_malloc(wanted, 0));
  if (block == nullptr) {
    root->pre_alloc = nullptr;
    return;
  }
  block->size = static_cast<uint32_t>(wanted);
  block->left = static_cast<uint32_t>(pre_alloc_size);
  block->next = nullptr;
  *link = block;
  root->pre_alloc = block;
}

void set_prealloc_root(MEM_ROOT *root, char *pointer) {
  for (USED_MEM *list : {root->used, root->free}) {
    for (USED_MEM *block = list; block != nullptr; block = block->next) {
      char *start = block_start(block);
      if (pointer >= start && pointer < start + block->size) {
        root->pre_alloc = block;
        return;
      }
    }
  }
}

}  // extern "C"
