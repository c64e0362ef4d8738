// tis620_thai_ci: Thai order. The text is reordered before it is compared: a leading vowel
// moves behind the consonant it precedes in speech, tone marks and other above-line signs move
// to the end of the text (their weight carrying their position), and ASCII folds to lower case.
#include <string.h>

#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"
#include "quarn/memory.h"

namespace {

using quarn::tables::thai_flags;
using quarn::tables::thai_level2_weight;
constexpr unsigned char kConsonant = 0x10;
constexpr unsigned char kLeadingVowel = 0x20;
constexpr size_t kStackBuffer = 80;

void thai_reorder(const CHARSET_INFO *cs, unsigned char *text, size_t length) {
  unsigned char *const end = text + length;
  unsigned char *limit = end;  // bytes from here on are moved signs, already final
  int bias = 248;
  for (unsigned char *p = text; p < limit; p++) {
    unsigned char c = *p;
    if (c < 0x80) {
      *p = cs->lower_map[c];
      bias -= 8;
      continue;
    }
    if (thai_flags[c] & kConsonant) bias -= 8;
    if ((thai_flags[c] & kLeadingVowel) && p + 1 < limit && (thai_flags[p[1]] & kConsonant)) {
      p[0] = p[1];
      p[1] = c;
      bias -= 8;
      p++;
      continue;
    }
    unsigned char w = thai_level2_weight[c];
    if (w >= 9) {
      memmove(p, p + 1, static_cast<size_t>(end - p - 1));
      end[-1] = static_cast<unsigned char>(bias + w - 8);
      limit--;
      p--;
    }
  }
}

// A NUL-terminated, reordered copy: on the stack when it fits, else from the heap.
class ReorderedCopy {
 public:
  ReorderedCopy(const CHARSET_INFO *cs, const unsigned char *s, size_t length) : length_(length) {
    data_ = length < kStackBuffer ? stack_
                                  : static_cast<unsigned char *>(xo_malloc(length + 1, 0));
    if (data_ == nullptr) return;
    if (length > 0) memcpy(data_, s, length);
    data_[length] = 0;
    thai_reorder(cs, data_, length);
  }
  ~ReorderedCopy() {
    if (data_ != nullptr && data_ != stack_) xo_no_flags_free(data_);
  }
  ReorderedCopy(const ReorderedCopy &) = delete;
  ReorderedCopy &operator=(const ReorderedCopy &) = delete;
  bool ok() const { return data_ != nullptr; }
  const unsigned char *data() const { return data_; }
  size_t length() const { return length_; }

 private:
  unsigned char stack_[kStackBuffer];
  unsigned char *data_;
  size_t length_;
};

int sign_of(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int thai_compare(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                 const unsigned char *b, size_t b_length, xo_bool b_is_prefix) {
  if (b_is_prefix && a_length > b_length) a_length = b_length;
  ReorderedCopy x(cs, a, a_length), y(cs, b, b_length);
  if (!x.ok() || !y.ok()) {  // no memory for the copies: order the raw bytes
    return collation_8bit_compare(cs, a, a_length, b, b_length, 0);
  }
  return sign_of(strcmp(reinterpret_cast<const char *>(x.data()),
                        reinterpret_cast<const char *>(y.data())));
}

int thai_compare_padded(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                        const unsigned char *b, size_t b_length, xo_bool) {
  ReorderedCopy x(cs, a, a_length), y(cs, b, b_length);
  if (!x.ok() || !y.ok()) return collation_8bit_compare_padded(cs, a, a_length, b, b_length, 0);
  size_t length = a_length < b_length ? a_length : b_length;
  int order = length > 0 ? memcmp(x.data(), y.data(), length) : 0;
  if (order != 0) return sign_of(order);
  const unsigned char *rest = a_length > b_length ? x.data() + length : y.data() + length;
  size_t rest_length = (a_length > b_length ? a_length : b_length) - length;
  int sign = a_length > b_length ? 1 : -1;
  for (size_t i = 0; i < rest_length; i++) {
    if (rest[i] != 0x20) return rest[i] > 0x20 ? sign : -sign;
  }
  return 0;
}

size_t thai_sort_key(const CHARSET_INFO *cs, unsigned char *dst, size_t room,
                     const unsigned char *src, size_t length) {
  size_t n = length < room ? length : room;
  const void *nul = n > 0 ? memchr(src, 0, n) : nullptr;
  if (nul != nullptr) n = static_cast<size_t>(static_cast<const unsigned char *>(nul) - src);
  if (dst != src && n > 0) memmove(dst, src, n);
  thai_reorder(cs, dst, n);
  if (room > n) memset(dst + n, 0x20, room - n);
  return room;
}

}  // namespace

extern "C" constinit const COLLATION_OPS collation_ops_thai =
    quarn::single_byte_ci_collation_ops(nullptr, thai_compare, thai_compare_padded, thai_sort_key);
