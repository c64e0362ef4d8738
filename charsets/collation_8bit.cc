// Collations of the single-byte family driven by one weight per byte: the case-insensitive
// table (weights of sort_order), the 8-bit binary table (byte values, space-padded) and the
// "binary" table (byte values, trailing spaces count).
#include <string.h>

#include "charsets/sbcs.h"

namespace {

using quarn::hash_fold;
using quarn::length_order;
using quarn::without_trailing_spaces;

// Weight of a byte: through sort_order, or the byte itself.
struct ByWeight {
  // Borrowed from the descriptor's sort_order, not copied. It is indexed by byte without a check,
  // so it needs an entry for each of the 256 byte values.
  const unsigned char *map;
  unsigned char operator()(unsigned char c) const { return map[c]; }
};
// Has the same call shape as ByWeight, so the templates below serve both weightings without a
// run-time choice.
struct ByByte {
  unsigned char operator()(unsigned char c) const { return c; }
};

// LIKE matching on single bytes; 0 match, 1 no match, -1 no match at any later position.
template <typename Weight>
int wildcard_match(const unsigned char *str, const unsigned char *str_end,
                   const unsigned char *wild, const unsigned char *wild_end, int escape,
                   int one_char, int any_chars, Weight weight) {
  int result = -1;  // no literal matched yet: a shortfall cannot be mended later
  while (wild != wild_end) {
    while (*wild != any_chars && *wild != one_char) {
      // An escape makes the next pattern byte literal, even a wildcard; as the last byte of the
      // pattern it stands for itself.
      if (*wild == escape && wild + 1 != wild_end) wild++;
      if (str == str_end || weight(*wild++) != weight(*str++)) return 1;
      // With the pattern used up, leftover text is a mismatch, but one that a caller retrying from
      // a later position may still mend, hence 1 and not -1.
      if (wild == wild_end) return str != str_end ? 1 : 0;
      result = 1;
    }
    if (*wild == one_char) {
      do {
        if (str == str_end) return result;
        str++;
      } while (++wild < wild_end && *wild == one_char);
      // A pattern that ends in one-character wildcards goes to the final length check: "a_"
      // matches "ab" but not "abc".
      if (wild == wild_end) break;
    }
    if (*wild == any_chars) {
      wild++;
      // swallow the wildcards that follow; each one-character wildcard still takes a byte
      for (; wild != wild_end; wild++) {
        if (*wild == any_chars) continue;
        if (*wild == one_char) {
          if (str == str_end) return -1;
          str++;
          continue;
        }
        break;
      }
      // A trailing any-sequence wildcard takes whatever text is left, even none.
      if (wild == wild_end) return 0;
      if (str == str_end) return -1;
      unsigned char literal = *wild;
      if (literal == escape && wild + 1 != wild_end) literal = *++wild;
      wild++;
      // The literal after the wildcard is an anchor: the recursion is tried only behind bytes of
      // this weight. For "%ab" against "xaab", the first 'a' leaves "b" to match "ab", which gives
      // 1; the second leaves "b" to match "b", which gives 0.
      unsigned char target = weight(literal);
      do {
        while (str != str_end && weight(*str) != target) str++;
        if (str == str_end) return -1;
        str++;
        int rest =
            wildcard_match(str, str_end, wild, wild_end, escape, one_char, any_chars, weight);
        // Only 1 moves on to the next anchor. A 0 is a full match, and a -1 goes straight up so
        // that the outer levels do not retry later starts in vain.
        if (rest <= 0) return rest;
      } while (str != str_end && (wild == wild_end || *wild != any_chars));
      return -1;
    }
  }
  return str != str_end ? 1 : 0;
}

// Tries each start position in turn, so the worst case grows with the product of the two lengths.
// Returns 0 for no match, 1 for an empty needle and 2 for a hit; count limits how many entries are
// written to matches but does not change the return value.
template <typename Weight>
uint32_t find_substring(const char *haystack, size_t haystack_length, const char *needle,
                        size_t needle_length, CHARSET_MATCH *matches, uint32_t count,
                        Weight weight) {
  if (needle_length > haystack_length) return 0;
  if (needle_length == 0) {
    if (count > 0) matches[0] = CHARSET_MATCH{0, 0, 0};
    return 1;
  }
  auto *hay = reinterpret_cast<const unsigned char *>(haystack);
  auto *pin = reinterpret_cast<const unsigned char *>(needle);
  for (size_t at = 0; at + needle_length <= haystack_length; at++) {
    size_t i = 0;
    while (i < needle_length && weight(hay[at + i]) == weight(pin[i])) i++;
    if (i < needle_length) continue;
    uint32_t offset = static_cast<uint32_t>(at);
    // The first entry covers the text before the hit and the second the hit itself: "lo" in
    // "hello" gives {0, 3, 3} and {3, 5, 2}.
    if (count >= 1) matches[0] = CHARSET_MATCH{0, offset, offset};
    if (count >= 2) {
      uint32_t length = static_cast<uint32_t>(needle_length);
      matches[1] = CHARSET_MATCH{offset, offset + length, length};
    }
    return 2;
  }
  return 0;
}

// Carries on from the state already in nr1 and nr2 and does not reset it; an empty key leaves both
// as they were.
template <typename Weight>
void hash_bytes(const unsigned char *key, size_t length, uint32_t *nr1, uint32_t *nr2,
                Weight weight) {
  for (size_t i = 0; i < length; i++) hash_fold(nr1, nr2, weight(key[i]));
}

// The longer string's rest decides: its first byte that is not a space (above: greater).
int rest_against_spaces(const unsigned char *rest, size_t length, int sign) {
  for (size_t i = 0; i < length; i++) {
    if (rest[i] != 0x20) return rest[i] > 0x20 ? sign : -sign;
  }
  return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- 8-bit case-insensitive

// The highest-weighing byte pads LIKE upper bounds; the compiled value keeps its place among
// bytes of equal weight.
xo_bool collation_8bit_ci_init(CHARSET_INFO *cs, charset_alloc_fn) {
  // Without a weight table there is nothing to search: this counts as success and max_sort_char
  // stays as it was.
  if (cs->sort_order == nullptr) return 0;
  for (uint32_t b = 0; b < 256; b++) {
    if (cs->sort_order[b] > cs->sort_order[cs->max_sort_char & 0xFF]) {
      cs->max_sort_char = static_cast<uint16_t>(b);
    }
  }
  return 0;
}

// Orders by the weights of the common length, then by length, so trailing spaces count here. With
// b_is_prefix, a is first cut to b's length: "abcd" against the prefix "ab" gives 0.
int collation_8bit_compare(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                           const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  if (b_is_prefix && a_length > b_length) a_length = b_length;
  const unsigned char *map = cs->sort_order;
  size_t length = a_length < b_length ? a_length : b_length;
  // Equal bytes have equal weights, so the scan can start at the first byte that differs. It must
  // still go on from there, because different bytes such as 'a' and 'A' may share a weight.
  for (size_t i = quarn::first_mismatch(a, b, length); i < length; i++) {
    if (map[a[i]] != map[b[i]]) return static_cast<int>(map[a[i]]) - static_cast<int>(map[b[i]]);
  }
  return length_order(a_length, b_length);
}

// Compares as if the shorter string were filled up with spaces, so "ab" equals "ab  ". The prefix
// flag is ignored.
int collation_8bit_compare_padded(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                                  const unsigned char *b, size_t b_length, xo_bool) {
  const unsigned char *map = cs->sort_order;
  size_t length = a_length < b_length ? a_length : b_length;
  for (size_t i = quarn::first_mismatch(a, b, length); i < length; i++) {
    if (map[a[i]] != map[b[i]]) return static_cast<int>(map[a[i]]) - static_cast<int>(map[b[i]]);
  }
  if (a_length == b_length) return 0;
  int sign = a_length > b_length ? 1 : -1;
  const unsigned char *rest = a_length > b_length ? a + length : b + length;
  size_t rest_length = (a_length > b_length ? a_length : b_length) - length;
  // The rest is judged by weight, not byte value: a byte that weighs the same as a space counts as
  // padding, and the first other weight decides.
  unsigned char space = map[0x20];
  for (size_t i = 0; i < rest_length; i++) {
    if (map[rest[i]] != space) return map[rest[i]] > space ? sign : -sign;
  }
  return 0;
}

// Fills all of room and returns it, cutting a longer source: 3 bytes in a room of 5 give 3 weights
// and two 0x20 bytes. Each byte is read before its own place is written, so dst may equal src.
size_t collation_8bit_sort_key(const CHARSET_INFO *cs, unsigned char *dst, size_t room,
                               const unsigned char *src, size_t length) {
  size_t n = length < room ? length : room;
  const unsigned char *map = cs->sort_order;
  for (size_t i = 0; i < n; i++) dst[i] = map[src[i]];
  if (room > n) memset(dst + n, 0x20, room - n);
  return room;
}

// A multiplier of 0 counts as 1; 10 bytes with a multiplier of 2 ask for 20 bytes of key.
size_t collation_sort_key_length(const CHARSET_INFO *cs, size_t length) {
  return length * (cs->xfrm_multiply != 0 ? cs->xfrm_multiply : 1);
}

// Bounds of the strings a LIKE pattern matches, for the collations with one weight per byte.
xo_bool collation_simple_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length,
                                    int escape, int one_char, int any_chars, size_t room, char *low,
                                    char *high, size_t *low_length, size_t *high_length) {
  const char *p = pattern;
  const char *end = pattern + length;
  char *const low_start = low;
  char *const low_end = low + room;
  // room is in bytes, so the number of pattern steps is capped at the characters that fit at their
  // greatest width.
  size_t chars = room / (cs->max_char_len != 0 ? cs->max_char_len : 1);
  char max_byte = static_cast<char>(cs->max_sort_char & 0xFF);
  for (; p != end && low != low_end && chars > 0; p++, chars--) {
    unsigned char c = static_cast<unsigned char>(*p);
    // An escaped byte goes into both bounds as it is, so an escaped wildcard narrows the range
    // like an ordinary character.
    if (c == escape && p + 1 != end) {
      p++;
      *low++ = *high++ = *p;
      continue;
    }
    if (c == one_char) {
      *low++ = '\0';
      *high++ = max_byte;
      continue;
    }
    // From the first any-sequence wildcard on, the bounds no longer follow the pattern. "ab%" in a
    // room of 5 gives low "ab" and three NULs, and high "ab" and three max_byte. low_length is 2
    // with CHARSET_BINSORT and 5 without; high_length is 5.
    if (c == any_chars) {
      *low_length = (cs->state & CHARSET_BINSORT) ? static_cast<size_t>(low - low_start) : room;
      *high_length = room;
      while (low != low_end) {
        *low++ = '\0';
        *high++ = max_byte;
      }
      return 0;
    }
    *low++ = *high++ = *p;
  }
  *low_length = *high_length = static_cast<size_t>(low - low_start);
  while (low != low_end) *low++ = *high++ = ' ';
  // Reached when the pattern or the room ran out before such a wildcard: both bounds report the
  // bytes written, and the space fill after them is not counted.
  return 0;
}

int collation_8bit_wildcard_compare(const CHARSET_INFO *cs, const char *text, const char *text_end,
                                    const char *pattern, const char *pattern_end, int escape,
                                    int one_char, int any_chars) {
  return wildcard_match(reinterpret_cast<const unsigned char *>(text),
                        reinterpret_cast<const unsigned char *>(text_end),
                        reinterpret_cast<const unsigned char *>(pattern),
                        reinterpret_cast<const unsigned char *>(pattern_end), escape, one_char,
                        any_chars, ByWeight{cs->sort_order});
}

// Both strings must end in NUL. upper_map must give no other byte the value it gives NUL, since
// the loop notices an end only through a differing value or a zero in a.
int collation_8bit_casecmp(const CHARSET_INFO *cs, const char *a, const char *b) {
  const unsigned char *map = cs->upper_map;
  auto *x = reinterpret_cast<const unsigned char *>(a);
  auto *y = reinterpret_cast<const unsigned char *>(b);
  while (map[*x] == map[*y]) {
    if (*x == 0) return 0;
    x++;
    y++;
  }
  return static_cast<int>(map[*x]) - static_cast<int>(map[*y]);
}

uint32_t collation_8bit_find(const CHARSET_INFO *cs, const char *haystack, size_t haystack_length,
                             const char *needle, size_t needle_length, CHARSET_MATCH *matches,
                             uint32_t count) {
  return find_substring(haystack, haystack_length, needle, needle_length, matches, count,
                        ByWeight{cs->sort_order});
}

// Drops trailing spaces first, so that "ab" and "ab  ", equal in the padded comparison, also hash
// equal.
void collation_8bit_hash(const CHARSET_INFO *cs, const unsigned char *key, size_t length,
                         uint32_t *nr1, uint32_t *nr2) {
  hash_bytes(key, without_trailing_spaces(key, length), nr1, nr2, ByWeight{cs->sort_order});
}

xo_bool collation_propagate_true(const CHARSET_INFO *, const unsigned char *, size_t) { return 1; }

xo_bool collation_propagate_false(const CHARSET_INFO *, const unsigned char *, size_t) { return 0; }

// ---------------------------------------------------------------- 8-bit binary

xo_bool collation_bin8_init(CHARSET_INFO *cs, charset_alloc_fn) {
  // Bytes weigh as themselves here, so 255 is the highest weight; collation_simple_like_range
  // fills upper bounds with it.
  cs->max_sort_char = 255;
  return 0;
}

// memcmp orders bytes as unsigned values and is skipped at length 0, where the pointers need not
// be valid. With b_is_prefix, an a that starts with all of b gives 0; an a shorter than b still
// sorts before it.
int collation_bin8_compare(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                           const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  size_t length = a_length < b_length ? a_length : b_length;
  int order = length > 0 ? memcmp(a, b, length) : 0;
  if (order != 0) return order;
  if (b_is_prefix && a_length >= b_length) return 0;
  return length_order(a_length, b_length);
}

// The sign says which string owns the rest. For "a" against "a" plus a tab, the rest is b's byte
// 0x09, below a space, so the -1 is turned into 1 and the shorter string is greater.
int collation_bin8_compare_padded(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                                  const unsigned char *b, size_t b_length, xo_bool) {
  size_t length = a_length < b_length ? a_length : b_length;
  int order = length > 0 ? memcmp(a, b, length) : 0;
  if (order != 0) return order;
  if (a_length > b_length) return rest_against_spaces(a + length, a_length - length, 1);
  return rest_against_spaces(b + length, b_length - length, -1);
}

size_t collation_bin8_sort_key(const CHARSET_INFO *, unsigned char *dst, size_t room,
                               const unsigned char *src, size_t length) {
  size_t n = length < room ? length : room;
  // memmove allows the key to overlap its source; when both are the same buffer only the padding
  // is left to do.
  if (dst != src && n > 0) memmove(dst, src, n);
  if (room > n) memset(dst + n, 0x20, room - n);
  return room;
}

int collation_bin8_wildcard_compare(const CHARSET_INFO *, const char *text, const char *text_end,
                                    const char *pattern, const char *pattern_end, int escape,
                                    int one_char, int any_chars) {
  return wildcard_match(reinterpret_cast<const unsigned char *>(text),
                        reinterpret_cast<const unsigned char *>(text_end),
                        reinterpret_cast<const unsigned char *>(pattern),
                        reinterpret_cast<const unsigned char *>(pattern_end), escape, one_char,
                        any_chars, ByByte{});
}

// Upper and lower case differ here, unlike in collation_8bit_casecmp. The result is reduced to -1,
// 0 or 1.
int collation_bin8_casecmp(const CHARSET_INFO *, const char *a, const char *b) {
  int order = strcmp(a, b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

uint32_t collation_bin8_find(const CHARSET_INFO *, const char *haystack, size_t haystack_length,
                             const char *needle, size_t needle_length, CHARSET_MATCH *matches,
                             uint32_t count) {
  return find_substring(haystack, haystack_length, needle, needle_length, matches, count, ByByte{});
}

void collation_bin8_hash(const CHARSET_INFO *, const unsigned char *key, size_t length,
                         uint32_t *nr1, uint32_t *nr2) {
  hash_bytes(key, without_trailing_spaces(key, length), nr1, nr2, ByByte{});
}

}  // extern "C"

namespace {

int binary_compare(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                   const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  return collation_bin8_compare(cs, a, a_length, b, b_length, b_is_prefix);
}

// Does not pad in spite of its slot: it passes 0 for the prefix flag and compares whole strings,
// so "a" sorts before "a ".
int binary_compare_padded(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                          const unsigned char *b, size_t b_length, xo_bool) {
  return collation_bin8_compare(cs, a, a_length, b, b_length, 0);
}

size_t binary_sort_key(const CHARSET_INFO *, unsigned char *dst, size_t room,
                       const unsigned char *src, size_t length) {
  size_t n = length < room ? length : room;
  if (dst != src && n > 0) memmove(dst, src, n);
  // Filled with the lowest byte value, so the key of a string never sorts above that of a longer
  // string that begins with it.
  if (room > n) memset(dst + n, 0x00, room - n);
  return room;
}

// Keeps trailing spaces, because binary_compare tells "a" from "a ".
void binary_hash(const CHARSET_INFO *, const unsigned char *key, size_t length, uint32_t *nr1,
                 uint32_t *nr2) {
  hash_bytes(key, length, nr1, nr2, ByByte{});
}

}  // namespace

extern "C" {

constinit const COLLATION_OPS collation_ops_8bit_ci =
    quarn::single_byte_ci_collation_ops(collation_8bit_ci_init, collation_8bit_compare,
                                        collation_8bit_compare_padded, collation_8bit_sort_key);

// The entries are positional and must keep the order of the members of COLLATION_OPS.
const COLLATION_OPS collation_ops_8bit_bin = {
    collation_bin8_init,
    collation_bin8_compare,
    collation_bin8_compare_padded,
    collation_bin8_sort_key,
    collation_sort_key_length,
    collation_simple_like_range,
    collation_bin8_wildcard_compare,
    collation_bin8_casecmp,
    collation_bin8_find,
    collation_bin8_hash,
    collation_propagate_true,
};

// Shares the matching and search functions of the 8-bit binary table but has its own comparisons,
// sort key and hash. With no init function here, max_sort_char is not set to 255 by this table.
const COLLATION_OPS collation_ops_binary = {
    nullptr,
    binary_compare,
    binary_compare_padded,
    binary_sort_key,
    collation_sort_key_length,
    collation_simple_like_range,
    collation_bin8_wildcard_compare,
    collation_bin8_casecmp,
    collation_bin8_find,
    binary_hash,
    collation_propagate_true,
};

}  // extern "C"
