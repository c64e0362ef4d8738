// latin2_czech_cs: Czech order in four levels. Level 0 tells letters apart (Č, Ř, Š, Ž are
// letters of their own and "ch" sorts after 'h'), level 1 accents, levels 2 and 3 case, and
// level 3 alone also punctuation. Levels 0 and 1 alternate word by word.
#include <string.h>

#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"
#include "charsets/scanner_collation.h"

namespace {

using quarn::tables::czech_units;
constexpr unsigned char kIgnored = 0;
constexpr unsigned char kEndOfLevel = 1;
constexpr unsigned char kSpace = 2;
constexpr unsigned char kUnitStart = 255;

const unsigned char *const kLevels[4] = {quarn::tables::czech_level0, quarn::tables::czech_level1,
                                         quarn::tables::czech_level2, quarn::tables::czech_level3};

// Draws the value sequence of one string.
class CzechScanner {
 public:
  CzechScanner(const unsigned char *s, size_t length)
      : start_(s), end_(s + length), pos_(s), stored_(s) {}

  // The next value: 1 at the end of levels 0..2, 0 at the end of level 3.
  int next() {
    for (;;) {
      while (pos_ < end_ && kLevels[level_][*pos_] == kIgnored) pos_++;
      if (pos_ >= end_) {
        if (level_ == 3) return 0;
        pos_ = ended_once_ ? start_ : stored_;
        ended_once_ = true;
        level_++;
        return kEndOfLevel;
      }
      unsigned char v = kLevels[level_][*pos_];
      if (v == kSpace) {
        const unsigned char *after = pos_ + 1;
        const unsigned char *run_end = after;
        while (run_end < end_ && kLevels[level_][*run_end] == kSpace) run_end++;
        if (run_end >= end_) {  // trailing spaces: the string ends here
          pos_ = end_;
          continue;
        }
        pos_ = level_ == 3 ? after : run_end;
        if (level_ <= 1) {
          level_ = 1 - level_;
          const unsigned char *swap = pos_;
          pos_ = stored_;
          stored_ = swap;
        }
        return kSpace;
      }
      if (v == kUnitStart) return unit();
      pos_++;
      return v;
    }
  }

 private:
  int unit() {
    size_t left = static_cast<size_t>(end_ - pos_);
    for (const auto &u : czech_units) {
      size_t n = strlen(u.text);
      if (n <= left && memcmp(pos_, u.text, n) == 0) {
        pos_ += n;
        return u.level[level_];
      }
    }
    pos_++;  // a unit start always has a unit; this keeps a hostile table from looping
    return kEndOfLevel;
  }

  const unsigned char *start_;
  const unsigned char *end_;
  const unsigned char *pos_;
  const unsigned char *stored_;
  int level_ = 0;
  bool ended_once_ = false;
};

int czech_compare(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                  const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  return quarn::scanner_compare<CzechScanner>(a, a_length, b, b_length, b_is_prefix);
}

int czech_compare_padded(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                         const unsigned char *b, size_t b_length, xo_bool) {
  return quarn::scanner_compare_padded<CzechScanner>(a, a_length, b, b_length);
}

size_t czech_sort_key(const CHARSET_INFO *, unsigned char *dst, size_t room,
                      const unsigned char *src, size_t length) {
  return quarn::scanner_sort_key<CzechScanner>(dst, room, src, length);
}

// Only a prefix of letters and digits bounds the range: spaces, units and wildcards end it.
xo_bool czech_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                         int one_char, int any_chars, size_t room, char *low, char *high,
                         size_t *low_length, size_t *high_length) {
  const char *p = pattern;
  const char *end = pattern + length;
  size_t written = 0;
  for (; p < end && written < room; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == one_char || c == any_chars) break;
    if (c == escape && p + 1 < end) c = static_cast<unsigned char>(*++p);
    unsigned char v = quarn::tables::czech_level0[c];
    if (v == kIgnored) continue;
    if (v == kEndOfLevel || v == kSpace || v == kUnitStart) break;
    low[written] = high[written] = static_cast<char>(c);
    written++;
  }
  *low_length = (cs->state & CHARSET_BINSORT) ? written : room;
  *high_length = room;
  if (written < room) {
    memset(low + written, 0x20, room - written);
    memset(high + written, '9', room - written);
  }
  return 0;
}

// The comparison ignores trailing tabs as it ignores trailing spaces; so does the hash, so that
// strings that compare equal hash equal.
void czech_hash(const CHARSET_INFO *cs, const unsigned char *key, size_t length, uint32_t *nr1,
                uint32_t *nr2) {
  while (length > 0 && quarn::tables::czech_level0[key[length - 1]] == kSpace) length--;
  for (size_t i = 0; i < length; i++) quarn::hash_fold(nr1, nr2, cs->sort_order[key[i]]);
}

}  // namespace

extern "C" const COLLATION_OPS collation_ops_czech = {
    nullptr,
    czech_compare,
    czech_compare_padded,
    czech_sort_key,
    collation_sort_key_length,
    czech_like_range,
    collation_bin8_wildcard_compare,
    collation_8bit_casecmp,
    collation_8bit_find,
    czech_hash,
    collation_propagate_true,
};
