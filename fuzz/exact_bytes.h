// Exactly sized heap copies of fuzz input, so that a read past either end is caught, and the
// sign of a comparison result: shared by the collation fuzz targets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace quarn::fuzz {

inline int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// An empty range points one past a one-byte block: never null, and still nothing readable.
struct Bytes {
  std::vector<unsigned char> storage;
  unsigned char *ptr;
  size_t size;
  Bytes(const uint8_t *data, size_t n) : storage(data, data + n), size(n) {
    if (n == 0) storage.resize(1);
    ptr = storage.data() + (n == 0 ? 1 : 0);
  }
  explicit Bytes(size_t n) : storage(n == 0 ? 1 : n), size(n) {
    ptr = storage.data() + (n == 0 ? 1 : 0);
  }
  const char *chars() const { return reinterpret_cast<const char *>(ptr); }
  char *chars() { return reinterpret_cast<char *>(ptr); }
};

}  // namespace quarn::fuzz
