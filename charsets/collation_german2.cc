// latin1_german2_ci: German phone-book order. Each byte weighs as its upper-case base letter
// and the umlauts and ß expand to two weights, so 'ä' sorts as "AE" and 'ß' as "SS".
#include <string.h>

#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"

namespace {

using quarn::hash_fold;
using quarn::tables::german2_combo1;
using quarn::tables::german2_combo2;

// The weights of a string, one or two per byte.
class WeightStream {
 public:
  WeightStream(const unsigned char *s, size_t length) : p_(s), end_(s + length) {}
  bool more() const { return p_ < end_ || pending_ != 0; }
  // Passes over the bytes both streams share while neither holds a second weight: equal bytes
  // give equal weights.
  static void skip_common(WeightStream &x, WeightStream &y) {
    // A waiting second weight has to be compared before any further byte, so nothing is skipped
    // while one is held.
    if (x.pending_ != 0 || y.pending_ != 0) return;
    size_t n = quarn::first_mismatch(
        x.p_, y.p_,
        static_cast<size_t>((x.end_ - x.p_) < (y.end_ - y.p_) ? x.end_ - x.p_ : y.end_ - y.p_));
    x.p_ += n;
    y.p_ += n;
  }
  bool pending() const { return pending_ != 0; }
  const unsigned char *rest() const { return p_; }
  const unsigned char *end() const { return end_; }
  // Call only while more() is true, since *p_ is read without a check. For 'ä' it returns the
  // weight 'A' and keeps 'E' for the next call.
  unsigned char next() {
    if (pending_ != 0) {
      unsigned char w = pending_;
      pending_ = 0;
      return w;
    }
    pending_ = german2_combo2[*p_];
    return german2_combo1[*p_++];
  }

 private:
  const unsigned char *p_;
  const unsigned char *end_;
  // 0 means that no weight is waiting, so 0 in german2_combo2 stands for "no second weight".
  unsigned char pending_ = 0;
};

// Compares weight by weight, so 'ä' against "A" ties on 'A' and then has 'E' left over: the result
// is 1, or 0 when b is a prefix.
int german2_compare(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                    const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  WeightStream x(a, a_length), y(b, b_length);
  WeightStream::skip_common(x, y);
  while (x.more() && y.more()) {
    unsigned char wa = x.next(), wb = y.next();
    if (wa != wb) return static_cast<int>(wa) - static_cast<int>(wb);
  }
  if (x.more()) return b_is_prefix ? 0 : 1;
  if (y.more()) return -1;
  return 0;
}

// Looks at raw bytes, not weights, so the caller must deal with a waiting second weight first.
int rest_against_spaces(const unsigned char *p, const unsigned char *end, int sign) {
  for (; p < end; p++) {
    if (*p != 0x20) return *p > 0x20 ? sign : -sign;
  }
  return 0;
}

int german2_compare_padded(const CHARSET_INFO *, const unsigned char *a, size_t a_length,
                           const unsigned char *b, size_t b_length, xo_bool) {
  WeightStream x(a, a_length), y(b, b_length);
  WeightStream::skip_common(x, y);
  while (x.more() && y.more()) {
    unsigned char wa = x.next(), wb = y.next();
    if (wa != wb) return static_cast<int>(wa) - static_cast<int>(wb);
  }
  // A leftover second weight outranks the padding at once: 'ä' is greater than "a". Only one
  // stream can hold one here, as the loop ends when the other has run out.
  if (x.pending()) return 1;
  if (y.pending()) return -1;
  if (x.more()) return rest_against_spaces(x.rest(), x.end(), 1);
  if (y.more()) return rest_against_spaces(y.rest(), y.end(), -1);
  return 0;
}

// The key may take two bytes per source byte, so writing can overtake reading and dst must not
// overlap src. A room that ends inside a pair keeps its first weight only; unused room is filled
// with spaces.
size_t german2_sort_key(const CHARSET_INFO *, unsigned char *dst, size_t room,
                        const unsigned char *src, size_t length) {
  unsigned char *out = dst;
  unsigned char *const out_end = dst + room;
  const unsigned char *const src_end = src + length;
  for (; src < src_end && out < out_end; src++) {
    unsigned char c = *src;
    *out++ = german2_combo1[c];
    if (german2_combo2[c] != 0 && out < out_end) *out++ = german2_combo2[c];
  }
  if (out < out_end) memset(out, 0x20, static_cast<size_t>(out_end - out));
  return room;
}

// Folds the same weights in the same order as WeightStream yields them, without trailing spaces,
// so 'ä' and "AE" hash equal.
void german2_hash(const CHARSET_INFO *, const unsigned char *key, size_t length, uint32_t *nr1,
                  uint32_t *nr2) {
  while (length > 0 && key[length - 1] == 0x20) length--;
  for (size_t i = 0; i < length; i++) {
    hash_fold(nr1, nr2, german2_combo1[key[i]]);
    if (german2_combo2[key[i]] != 0) hash_fold(nr1, nr2, german2_combo2[key[i]]);
  }
}

}  // namespace

// LIKE matching and substring search come from the 8-bit family and weigh one byte at a time
// through sort_order, so the two-weight expansions do not apply there: 'ä' does not match the
// pattern "ae".
extern "C" const COLLATION_OPS collation_ops_german2 = {
    nullptr,
    german2_compare,
    german2_compare_padded,
    german2_sort_key,
    collation_sort_key_length,
    collation_simple_like_range,
    collation_8bit_wildcard_compare,
    collation_8bit_casecmp,
    collation_8bit_find,
    german2_hash,
    collation_propagate_false,
};
