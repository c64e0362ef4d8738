// cp1250_czech_cs: Czech order in two levels. A string yields its first-level values (letters,
// with "ch" after 'h'), then from its start again its second-level values (case), then 0.
#include <string.h>

#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"
#include "charsets/scanner_collation.h"

namespace {

using quarn::tables::win1250_level0;
using quarn::tables::win1250_level1;
using quarn::tables::win1250_units;
constexpr unsigned char kUnitStart = 255;

class Win1250Scanner {
 public:
  Win1250Scanner(const unsigned char *s, size_t length) : start_(s), end_(s + length), pos_(s) {}

  int next() {
    if (pos_ >= end_) {
      if (level_ == 1 || start_ == end_) return 0;
      level_ = 1;
      pos_ = start_;
    }
    const unsigned char *table = level_ == 0 ? win1250_level0 : win1250_level1;
    unsigned char v = table[*pos_];
    if (v != kUnitStart) {
      pos_++;
      return v;
    }
    size_t left = static_cast<size_t>(end_ - pos_);
    for (const auto &u : win1250_units) {
      size_t n = strlen(u.text);
      if (n <= left && memcmp(pos_, u.text, n) == 0) {
        pos_ += n;
        return level_ == 0 ? u.level0 : u.level1;
      }
    }
    pos_++;
    return v;
  }

 private:
  const unsigned char *start_;
  const unsigned char *end_;
  const unsigned char *pos_;
  int level_ = 0;
};

int win1250_compare(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                    const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  return quarn::scanner_compare<Win1250Scanner>(a, a_length, b, b_length, b_is_prefix);
}

int win1250_compare_padded(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                           const unsigned char *b, size_t b_length, xo_bool) {
  return quarn::scanner_compare_padded<Win1250Scanner>(a, a_length, b, b_length);
}

size_t win1250_sort_key(const CHARSET_INFO *, unsigned char *dst, size_t room,
                        const unsigned char *src, size_t length) {
  return quarn::scanner_sort_key<Win1250Scanner>(dst, room, src, length, true);
}

// Hashes the weights, not the bytes: the levels ignore accents ('Ç' weighs as 'C').
void win1250_hash(const CHARSET_INFO *, const unsigned char *key, size_t length, uint32_t *nr1,
                  uint32_t *nr2) {
  quarn::scanner_hash<Win1250Scanner>(key, length, nr1, nr2);
}

// The bytes before the first wildcard bound the range through two tables; the high table
// lifts 'c' above "ch". True when the low key says nothing (only spaces were written).
xo_bool win1250_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                           int one_char, int any_chars, size_t room, char *low, char *high,
                           size_t *low_length, size_t *high_length) {
  const char *p = pattern;
  const char *end = pattern + length;
  size_t written = 0;
  bool only_spaces = true;
  for (; p < end && written < room; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == escape && p + 1 < end) {
      c = static_cast<unsigned char>(*++p);
    } else if (c == one_char || c == any_chars) {
      break;
    }
    low[written] = static_cast<char>(quarn::tables::win1250_like_low[c]);
    high[written] = static_cast<char>(quarn::tables::win1250_like_high[c]);
    if (low[written] != 0x20) only_spaces = false;
    written++;
  }
  *low_length = (cs->state & CHARSET_BINSORT) ? written : room;
  *high_length = room;
  if (written < room) {
    memset(low + written, 0x20, room - written);
    memset(high + written, 0xFF, room - written);
  }
  return only_spaces ? 1 : 0;
}

}  // namespace

extern "C" const COLLATION_OPS collation_ops_win1250ch = {
    nullptr,
    win1250_compare,
    win1250_compare_padded,
    win1250_sort_key,
    collation_sort_key_length,
    win1250_like_range,
    collation_8bit_wildcard_compare,
    collation_8bit_casecmp,
    collation_8bit_find,
    win1250_hash,
    collation_propagate_true,
};
