// LIKE ranges of the Unicode collations: the multi-byte form for utf8 and the pair form for
// ucs2, made safe for two things these collations add.
// - Two-character units: LIKE matches character by character and by weight, so "cH" and "ćh"
//   match a Czech 'ch' without being the unit "ch", which weighs as neither c nor h. The fixed
//   prefix of a range is copied to both keys up to the first character that, with the pattern
//   item after it, may form a unit in a matching text: a pair of characters that weigh as the
//   two of a unit, or a character that weighs as a unit's first before a wildcard. From there
//   the range is open. A character next to anything else is copied, so "ab%" in Danish keeps
//   "ab" although 'a' starts the unit "aa".
// - Ignorable U+0000: the pair form fills a low key with U+0000, which weighs nothing here, so a
//   match continuing with a character below the space (a tab) sorted below its own low bound;
//   the low key is filled with min_sort_char instead.
#include <string.h>

#include "charsets/mb_internal.h"
#include "charsets/mb_ucs2.h"
#include "charsets/uca_scanner.h"

namespace quarn::uca {
namespace {

constexpr uint32_t kNotACharacter = ~uint32_t(0);     // a byte that starts no utf8 character
constexpr uint32_t kAnyCharacter = ~uint32_t(0) - 1;  // a wildcard
constexpr uint32_t kNoCharacter = ~uint32_t(0) - 2;   // the end of the pattern

// The two-character units of a collation, and whether a pair of pattern items may match one.
class Units {
 public:
  explicit Units(const CHARSET_INFO *cs) : w_(cs) {
    const uint16_t *weights = cs->contractions->weights;
    for (uint32_t i = 0; i < 64 * 64; i++) {
      if (weights[i] == 0) continue;
      if (count_ == kMostUnits) {
        overflow_ = true;
        break;
      }
      first_[count_] = 0x40 + i / 64;
      second_[count_++] = 0x40 + i % 64;
    }
  }

  // Whether a text matching the items x, y there may hold a unit in their place.
  bool may_form_unit(uint32_t x, uint32_t y) const {
    if (overflow_) return x != kNoCharacter && y != kNoCharacter;
    for (unsigned i = 0; i < count_; i++)
      if (matches(x, first_[i]) && matches(y, second_[i])) return true;
    return false;
  }

 private:
  // Rules make the units, and a collation has at most 128 rules.
  static constexpr unsigned kMostUnits = 128;

  bool matches(uint32_t item, uint32_t member) const {
    if (item == kAnyCharacter) return true;
    if (item == kNoCharacter || item == kNotACharacter) return false;
    return item == member || same_stored_weights(w_, item, member);
  }

  Weights w_;
  uint32_t first_[kMostUnits], second_[kMostUnits];
  unsigned count_ = 0;
  bool overflow_ = false;
};

// Offset of the first pattern character, an escape in front of it included, where the fixed
// prefix of the range must end; the length when the base walk may copy all it reaches.
template <bool Pairs>
size_t fixed_prefix(const CHARSET_INFO *cs, const uchar *p, size_t length, int escape, int one_char,
                    int any_chars) {
  const CONTRACTIONS *contractions = cs->contractions;
  if (contractions == nullptr || contractions->weights == nullptr) return length;
  const Units units(cs);
  const uchar *end = p + length;
  // The item at p + i and its bytes: a character (escaped or not), a wildcard, or the end.
  auto read = [&](size_t i, uint32_t *item) -> size_t {
    uint32_t code;
    unsigned n = Pairs ? Ucs2Decoder{}(p + i, end, &code) : CharsetDecoder{cs}(p + i, end, &code);
    if (n == 0) {
      if (Pairs || p + i >= end) {
        *item = kNoCharacter;  // also the odd last byte of ucs2, which is none
        return 0;
      }
      *item = kNotACharacter;
      return 1;
    }
    if (code == static_cast<uchar>(escape)) {
      uint32_t next;
      unsigned m =
          Pairs ? Ucs2Decoder{}(p + i + n, end, &next) : CharsetDecoder{cs}(p + i + n, end, &next);
      if (m != 0) {
        *item = next;
        return n + m;
      }
      if (!Pairs && p + i + n < end) {
        *item = kNotACharacter;
        return n + 1;
      }
    }
    *item = code == static_cast<uchar>(one_char) || code == static_cast<uchar>(any_chars)
                ? kAnyCharacter
                : code;
    return n;
  };
  uint32_t item;
  size_t n = read(0, &item);
  for (size_t i = 0; n != 0;) {
    // The walk stops at a wildcard by itself, except that the pair form steps over '_'.
    if (item == kAnyCharacter && (!Pairs || p[i + 1] == static_cast<uchar>(any_chars))) break;
    uint32_t next;
    const size_t m = read(i + n, &next);
    if (units.may_form_unit(item, next)) return i;
    i += n;
    item = next;
    n = m;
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
  for (; high_size != 0 && i + high_size <= room; i += high_size)
    memcpy(high + i, highest, high_size);
  for (; i < room; i++) high[i] = Pairs ? static_cast<char>(highest[0]) : ' ';
  *low_length = *high_length = room;
}

template <bool Pairs>
xo_bool range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape, int one_char,
              int any_chars, size_t room, char *low, char *high, size_t *low_length,
              size_t *high_length) {
  size_t fixed = fixed_prefix<Pairs>(cs, reinterpret_cast<const uchar *>(pattern), length, escape,
                                     one_char, any_chars);
  // The prefix has no unit left to keep whole: the base walk copies it without looking at units
  // (whose flags mark second characters too, such as Czech 'h', and would end "ah%" at 'h').
  CHARSET_INFO without_units = *cs;
  without_units.contractions = nullptr;
  auto base = Pairs ? ucs2_like_range : mb_like_range;
  xo_bool result = base(&without_units, pattern, fixed, escape, one_char, any_chars, room, low,
                        high, low_length, high_length);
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
  return range<false>(cs, pattern, length, escape, one_char, any_chars, room, low, high, low_length,
                      high_length);
}

xo_bool ucs2_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                   int one_char, int any_chars, size_t room, char *low, char *high,
                   size_t *low_length, size_t *high_length) {
  return range<true>(cs, pattern, length, escape, one_char, any_chars, room, low, high, low_length,
                     high_length);
}

}  // namespace quarn::uca
