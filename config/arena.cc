/*
 * Rounds each request up to 16 bytes and cuts it from the newest block of a chain, adding a block
 * when that one is too full. Single pieces cannot be given back; release_all frees the whole
 * chain.
 */
#include "config/arena.h"

#include <string.h>

#include "config/support.h"

namespace quarn::cfg {

struct ArenaBlock {
  ArenaBlock *next;
  size_t used;
  size_t size;
  alignas(16) unsigned char data[1];
};

void *Arena::take(size_t size) {
  size = (size + 15) & ~size_t{15};
  if (!blocks || blocks->size - blocks->used < size) {
    // A request above block_size gets a block of exactly its own size.
    size_t room = size > block_size ? size : block_size;
    auto *b = static_cast<ArenaBlock *>(alloc(offsetof(ArenaBlock, data) + room));
    if (!b) return nullptr;
    b->next = blocks;
    b->used = 0;
    b->size = room;
    blocks = b;
  }
  void *p = blocks->data + blocks->used;
  blocks->used += size;
  return p;
}

char *Arena::copy(const char *text, size_t length) {
  char *p = static_cast<char *>(take(length + 1));
  if (p) {
    memcpy(p, text, length);
    p[length] = '\0';
  }
  return p;
}

void Arena::release_all() {
  while (blocks) {
    ArenaBlock *next = blocks->next;
    release(blocks);
    blocks = next;
  }
}

}  // namespace quarn::cfg
