// LIKE ranges of the Unicode collations: the multi-byte form for utf8 and the pair form for
// ucs2, made safe for two things these collations add.
// - Two-character units: LIKE matches character by character, so "ch" in a Czech pattern also
//   matches "cH", which is no unit and weighs as c, h. A range holding the unit's weight would
//   miss such rows; the fixed prefix of the range therefore ends before the first character
//   that takes part in a unit, or weighs as one does, and the rest is open.
// - Ignorable U+0000: the pair form fills a low key with U+0000, which weighs nothing here, so a
//   match continuing with a character below the space (a tab) sorted below its own low bound;
//   the low key is filled with min_sort_char instead.
#include <string.h>

#include "charsets/mb_internal.h"
#include "charsets/mb_ucs2.h"
#include "charsets/uca_scanner.h"

namespace quarn::uca {
namespace {

constexpr uint32_t kNotACharacter = ~uint32_t(0);

// Whether a character of the pattern may match, in LIKE, a character that takes part in a
// two-character unit: it is one of them, or weighs the same as one (LIKE compares characters
// by their weights, so under an accent-insensitive collation 'Ā' matches the 'A' of Danish
// "AA", a unit weighing as Å).
class UnitCharacters {
 public:
  explicit UnitCharacters(const CHARSET_INFO *cs) : w_(cs), flags_(cs->contractions->flags) {
    for (uint32_t c = 0x40; c <= 0x7F; c++)
      if (flags_[c]) members_[count_++] = c;
  }

  bool may_match(uint32_t code) const {
    if (code < 0x80 && flags_[code]) return true;
    for (unsigned i = 0; i < count_; i++)
      if (same_stored_weights(w_, code, members_[i])) return true;
    return false;
  }

 private:
  Weights w_;
  const uchar *flags_;
  uint32_t members_[64];
  unsigned count_ = 0;
};

// Offset of the first character of the pattern that may match a character of a two-character
// unit, an escape in front of it included; the length when there is none.
template <bool Pairs>
size_t fixed_prefix(const CHARSET_INFO *cs, const uchar *p, size_t length, int escape) {
  const CONTRACTIONS *units = cs->contractions;
  if (units == nullptr || units->flags == nullptr) return length;
  const UnitCharacters unit_characters(cs);
  const uchar *end = p + length;
  // The character at p + i: its bytes (0 for the odd last byte of ucs2, which is none), or 1
  // for a byte that starts no utf8 character, which matches only itself.
  auto read = [&](size_t i, uint32_t *code) -> unsigned {
    unsigned n = Pairs ? Ucs2Decoder{}(p + i, end, code) : CharsetDecoder{cs}(p + i, end, code);
    if (n == 0 && !Pairs && p + i < end) {
      *code = kNotACharacter;
      return 1;
    }
    return n;
  };
  for (size_t i = 0; i < length;) {
    uint32_t code;
    const unsigned n = read(i, &code);
    if (n == 0) break;
    if (code != kNotACharacter && unit_characters.may_match(code)) return i;
    if (code == static_cast<uchar>(escape)) {
      uint32_t next;
      const unsigned m = read(i + n, &next);
      if (m == 0) break;
      if (next != kNotACharacter && unit_characters.may_match(next)) return i;
      i += n + m;
      continue;
    }
    i += n;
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
