// Text to integers: a bounded parse for small settings, the classic base-prefixed parse of the
// option parser, and the fast decimal parse of integer column values.
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "runtime/numbers.h"
#include "runtime/numbers_ctype.h"
#include "runtime/runtime.h"

namespace {

// The parse's error number for the calling thread: in its THREAD_STATE when it has one, and
// in the C library's errno, so that callers of either kind see it.
void set_thread_error_number(int number) {
  errno = number;
  quarn::set_thread_error_code(number);
}

// Value of a digit character in radixes up to 36, or 99 for a non-digit.
inline unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
  // Larger than 35, the highest digit value, so the callers' test of d against the radix ends the
  // number here, the closing NUL included.
  return 99;
}

inline bool is_decimal(char c) { return c >= '0' && c <= '9'; }

constexpr uint64_t kUnsignedMax = UINT64_MAX;           // 18446744073709551615
constexpr uint64_t kNegativeLimit = uint64_t{1} << 63;  // 9223372036854775808
constexpr uint64_t kSignedMax = kNegativeLimit - 1;     // 9223372036854775807

}  // namespace

extern "C" {

const char *text_to_int_bounded(const char *text, int radix, int32_t lower, int32_t upper,
                                int32_t *value) {
  if (radix < 2 || radix > 36) {
    set_thread_error_number(XO_ERR_NO_DIGITS);
    return nullptr;
  }
  const char *s = text;
  while (quarn::default_is_space(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';

  bool any_digit = false;
  while (*s == '0') {
    ++s;
    any_digit = true;
  }
  // The magnitude may not pass the larger of |lower| and |upper|; checking before each step
  // keeps it far below 64 bits.
  auto magnitude_of = [](int32_t v) {
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{v}) : static_cast<uint64_t>(v);
  };
  uint64_t limit =
      magnitude_of(lower) > magnitude_of(upper) ? magnitude_of(lower) : magnitude_of(upper);
  uint64_t magnitude = 0;
  bool overflow = false;
  for (int n = 0; n < 20; ++n, ++s) {
    unsigned d = digit_value(*s);
    if (d >= static_cast<unsigned>(radix)) break;
    any_digit = true;
    if (!overflow) {
      magnitude = magnitude * static_cast<unsigned>(radix) + d;
      if (magnitude > limit) overflow = true;
    }
  }
  if (!any_digit) {
    set_thread_error_number(XO_ERR_NO_DIGITS);
    return nullptr;
  }
  int64_t result = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (overflow || result < lower || result > upper) {
    set_thread_error_number(XO_ERR_OUT_OF_RANGE);
    return nullptr;
  }
  *value = static_cast<int32_t>(result);
  set_thread_error_number(0);
  return s;
}

int64_t text_to_longlong_base(const char *text, char **end, int base) {
  if (base < 0 || base == 1 || base > 36) base = 10;
  const char *s = text;
  while (quarn::default_is_space(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';

  // "0x" belongs to the number only when a hexadecimal digit follows it; otherwise the '0' is
  // the number and the parse ends at the 'x'.
  bool hex_prefix = s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2]) < 16;
  if (base == 0) base = hex_prefix ? 16 : (s[0] == '0' ? 8 : 10);
  if (base == 16 && hex_prefix) s += 2;

  const char *digits_start = s;
  uint64_t magnitude = 0;
  bool overflow = false;
  const uint64_t cut = kUnsignedMax / static_cast<unsigned>(base);
  const unsigned cut_digit = static_cast<unsigned>(kUnsignedMax % static_cast<unsigned>(base));
  for (;; ++s) {
    unsigned d = digit_value(*s);
    if (d >= static_cast<unsigned>(base)) break;
    if (overflow || magnitude > cut || (magnitude == cut && d > cut_digit)) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * static_cast<unsigned>(base) + d;
  }
  if (s == digits_start) {
    if (end != nullptr) *end = const_cast<char *>(text);
    set_thread_error_number(XO_ERR_NO_DIGITS);
    return 0;
  }
  if (end != nullptr) *end = const_cast<char *>(s);
  if (overflow || magnitude > (negative ? kNegativeLimit : kSignedMax)) {
    set_thread_error_number(XO_ERR_OUT_OF_RANGE);
    return negative ? INT64_MIN : INT64_MAX;
  }
  return negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
}

// *end_ptr is both input and output: it must hold the end of the text on entry. Unlike the parsers
// above, this one skips only spaces and tabs and reports through *error, not the thread's error
// number.
int64_t text_to_longlong(const char *text, char **end_ptr, int *error) {
  const char *s = text;
  const char *end;
  if (end_ptr != nullptr) {
    end = *end_ptr;
    while (s != end && (*s == ' ' || *s == '\t')) ++s;
  } else {
    while (*s == ' ' || *s == '\t') ++s;
    end = s + strnlen(s, 65535);
  }
  uint64_t limit = kUnsignedMax;
  bool negative = false;
  uint64_t first = 0, second = 0, third = 0;
  unsigned second_digits = 0, third_digits = 0;
  const char *part_end;

  if (s == end) goto no_digits;
  if (*s == '-') {
    negative = true;
    *error = -1;
    limit = kNegativeLimit;
    if (++s == end) goto no_digits;
  } else {
    *error = 0;
    if (*s == '+' && ++s == end) goto no_digits;
  }

  // Zeros are dropped first so that the groups below count significant digits only. Text made up
  // of zeros goes to done with every group still 0.
  if (*s == '0') {
    do {
      if (++s == end) goto done;
    } while (*s == '0');
  } else if (!is_decimal(*s)) {
    goto no_digits;
  }

  // Up to 9 digits, then 9 more, then 2 more; each group fits its own 32-bit word.
  part_end = end - s > 9 ? s + 9 : end;
  for (; s != part_end && is_decimal(*s); ++s) first = first * 10 + static_cast<unsigned>(*s - '0');
  // Go on only if the group is full and another digit follows; a short group, the end of the text
  // or a non-digit finishes the number.
  if (s != part_end || s == end || !is_decimal(*s)) goto done;
  part_end = end - s > 9 ? s + 9 : end;
  for (; s != part_end && is_decimal(*s); ++s, ++second_digits) {
    second = second * 10 + static_cast<unsigned>(*s - '0');
  }
  if (s != part_end || s == end || !is_decimal(*s)) goto done;
  for (; s != end && third_digits < 2 && is_decimal(*s); ++s, ++third_digits) {
    third = third * 10 + static_cast<unsigned>(*s - '0');
  }
  // With leading zeros gone, 21 digits mean at least 10^20, beyond either limit.
  if (s != end && is_decimal(*s)) goto overflow;  // a 21st digit
  goto done;

overflow:
  while (s != end && is_decimal(*s)) ++s;
  if (end_ptr != nullptr) *end_ptr = const_cast<char *>(s);
  *error = XO_ERR_OUT_OF_RANGE;
  // For a positive number the result has all bits set: UINT64_MAX when read as unsigned, -1 when
  // read as signed.
  return negative ? INT64_MIN : static_cast<int64_t>(kUnsignedMax);

done : {
  if (end_ptr != nullptr) *end_ptr = const_cast<char *>(s);
  uint64_t value;
  if (third_digits == 0) {
    static constexpr uint64_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                             100000, 1000000, 10000000, 100000000, 1000000000};
    value = first * kPowers[second_digits] + second;
  } else {
    uint64_t high = first * 1000000000u + second;  // 18 digits
    uint64_t scale = third_digits == 1 ? 10 : 100;
    if (high > (limit - third) / scale) goto overflow;
    value = high * scale + third;
  }
  if (value > limit) goto overflow;
  return negative ? static_cast<int64_t>(uint64_t{0} - value) : static_cast<int64_t>(value);
}

no_digits:
  if (end_ptr != nullptr) *end_ptr = const_cast<char *>(text);
  *error = XO_ERR_NO_DIGITS;
  return 0;
}
}
