// LIKE ranges of the Unicode collations: the multi-byte form for utf8 and the pair form for
// ucs2, made safe for two things these collations add.
// - Two-character units: LIKE matches character by character, so "ch" in a Czech pattern also
//   matches "cH", which is no unit and weighs as c, h. A range holding the unit's weight would
//   miss such rows; the fixed prefix of the range therefore ends before the first character
//   that takes part in a unit, and the rest is open.
// - Ignorable U+0000: the pair form fills a low key with U+0000, which weighs nothing here, so a
//   match continuing with a character below the space (a tab) sorted below its own low bound;
//   the low key is filled with min_sort_char instead.
#include <string.h>

#include "charsets/mb_internal.h"
#include "charsets/mb_ucs2.h"
#include "charsets/uca_tables.h"

namespace quarn::uca {
namespace {

using uchar = unsigned char;

// The ASCII character of a unit of the pattern (a byte in utf8, a pair with high byte 0 in
// ucs2), or -1.
template <bool Pairs>
int ascii_at(const uchar *p) {
  if (!Pairs) return p[0] < 0x80 ? p[0] : -1;
  return p[0] == 0 && p[1] < 0x80 ? p[1] : -1;
}

// Offset of the first character of the pattern that may take part in a two-character unit, an
// escape in front of it included; the length when there is none.
template <bool Pairs>
size_t fixed_prefix(const CHARSET_INFO *cs, const uchar *p, size_t length, int escape) {
  const CONTRACTIONS *units = cs->contractions;
  if (units == nullptr || units->flags == nullptr) return length;
  constexpr size_t step = Pairs ? 2 : 1;
  for (size_t i = 0; i + step <= length;) {
    int c = ascii_at<Pairs>(p + i);
    if (c >= 0 && units->flags[c]) return i;
    if (c == static_cast<uchar>(escape) && i + 2 * step <= length) {
      int next = ascii_at<Pairs>(p + i + step);
      if (next >= 0 && units->flags[next]) return i;
      i += 2 * step;
      continue;
    }
    i += step;
  }
  return length;
}

// Opens a range whose fixed prefix is the first `n` bytes of the keys: the low key continues
// with the lowest character, the high key with the highest, and both lengths become the room.
template <bool Pairs>
void open_range(const CHARSET_INFO *cs, size_t n, size_t room, char *low, char *high,
                size_t *low_length, size_t *high_length) {
  uchar lowest[4], highest[4];
  size_t low_size, high_size;
  if (Pairs) {
    lowest[0] = static_cast<uchar>(cs->min_sort_char >> 8);
    lowest[1] = static_cast<uchar>(cs->min_sort_char & 0xFF);
    highest[0] = static_cast<uchar>(cs->max_sort_char >> 8);
    highest[1] = static_cast<uchar>(cs->max_sort_char & 0xFF);
    low_size = high_size = 2;
  } else {
    lowest[0] = static_cast<uchar>(cs->min_sort_char);
    low_size = 1;
    int r = cs->charset_ops->encode_char(cs, cs->max_sort_char, highest, highest + 4);
    high_size = r > 0 ? static_cast<size_t>(r) : 0;
  }
  size_t i = n;
  for (; i + low_size <= room; i += low_size) memcpy(low + i, lowest, low_size);
  for (; i < room; i++) low[i] = static_cast<char>(lowest[0]);  // an odd last byte of ucs2
  i = n;
  for (; high_size != 0 && i + high_size <= room; i += high_size) memcpy(high + i, highest, high_size);
  for (; i < room; i++) high[i] = Pairs ? static_cast<char>(highest[0]) : ' ';
  *low_length = *high_length = room;
}

template <bool Pairs>
xo_bool range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
              int one_char, int any_chars, size_t room, char *low, char *high,
              size_t *low_length, size_t *high_length) {
  size_t fixed = fixed_prefix<Pairs>(cs, reinterpret_cast<const uchar *>(pattern), length, escape);
  auto base = Pairs ? ucs2_like_range : mb_like_range;
  xo_bool result = base(cs, pattern, fixed, escape, one_char, any_chars, room, low, high,
                        low_length, high_length);
  if (fixed < length && *low_length < room) {
    open_range<Pairs>(cs, *low_length, room, low, high, low_length, high_length);
  }
  if (Pairs) {
    for (size_t end = room & ~size_t{1}; end >= 2 && low[end - 2] == 0 && low[end - 1] == 0;
         end -= 2) {
      low[end - 2] = static_cast<char>(cs->min_sort_char >> 8);
      low[end - 1] = static_cast<char>(cs->min_sort_char & 0xFF);
    }
  }
  return result;
}

}  // namespace

xo_bool utf8_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                   int one_char, int any_chars, size_t room, char *low, char *high,
                   size_t *low_length, size_t *high_length) {
  return range<false>(cs, pattern, length, escape, one_char, any_chars, room, low, high,
                      low_length, high_length);
}

xo_bool ucs2_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                   int one_char, int any_chars, size_t room, char *low, char *high,
                   size_t *low_length, size_t *high_length) {
  return range<true>(cs, pattern, length, escape, one_char, any_chars, room, low, high,
                     low_length, high_length);
}

}  // namespace quarn::uca
