// The Unicode (UCA) collations of utf8 and ucs2 on arbitrary bytes: compare, compare_padded,
// sort_key, hash, like_range and wildcard_compare, with the properties that must hold between
// them (antisymmetric order, sort keys ordered as the padded comparison, LIKE ranges holding
// every match). Input: one byte choosing the collation, one choosing where the rest splits into
// a text and a pattern.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "charsets/registry.h"
#include "fuzz/exact_bytes.h"
#include "quarn/runtime.h"

namespace {

std::vector<CHARSET_INFO *> collations;

using quarn::fuzz::Bytes;
using quarn::fuzz::sign;

int padded(const CHARSET_INFO *cs, const unsigned char *a, size_t an, const unsigned char *b,
           size_t bn) {
  return sign(cs->collation_ops->compare_padded(cs, a, an, b, bn, 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xo_init();
  for (uint32_t n = 128; n <= 210; n++) {
    CHARSET_INFO *cs = charset_by_number(n, 0);
    if (cs != nullptr && cs->collation_ops->casecmp == nullptr && (cs->state & CHARSET_UNICODE))
      collations.push_back(cs);  // the UCA tables are the Unicode ones without casecmp
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || collations.empty()) return 0;
  const CHARSET_INFO *cs = collations[data[0] % collations.size()];
  size_t split = data[1] % (size - 1);
  Bytes a(data + 2, split), b(data + 2 + split, size - 2 - split);
  const COLLATION_OPS *ops = cs->collation_ops;

  int ab = ops->compare(cs, a.ptr, a.size, b.ptr, b.size, 0);
  int ba = ops->compare(cs, b.ptr, b.size, a.ptr, a.size, 0);
  if (sign(ab) != -sign(ba)) __builtin_trap();
  if (ops->compare(cs, a.ptr, a.size, a.ptr, a.size, 0) != 0) __builtin_trap();
  ops->compare(cs, a.ptr, a.size, b.ptr, b.size, 1);
  int padded_ab = padded(cs, a.ptr, a.size, b.ptr, b.size);
  if (padded_ab != -padded(cs, b.ptr, b.size, a.ptr, a.size)) __builtin_trap();

  // Keys of room enough for both strings order them as the padded comparison does.
  size_t room = ops->sort_key_length(cs, a.size > b.size ? a.size : b.size) + (data[1] & 1);
  Bytes key_a(room), key_b(room);
  if (ops->sort_key(cs, key_a.ptr, room, a.ptr, a.size) != room) __builtin_trap();
  if (ops->sort_key(cs, key_b.ptr, room, b.ptr, b.size) != room) __builtin_trap();
  if (room > 0 && sign(memcmp(key_a.ptr, key_b.ptr, room)) != padded_ab) __builtin_trap();

  uint32_t nr1 = 1, nr2 = 4;
  ops->hash(cs, a.ptr, a.size, &nr1, &nr2);

  // A pattern's range, with room for the whole pattern and the text, holds every text it
  // matches (keys are as long as the longest value they describe).
  size_t like_room = 3 * (a.size + b.size) + 6;
  Bytes low(like_room), high(like_room);
  size_t low_length = 0, high_length = 0;
  ops->like_range(cs, b.chars(), b.size, '\\', '_', '%', like_room, low.chars(), high.chars(),
                  &low_length, &high_length);
  if (low_length > like_room || high_length > like_room) __builtin_trap();
  int like = ops->wildcard_compare(cs, a.chars(), a.chars() + a.size, b.chars(), b.chars() + b.size,
                                   '\\', '_', '%');
  if (like < -1 || like > 1) __builtin_trap();
  if (like == 0 && (padded(cs, low.ptr, low_length, a.ptr, a.size) > 0 ||
                    padded(cs, a.ptr, a.size, high.ptr, high_length) > 0)) {
    __builtin_trap();
  }

  // Small rooms never write past the room.
  size_t small = data[1] % 8;
  Bytes tiny_key(small), tiny_low(small), tiny_high(small);
  ops->sort_key(cs, tiny_key.ptr, small, a.ptr, a.size);
  ops->like_range(cs, b.chars(), b.size, '\\', '_', '%', small, tiny_low.chars(), tiny_high.chars(),
                  &low_length, &high_length);
  return 0;
}
