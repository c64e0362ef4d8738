// Collation operations of the multi-byte sets in their shared forms: the binary table of the
// East Asian "_bin" collations and utf8_bin, the sort_order-driven "_ci" table of euckr,
// gb2312, ujis and eucjpms, and the multi-byte LIKE range, LIKE match, casecmp and find.
#include <string.h>

#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "charsets/mb_wildcard.h"

namespace quarn {

// Orders, hashes, searches and pattern-matches multi-byte strings, and bundles these functions
// into a binary table and a table driven by sort_order. The binary functions work on plain bytes,
// and their padded comparison, sort key and hash all treat trailing spaces as insignificant, so
// values that compare equal there also get equal hashes. The LIKE, casecmp and find functions step
// by whole characters and take the set's weights, case map or comparison from the descriptor. This
// helper settles a padded comparison once one string has run out: the rest of the longer one is
// compared with spaces.
int mb_padded_rest(const uchar *rest, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (rest[i] != ' ') return rest[i] > ' ' ? 1 : -1;
  }
  return 0;
}

// ---------------------------------------------------------------- binary table

static int bin_compare(const CHARSET_INFO *, const uchar *a, size_t a_length, const uchar *b,
                       size_t b_length, xo_bool b_is_prefix) {
  size_t n = a_length < b_length ? a_length : b_length;
  // memcmp must not see null pointers even for zero bytes, and an empty string may come with one.
  int cmp = n ? memcmp(a, b, n) : 0;
  if (cmp) return cmp;
  // In prefix mode a string that starts with all of b counts as equal: "abc" against "ab" gives 0,
  // while "a" against "ab" still gives -1.
  if (b_is_prefix && a_length >= b_length) return 0;
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

static int bin_compare_padded(const CHARSET_INFO *, const uchar *a, size_t a_length, const uchar *b,
                              size_t b_length, xo_bool) {
  size_t n = a_length < b_length ? a_length : b_length;
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a_length > n) return mb_padded_rest(a + n, a_length - n);
  // The helper judges the longer string, so its answer is negated when that string is b. For "ab"
  // against "ab" plus a tab the rest is below a space, and the result is 1.
  if (b_length > n) return -mb_padded_rest(b + n, b_length - n);
  return 0;
}

// The key is the text itself, cut or filled with spaces to exactly room bytes, so that keys can be
// compared bytewise. memmove allows src and dst to overlap.
static size_t bin_sort_key(const CHARSET_INFO *, uchar *dst, size_t room, const uchar *src,
                           size_t length) {
  size_t n = length < room ? length : room;
  // An empty range may come with null pointers, which memmove and memset must not see.
  if (n && dst != src) memmove(dst, src, n);
  if (room > n) memset(dst + n, ' ', room - n);
  return room;
}

static int bin_casecmp(const CHARSET_INFO *, const char *a, const char *b) {
  int c = strcmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Trailing spaces are dropped so that strings equal under the padded comparison hash alike. nr1
// and nr2 are read as well as written, which lets a caller chain several key parts into one hash.
static void bin_hash(const CHARSET_INFO *, const uchar *key, size_t length, uint32_t *nr1,
                     uint32_t *nr2) {
  while (length > 0 && key[length - 1] == ' ') length--;
  uint32_t h1 = *nr1, h2 = *nr2;
  for (size_t i = 0; i < length; i++) hash_fold(&h1, &h2, key[i]);
  *nr1 = h1;
  *nr2 = h2;
}

// ---------------------------------------------------------------- multi-byte forms

xo_bool mb_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                      int one_char, int any_chars, size_t room, char *low, char *high,
                      size_t *low_length, size_t *high_length) {
  const char *p = pattern, *end = pattern + length;
  char *lo = low, *hi = high, *lo_end = low + room;
  // The prefix is limited in characters as well as bytes: a room of 30 with characters of up to 3
  // bytes takes at most 10 characters, even if all are ASCII.
  size_t chars = cs->max_char_len ? room / cs->max_char_len : room;
  const CONTRACTIONS *contr = cs->contractions;
  bool wildcard = false;
  for (; p != end && lo != lo_end && chars > 0; chars--) {
    uchar c = static_cast<uchar>(*p);
    // The byte after the escape is copied literally and the escape is dropped. An escape in last
    // place has nothing to protect and is treated like any other byte.
    if (c == static_cast<uchar>(escape) && p + 1 != end) {
      p++;
      *lo++ = *hi++ = *p++;
      continue;
    }
    // Only the text before the first unescaped wildcard is fixed; from here on the two keys differ
    // in their fill.
    if (c == static_cast<uchar>(one_char) || c == static_cast<uchar>(any_chars)) {
      wildcard = true;
      break;
    }
    uint32_t n = mb_lead_len(cs, c);
    if (n > 1) {
      if (static_cast<size_t>(end - p) < n || static_cast<size_t>(lo_end - lo) < n) {
        wildcard = true;  // a character that cannot be copied whole widens the range
        break;
      }
      // lo and hi advance in step, so the room test on lo holds for both buffers.
      memcpy(lo, p, n);
      memcpy(hi, p, n);
      lo += n;
      hi += n;
      p += n;
      continue;
    }
    if (contr && contr->flags && contr->flags[c] && p + 1 != end) {
      uchar c2 = static_cast<uchar>(p[1]);
      // The wildcard might stand for the second half of a contraction, which would change the
      // weight of this character, so the fixed prefix has to end before it.
      if (c2 == static_cast<uchar>(one_char) || c2 == static_cast<uchar>(any_chars)) {
        wildcard = true;
        break;
      }
      // The weights form a 64 by 64 grid over the bytes 0x40..0x7F. The pair "ch" is at (0x63 -
      // 0x40) * 64 + (0x68 - 0x40) = 2280, and a zero there means the pair is no contraction.
      if (c >= 0x40 && c < 0x80 && c2 >= 0x40 && c2 < 0x80 &&
          contr->weights[(c - 0x40) * 64 + (c2 - 0x40)]) {
        // A contraction is copied whole or not at all, since half of it would sort differently.
        if (chars == 1 || lo + 1 == lo_end) {
          wildcard = true;
          break;
        }
        *lo++ = *hi++ = *p++;
        *lo++ = *hi++ = *p++;
        // Together with the loop's own step, this charges two characters for the pair.
        chars--;
        continue;
      }
    }
    *lo++ = *hi++ = *p++;
  }
  // Without a wildcard both keys hold the same text. They are filled with spaces up to room, but
  // the reported lengths leave the fill out.
  if (!wildcard) {
    *low_length = *high_length = static_cast<size_t>(lo - low);
    if (lo != lo_end) memset(lo, ' ', static_cast<size_t>(lo_end - lo));
    if (hi != high + room) memset(hi, ' ', static_cast<size_t>(high + room - hi));
    return 0;
  }
  *low_length = (cs->state & CHARSET_BINSORT) ? static_cast<size_t>(lo - low) : room;
  *high_length = room;
  // The low key continues with the lowest character, standing for the smallest text the wildcard
  // can match. The whole room is filled even when CHARSET_BINSORT makes the reported length just
  // the prefix.
  if (lo != lo_end)
    memset(lo, static_cast<uchar>(cs->min_sort_char), static_cast<size_t>(lo_end - lo));
  // the high key is filled with copies of the highest character, then spaces
  uchar max_bytes[8];
  size_t max_len = 1;
  // Here max_sort_char is a code point and must be encoded first; in the other sets it already
  // holds the bytes of the character. If encoding fails the length becomes 0 and the high key gets
  // only spaces.
  if (cs->state & CHARSET_UNICODE) {
    int r = cs->charset_ops->encode_char(cs, cs->max_sort_char, max_bytes, max_bytes + 8);
    max_len = r > 0 ? static_cast<size_t>(r) : 0;
  } else if (cs->max_sort_char < 256) {
    max_bytes[0] = static_cast<uchar>(cs->max_sort_char);
  } else {
    max_bytes[0] = static_cast<uchar>(cs->max_sort_char >> 8);
    max_bytes[1] = static_cast<uchar>(cs->max_sort_char & 0xFF);
    max_len = 2;
  }
  char *hi_end = high + room;
  // Only whole copies are written, and a length of 0 must skip the loop or it would never end.
  // With 9 bytes left and a two-byte character, four copies are followed by one space.
  while (max_len && static_cast<size_t>(hi_end - hi) >= max_len) {
    memcpy(hi, max_bytes, max_len);
    hi += max_len;
  }
  memset(hi, ' ', static_cast<size_t>(hi_end - hi));
  return 0;
}

namespace {

// A multi-byte character is its bytes (marked); a single byte weighs through sort_order, or as
// itself in the binary table.
struct MbReader {
  const CHARSET_INFO *cs;
  // Set for the binary table, where sort_order is ignored even if the descriptor has one.
  bool binary;
  LikeUnit operator()(const uchar *p, const uchar *e) const {
    uint32_t n = mb_valid(cs, reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(e));
    if (n > 1) {
      uint32_t v = 0;
      // Packs the bytes with the first one highest, so 0xA1 0x5C becomes 0xA15C. The mark keeps
      // the value apart from single bytes, so a trail byte that looks like a wildcard or an escape
      // is not taken for one.
      for (uint32_t i = 0; i < n; i++) v = (v << 8) | p[i];
      return {kMultiByteMark | v, kMultiByteMark | v, n};
    }
    uint32_t w = binary || !cs->sort_order ? p[0] : cs->sort_order[p[0]];
    // The raw byte travels beside its weight, so special characters can be recognised by their
    // exact value while ordinary ones compare by weight.
    return {p[0], w, 1};
  }
};

}  // namespace

int mb_wildcard_compare(const CHARSET_INFO *cs, const char *text, const char *text_end,
                        const char *pattern, const char *pattern_end, int escape, int one_char,
                        int any_chars) {
  MbReader r{cs, false};
  return wildcard_units(
      r, reinterpret_cast<const uchar *>(text), reinterpret_cast<const uchar *>(text_end),
      reinterpret_cast<const uchar *>(pattern), reinterpret_cast<const uchar *>(pattern_end),
      static_cast<uchar>(escape), static_cast<uchar>(one_char), static_cast<uchar>(any_chars));
}

// Differs from mb_wildcard_compare only in the reader's flag, so single bytes must match exactly.
int mb_wildcard_compare_bin(const CHARSET_INFO *cs, const char *text, const char *text_end,
                            const char *pattern, const char *pattern_end, int escape, int one_char,
                            int any_chars) {
  MbReader r{cs, true};
  return wildcard_units(
      r, reinterpret_cast<const uchar *>(text), reinterpret_cast<const uchar *>(text_end),
      reinterpret_cast<const uchar *>(pattern), reinterpret_cast<const uchar *>(pattern_end),
      static_cast<uchar>(escape), static_cast<uchar>(one_char), static_cast<uchar>(any_chars));
}

// Tells only equal (0) from different (1) and gives no order. Both strings must end in a NUL.
int mb_casecmp(const CHARSET_INFO *cs, const char *a, const char *b) {
  const char *a_end = a + strlen(a), *b_end = b + strlen(b);
  const uchar *map = cs->upper_map;
  while (*a && *b) {
    // The window is one longest character, cut at the end of the string so that the pointer stays
    // inside it.
    const char *limit =
        a_end - a > static_cast<ptrdiff_t>(cs->max_char_len) ? a + cs->max_char_len : a_end;
    uint32_t n = mb_valid(cs, a, limit);
    if (n) {
      // Multi-byte characters must match byte for byte, without case folding. The length test
      // comes first so that memcmp does not read past the end of b.
      if (b_end - b < static_cast<ptrdiff_t>(n) || memcmp(a, b, n) != 0) return 1;
      a += n;
      b += n;
      continue;
    }
    const char *b_limit =
        b_end - b > static_cast<ptrdiff_t>(cs->max_char_len) ? b + cs->max_char_len : b_end;
    // The current byte of a is a single one here, so a multi-byte character in b settles the
    // difference before its lead byte could be looked up in the case map.
    if (mb_valid(cs, b, b_limit) > 1) return 1;
    if (map[static_cast<uchar>(*a)] != map[static_cast<uchar>(*b)]) return 1;
    a++;
    b++;
  }
  // At least one string has ended; they are equal only if both have.
  return *a != *b ? 1 : 0;
}

// Returns 0 when nothing is found, 1 for an empty needle and 2 for a real match. Matches are
// optional, and at most count of them are filled.
uint32_t mb_find(const CHARSET_INFO *cs, const char *haystack, size_t haystack_length,
                 const char *needle, size_t needle_length, CHARSET_MATCH *matches, uint32_t count) {
  if (needle_length == 0) {
    if (count > 0 && matches) matches[0] = {0, 0, 0};
    return 1;
  }
  // The subtraction for the last start position is unsigned and would wrap around without this
  // test.
  if (needle_length > haystack_length) return 0;
  const char *p = haystack, *last = haystack + (haystack_length - needle_length);
  const char *end = haystack + haystack_length;
  uint32_t chars = 0;
  while (p <= last) {
    // Equality is decided by the collation of cs, so the search ignores case exactly where that
    // comparison does. The window always has the byte length of the needle.
    if (cs->collation_ops->compare(cs, reinterpret_cast<const uchar *>(p), needle_length,
                                   reinterpret_cast<const uchar *>(needle), needle_length,
                                   0) == 0) {
      uint32_t offset = static_cast<uint32_t>(p - haystack);
      if (count > 0 && matches) {
        // The first entry spans the text before the match with its length in characters, the
        // second the match itself. For "b" behind one two-byte character they are {0, 2, 1} and
        // {2, 3, 0}.
        matches[0] = {0, offset, chars};
        if (count > 1) matches[1] = {offset, offset + static_cast<uint32_t>(needle_length), 0};
      }
      return 2;
    }
    // Stepping over whole characters keeps a match from starting at a trail byte; a byte that
    // starts no valid character is passed singly.
    uint32_t n = mb_valid(cs, p, end);
    p += n ? n : 1;
    chars++;
  }
  return 0;
}

// The entries are positional. The range and find functions are the same as in the table below;
// find still matches exact bytes here, because it calls the comparison of the descriptor's own
// table.
extern const COLLATION_OPS collation_ops_mb_bin = {nullptr,
                                                   bin_compare,
                                                   bin_compare_padded,
                                                   bin_sort_key,
                                                   collation_sort_key_length,
                                                   mb_like_range,
                                                   mb_wildcard_compare_bin,
                                                   bin_casecmp,
                                                   mb_find,
                                                   bin_hash,
                                                   collation_propagate_true};

// gb2312, ujis and eucjpms "_ci" (their trail bytes are all from 0xA1): byte weights through
// sort_order, characters kept whole where a match or a range must not split them.
extern const COLLATION_OPS collation_ops_mb_simple = {nullptr,
                                                      collation_8bit_compare,
                                                      collation_8bit_compare_padded,
                                                      collation_8bit_sort_key,
                                                      collation_sort_key_length,
                                                      mb_like_range,
                                                      mb_wildcard_compare,
                                                      mb_casecmp,
                                                      mb_find,
                                                      collation_8bit_hash,
                                                      collation_propagate_true};

}  // namespace quarn
