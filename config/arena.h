// A small arena for the option-file loader: blocks chained together and released at once, so
// that the vector load_defaults returns (and every option text in it) goes with one call.
#ifndef QUARN_CONFIG_ARENA_H
#define QUARN_CONFIG_ARENA_H

#include <stddef.h>

namespace quarn::cfg {

struct ArenaBlock;

struct Arena {
  ArenaBlock *blocks = nullptr;
  size_t block_size = 512;

  void *take(size_t size);             // null when out of memory
  char *copy(const char *text, size_t length);
  void release_all();
};

}  // namespace quarn::cfg

#endif
