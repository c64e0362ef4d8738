// Every registered collation's compare, sort_key, like_range, wildcard_compare, hash, find and
// casecmp on arbitrary bytes. Input: one byte choosing the collation, one byte choosing where
// the rest splits into a text and a pattern.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "charsets/registry.h"
#include "quarn/runtime.h"

namespace {

std::vector<CHARSET_INFO *> collations;

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xo_init();
  for (uint32_t n = 1; n < 255; n++) {
    CHARSET_INFO *cs = charset_by_number(n, 0);
    if (cs != nullptr) collations.push_back(cs);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || collations.empty()) return 0;
  const CHARSET_INFO *cs = collations[data[0] % collations.size()];
  size_t split = data[1] % (size - 1);
  // separate heap copies, so that reading past either end is caught
  std::vector<unsigned char> a(data + 2, data + 2 + split);
  std::vector<unsigned char> b(data + 2 + split, data + size);
  const COLLATION_OPS *ops = cs->collation_ops;

  int ab = ops->compare(cs, a.data(), a.size(), b.data(), b.size(), 0);
  int ba = ops->compare(cs, b.data(), b.size(), a.data(), a.size(), 0);
  if (cs->max_char_len == 1 && sign(ab) != -sign(ba)) __builtin_trap();  // single-byte orders are antisymmetric
  ops->compare(cs, a.data(), a.size(), b.data(), b.size(), 1);
  ops->compare_padded(cs, a.data(), a.size(), b.data(), b.size(), 0);

  size_t room = ops->sort_key_length(cs, a.size());
  std::vector<unsigned char> key(room + 1, 0xAA);
  if (ops->sort_key(cs, key.data(), room, a.data(), a.size()) != room) __builtin_trap();
  if (key[room] != 0xAA) __builtin_trap();

  size_t like_room = b.size() % 64;
  std::vector<char> low(like_room), high(like_room);
  size_t low_length = 0, high_length = 0;
  ops->like_range(cs, reinterpret_cast<const char *>(b.data()), b.size(), '\\', '_', '%',
                  like_room, low.data(), high.data(), &low_length, &high_length);
  if (low_length > like_room || high_length > like_room) __builtin_trap();

  ops->wildcard_compare(cs, reinterpret_cast<const char *>(a.data()),
                        reinterpret_cast<const char *>(a.data() + a.size()),
                        reinterpret_cast<const char *>(b.data()),
                        reinterpret_cast<const char *>(b.data() + b.size()), '\\', '_', '%');

  uint32_t nr1 = 1, nr2 = 4;
  ops->hash(cs, a.data(), a.size(), &nr1, &nr2);
  CHARSET_MATCH matches[2];
  ops->find(cs, reinterpret_cast<const char *>(a.data()), a.size(),
            reinterpret_cast<const char *>(b.data()), b.size(), matches, 2);
  if (ops->casecmp != nullptr) {
    std::string sa(a.begin(), a.end()), sb(b.begin(), b.end());
    ops->casecmp(cs, sa.c_str(), sb.c_str());
  }
  return 0;
}
