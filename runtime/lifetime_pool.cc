// The process-lifetime pool: memory handed out piece by piece from one process-wide list of
// blocks and freed only all together when the runtime ends. Callers serialise its use.
#include <errno.h>
#include <string.h>

#include "runtime/heap.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace {

constexpr size_t kHeader = XO_BLOCK_HEADER_SIZE;
constexpr size_t kStandardBlock = XO_LIFETIME_BLOCK_SIZE;

USED_MEM *lifetime_head = nullptr;

}  // namespace

namespace quarn {

USED_MEM *lifetime_blocks() { return lifetime_head; }

}  // namespace quarn

extern "C" {

// Takes the first block with enough space left, or appends a new one. Pieces cannot be returned
// singly; they stay valid until lifetime_free_all.
void *lifetime_alloc(size_t size, xo_flags flags) {
  // Rounding up to a multiple of 8, so 13 takes 16, keeps every piece at a multiple of 8 from the
  // end of the header.
  size = (size + 7) & ~static_cast<size_t>(7);
  // Block sizes are kept in 32 bits, so the request plus its header has to fit there.
  if (size > UINT32_MAX - kHeader) {
    quarn::set_thread_error_code(ENOMEM);
    if (flags & (XO_FATAL_ON_ERROR | XO_WARN_ON_ERROR)) {
      xo_raise_error(XO_ERR_OUT_OF_MEMORY, XO_MSG_BELL | XO_MSG_WAIT, UINT32_MAX);
    }
    return nullptr;
  }
  // link points at the pointer to follow, so after the search it is either the block found or the
  // empty place at the tail; an empty list needs no special case.
  USED_MEM **link = &lifetime_head;
  size_t max_left = 0;
  while (*link != nullptr && (*link)->left < size) {
    if ((*link)->left > max_left) max_left = (*link)->left;
    link = &(*link)->next;
  }
  USED_MEM *block = *link;
  if (block == nullptr) {
    size_t block_size = size + kHeader;
    // A small request gets a standard block only if each block passed over has less than a quarter
    // of one left. Otherwise the new block is made to measure, and the larger remainder stays
    // available for smaller requests.
    if (block_size < kStandardBlock && 4 * max_left < kStandardBlock) block_size = kStandardBlock;
    block = static_cast<USED_MEM *>(quarn::heap_allocate(block_size));
    if (block == nullptr) {
      quarn::set_thread_error_code(errno);
      if (flags & (XO_FATAL_ON_ERROR | XO_WARN_ON_ERROR)) {
        xo_raise_error(XO_ERR_OUT_OF_MEMORY, XO_MSG_BELL | XO_MSG_WAIT,
                       static_cast<unsigned int>(block_size));
      }
      return nullptr;
    }
    block->next = nullptr;
    block->size = static_cast<uint32_t>(block_size);
    block->left = static_cast<uint32_t>(block_size - kHeader);
    *link = block;
  }
  // The used part, header included, is size minus left. In a new block that equals the header, so
  // the first piece starts right behind it, and after a piece of 16 bytes the next starts 16
  // further on.
  char *result = reinterpret_cast<char *>(block) + (block->size - block->left);
  block->left -= static_cast<uint32_t>(size);
  if (flags & XO_ZERO_FILL) memset(result, 0, size);
  return result;
}

char *lifetime_strdup(const char *text, xo_flags flags) {
  return static_cast<char *>(lifetime_memdup(text, strlen(text) + 1, flags));
}

void *lifetime_memdup(const void *source, size_t length, xo_flags flags) {
  void *copy = lifetime_alloc(length, flags);
  if (copy != nullptr && length != 0) memcpy(copy, source, length);
  return copy;
}

void lifetime_free_all(void) {
  USED_MEM *block = lifetime_head;
  while (block != nullptr) {
    // The link lives inside the block, so it has to be read before the block is released.
    USED_MEM *next = block->next;
    quarn::heap_release(block);
    block = next;
  }
  // Clearing the head lets a later allocation start a fresh list instead of walking freed blocks.
  lifetime_head = nullptr;
}

}  // extern "C"
