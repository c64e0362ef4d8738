// Every registered collation's compare, sort_key, like_range, wildcard_compare, hash, find and
// casecmp on arbitrary bytes; for the single-byte ones also that strings equal under the padded
// comparison hash equal and that sort keys of one room order strings as that comparison does.
// Input: one byte choosing the collation, one byte choosing where the rest splits into a text
// and a pattern.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "charsets/registry.h"
#include "fuzz/exact_bytes.h"
#include "quarn/runtime.h"

namespace {

std::vector<CHARSET_INFO *> collations;

using quarn::fuzz::Bytes;
using quarn::fuzz::sign;

void check_consistency(const CHARSET_INFO *cs, const Bytes &a, const Bytes &b, int ab) {
  const COLLATION_OPS *ops = cs->collation_ops;
  int padded = sign(ops->compare_padded(cs, a.ptr, a.size, b.ptr, b.size, 0));
  if (ab == 0 && padded != 0) __builtin_trap();
  uint32_t a1 = 1, a2 = 4, b1 = 1, b2 = 4;
  ops->hash(cs, a.ptr, a.size, &a1, &a2);
  ops->hash(cs, b.ptr, b.size, &b1, &b2);
  if (padded == 0 && (a1 != b1 || a2 != b2)) __builtin_trap();
  // The Czech keys end each level with a value of its own: a few bytes more than their
  // sort_key_length hold them whole.
  size_t room = ops->sort_key_length(cs, a.size > b.size ? a.size : b.size) + 8;
  Bytes key_a(room), key_b(room);
  ops->sort_key(cs, key_a.ptr, room, a.ptr, a.size);
  ops->sort_key(cs, key_b.ptr, room, b.ptr, b.size);
  int keys = sign(memcmp(key_a.ptr, key_b.ptr, room));
  // binary pads its keys with NULs and compares unpadded: its keys may tie on trailing NULs
  bool may_tie = keys == 0 && strcmp(cs->collation_name, "binary") == 0;
  if (keys != padded && !may_tie) __builtin_trap();
}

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
  Bytes a(data + 2, split), b(data + 2 + split, size - 2 - split);
  const COLLATION_OPS *ops = cs->collation_ops;

  int ab = ops->compare(cs, a.ptr, a.size, b.ptr, b.size, 0);
  int ba = ops->compare(cs, b.ptr, b.size, a.ptr, a.size, 0);
  if (cs->max_char_len == 1 && sign(ab) != -sign(ba))
    __builtin_trap();  // single-byte orders are antisymmetric
  ops->compare(cs, a.ptr, a.size, b.ptr, b.size, 1);
  ops->compare_padded(cs, a.ptr, a.size, b.ptr, b.size, 0);

  size_t room = ops->sort_key_length(cs, a.size);
  Bytes key(room);
  if (ops->sort_key(cs, key.ptr, room, a.ptr, a.size) != room) __builtin_trap();

  size_t like_room = b.size % 64;
  Bytes low(like_room), high(like_room);
  size_t low_length = 0, high_length = 0;
  ops->like_range(cs, b.chars(), b.size, '\\', '_', '%', like_room,
                  reinterpret_cast<char *>(low.ptr), reinterpret_cast<char *>(high.ptr),
                  &low_length, &high_length);
  if (low_length > like_room || high_length > like_room) __builtin_trap();

  ops->wildcard_compare(cs, a.chars(), a.chars() + a.size, b.chars(), b.chars() + b.size, '\\', '_',
                        '%');

  uint32_t nr1 = 1, nr2 = 4;
  ops->hash(cs, a.ptr, a.size, &nr1, &nr2);
  if (cs->max_char_len == 1) check_consistency(cs, a, b, ab);
  CHARSET_MATCH matches[2];
  ops->find(cs, a.chars(), a.size, b.chars(), b.size, matches, 2);
  if (ops->casecmp != nullptr) {
    std::string sa(a.chars(), a.size), sb(b.chars(), b.size);
    ops->casecmp(cs, sa.c_str(), sb.c_str());
  }
  return 0;
}
