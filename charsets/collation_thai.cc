// tis620_thai_ci: Thai order. Strings are ordered by a reordered form of their text: a leading
// vowel moves behind the consonant it precedes in speech, ASCII folds to lower case, and tone
// marks and the other above-line signs leave their place for the end of the text, each as its
// second-level weight offset by the number of letters before it.
//
// The offset weight of a sign is a byte like any other and can equal a character: "ก่" and
// "ก๒" (a Thai digit) have the same reordered form. Where the forms tie, the string with fewer
// moved signs sorts first, so that a sign never equals a character; and compare, sort key and
// hash all read the same form, so that strings comparing equal hash and sort equal.
#include <string.h>

#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"

namespace {

using quarn::length_order;
using quarn::without_trailing_spaces;
using quarn::tables::thai_flags;
using quarn::tables::thai_level2_weight;
constexpr unsigned char kConsonant = 0x10;
constexpr unsigned char kLeadingVowel = 0x20;
constexpr unsigned char kFirstMovedWeight = 9;
constexpr unsigned kStartBias = 248;

bool consonant(unsigned char c) { return (thai_flags[c] & kConsonant) != 0; }
bool leading_vowel(unsigned char c) { return (thai_flags[c] & kLeadingVowel) != 0; }
bool moved_sign(unsigned char c) { return c >= 0x80 && thai_level2_weight[c] >= kFirstMovedWeight; }

// The weight that stands for a moved sign at the end of the text: the bias drops by 8 per
// ASCII byte and consonant before the sign (byte arithmetic, as the form is made of bytes).
unsigned char moved_sign_weight(unsigned bias, unsigned char sign) {
  return static_cast<unsigned char>(bias + thai_level2_weight[sign] - 8);
}

// Reads the reordered form of a string one byte at a time, without copying the string: the
// characters that keep their place, then the weights of the moved signs in their order.
class ThaiFormReader {
 public:
  ThaiFormReader(const CHARSET_INFO *cs, const unsigned char *s, size_t length)
      : lower_(cs->lower_map), start_(s), end_(s + length), pos_(s) {}

  // The next byte of the form, or -1 after its end.
  int next() {
    if (pending_ >= 0) {
      int c = pending_;
      pending_ = -1;
      return c;
    }
    if (!in_signs_) {
      while (pos_ < end_) {
        unsigned char c = *pos_++;
        if (c < 0x80) return lower_[c];
        if (leading_vowel(c) && pos_ < end_ && consonant(*pos_)) {
          pending_ = c;
          return *pos_++;
        }
        if (moved_sign(c)) {
          signs_++;
          continue;
        }
        return c;
      }
      in_signs_ = true;
      pos_ = signs_ > 0 ? start_ : end_;
    }
    while (pos_ < end_) {
      unsigned char c = *pos_++;
      if (c < 0x80) {
        bias_ -= 8;
        continue;
      }
      if (consonant(c)) bias_ -= 8;
      if (leading_vowel(c) && pos_ < end_ && consonant(*pos_)) {
        bias_ -= 8;
        pos_++;
        continue;
      }
      if (moved_sign(c)) return moved_sign_weight(bias_, c);
    }
    return -1;
  }

  // The number of moved signs, known once the form has been read to its end.
  size_t signs() const { return signs_; }

 private:
  const unsigned char *lower_;
  const unsigned char *start_;
  const unsigned char *end_;
  const unsigned char *pos_;
  unsigned bias_ = kStartBias;
  size_t signs_ = 0;
  int pending_ = -1;  // the leading vowel that follows the consonant just returned
  bool in_signs_ = false;
};

// The rest of the longer form against the spaces that pad the shorter one: its first other
// byte decides (above a space: the longer form is greater); all spaces: 0.
int rest_against_spaces(ThaiFormReader &rest, int c, int sign) {
  for (; c >= 0; c = rest.next()) {
    if (c != 0x20) return c > 0x20 ? sign : -sign;
  }
  return 0;
}

// Trailing spaces of the strings do not count, and the forms compare as if padded with
// spaces; forms that tie order by their number of moved signs.
int thai_compare_padded(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                        const unsigned char *b, size_t b_length, xo_bool) {
  ThaiFormReader x(cs, a, without_trailing_spaces(a, a_length));
  ThaiFormReader y(cs, b, without_trailing_spaces(b, b_length));
  for (;;) {
    int ca = x.next(), cb = y.next();
    if (ca == cb) {
      if (ca < 0) break;
      continue;
    }
    int order = ca < 0   ? rest_against_spaces(y, cb, -1)
                : cb < 0 ? rest_against_spaces(x, ca, 1)
                         : (ca < cb ? -1 : 1);
    if (order != 0) return order;
    break;
  }
  return length_order(x.signs(), y.signs());
}

// The forms of the whole strings, the shorter first; a tie goes to the padded comparison, so
// that strings equal here are equal there too (and hash equal).
int thai_compare(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                 const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  if (b_is_prefix && a_length > b_length) a_length = b_length;
  ThaiFormReader x(cs, a, a_length), y(cs, b, b_length);
  for (;;) {
    int ca = x.next(), cb = y.next();
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca < 0) break;
  }
  if (x.signs() != y.signs()) return length_order(x.signs(), y.signs());
  return thai_compare_padded(cs, a, a_length, b, b_length, 0);
}

// The same form built in place, for a sort key asked to overwrite its source: each moved sign
// leaves the text, which closes up behind it, and its weight takes the last byte. Returns the
// number of moved signs. (The closing up makes it quadratic in the signs: the key of a key
// buffer apart from the source reads the form instead.)
size_t reorder_in_place(const CHARSET_INFO *cs, unsigned char *text, size_t length) {
  unsigned char *const end = text + length;
  unsigned char *limit = end;  // bytes from here on are weights of moved signs
  unsigned bias = kStartBias;
  size_t signs = 0;
  for (unsigned char *p = text; p < limit; p++) {
    unsigned char c = *p;
    if (c < 0x80) {
      *p = cs->lower_map[c];
      bias -= 8;
      continue;
    }
    if (consonant(c)) bias -= 8;
    if (leading_vowel(c) && p + 1 < limit && consonant(p[1])) {
      p[0] = p[1];
      p[1] = c;
      bias -= 8;
      p++;
      continue;
    }
    if (moved_sign(c)) {
      memmove(p, p + 1, static_cast<size_t>(end - p - 1));
      end[-1] = moved_sign_weight(bias, c);
      limit--;
      p--;
      signs++;
    }
  }
  return signs;
}

bool overlap(const unsigned char *a, size_t a_length, const unsigned char *b, size_t b_length) {
  uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + b_length && y < x + a_length;
}

// The key: the form of the string without its trailing spaces, padded with spaces over the
// room but its last room / 4 bytes (at most 8), which hold the number of moved signs,
// big-endian. Keys of one room order strings as thai_compare_padded does; a room too short
// for the text holds the key of the text's start.
size_t thai_sort_key(const CHARSET_INFO *cs, unsigned char *dst, size_t room,
                     const unsigned char *src, size_t length) {
  size_t count_bytes = room / 4 < 8 ? room / 4 : 8;
  size_t form_room = room - count_bytes;
  size_t n = without_trailing_spaces(src, length);
  if (n > form_room) n = form_room;
  size_t signs;
  if (overlap(dst, room, src, n)) {
    memmove(dst, src, n);
    signs = reorder_in_place(cs, dst, n);
  } else {
    ThaiFormReader form(cs, src, n);
    for (size_t i = 0; i < n; i++) dst[i] = static_cast<unsigned char>(form.next());
    signs = form.signs();
  }
  if (form_room > n) memset(dst + n, 0x20, form_room - n);
  for (size_t i = room; i > form_room; i--) {
    dst[i - 1] = static_cast<unsigned char>(signs);
    signs >>= 8;
  }
  return room;
}

// Folds the form without its trailing spaces, then the number of moved signs (when there are
// any): exactly what thai_compare_padded tells apart.
void thai_hash(const CHARSET_INFO *cs, const unsigned char *key, size_t length, uint32_t *nr1,
               uint32_t *nr2) {
  ThaiFormReader form(cs, key, without_trailing_spaces(key, length));
  const unsigned char *weight = cs->sort_order;
  size_t spaces = 0;  // spaces of the form are folded once something follows them
  for (int c; (c = form.next()) >= 0;) {
    if (c == 0x20) {
      spaces++;
      continue;
    }
    for (; spaces > 0; spaces--) quarn::hash_fold(nr1, nr2, weight[0x20]);
    quarn::hash_fold(nr1, nr2, weight[c]);
  }
  if (form.signs() > 0) quarn::hash_fold(nr1, nr2, static_cast<uint32_t>(form.signs()));
}

constexpr COLLATION_OPS thai_collation_ops() {
  COLLATION_OPS ops = quarn::single_byte_ci_collation_ops(nullptr, thai_compare,
                                                          thai_compare_padded, thai_sort_key);
  ops.hash = thai_hash;
  return ops;
}

}  // namespace

extern "C" constinit const COLLATION_OPS collation_ops_thai = thai_collation_ops();
