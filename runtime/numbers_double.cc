// Decimal text to double: the digits accumulate into one double that is then scaled by a
// power of ten from a table of exact literals.
#include <math.h>
#include <stdint.h>

#include "runtime/numbers.h"
#include "runtime/numbers_ctype.h"

namespace {

#define P10(n) 1e##n
#define P10_ROW(t)                                                                        \
  P10(t##0), P10(t##1), P10(t##2), P10(t##3), P10(t##4), P10(t##5), P10(t##6), P10(t##7), \
      P10(t##8), P10(t##9)
constexpr double kPowersOfTen[309] = {
    P10_ROW(),   P10_ROW(1),  P10_ROW(2),  P10_ROW(3),  P10_ROW(4),  P10_ROW(5),  P10_ROW(6),
    P10_ROW(7),  P10_ROW(8),  P10_ROW(9),  P10_ROW(10), P10_ROW(11), P10_ROW(12), P10_ROW(13),
    P10_ROW(14), P10_ROW(15), P10_ROW(16), P10_ROW(17), P10_ROW(18), P10_ROW(19), P10_ROW(20),
    P10_ROW(21), P10_ROW(22), P10_ROW(23), P10_ROW(24), P10_ROW(25), P10_ROW(26), P10_ROW(27),
    P10_ROW(28), P10_ROW(29), P10(300),    P10(301),    P10(302),    P10(303),    P10(304),
    P10(305),    P10(306),    P10(307),    P10(308)};
#undef P10_ROW
#undef P10

constexpr double kLargest = 1.7976931348623157e308;

inline bool is_decimal(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" {

double text_to_double(const char *text, char **end_ptr, int *error) {
  const char *s = text;
  const char *const end = *end_ptr;
  *error = 0;
  while (s < end && quarn::default_is_space(*s)) ++s;
  bool negative = false;
  if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';

  bool any_digit = false;
  while (s < end && *s == '0') {
    ++s;
    any_digit = true;
  }
  double m = 0.0;
  int integer_digits = 0, fraction_digits = 0;
  // Zeros after the point and before the first significant digit: they move the leading digit
  // down, which the overflow estimate below must know.
  int leading_fraction_zeros = 0;
  for (; s < end && is_decimal(*s); ++s, ++integer_digits) m = m * 10 + (*s - '0');
  if (s + 1 < end && *s == '.') {
    ++s;
    for (; s < end && is_decimal(*s); ++s, ++fraction_digits) {
      if (m == 0.0 && integer_digits == 0 && *s == '0') ++leading_fraction_zeros;
      m = m * 10 + (*s - '0');
    }
  }
  any_digit = any_digit || integer_digits > 0 || fraction_digits > 0;

  int exponent = 0;
  if (any_digit && s < end && (*s == 'e' || *s == 'E')) {
    const char *e = s + 1;
    bool negative_exponent = false;
    if (e < end && (*e == '-' || *e == '+')) negative_exponent = *e++ == '-';
    if (e < end && is_decimal(*e)) {
      for (; e < end && is_decimal(*e); ++e) {
        if (exponent < 9999) exponent = exponent * 10 + (*e - '0');
      }
      if (negative_exponent) exponent = -exponent;
      s = e;
    }
  }
  *end_ptr = const_cast<char *>(s);

  double result = m;
  bool overflow = false;
  const int scale = exponent - fraction_digits;
  if (scale != 0 && m != 0.0) {
    if (exponent > 0) {
      // The decimal exponent of the leading significant digit decides overflow before the
      // multiplication; at exactly 308 the leading digits must not pass the largest double.
      int leading = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
      int estimate = exponent + leading;
      if (estimate > 308) {
        overflow = true;
      } else if (estimate == 308) {
        int significant = integer_digits + fraction_digits - leading_fraction_zeros;
        double mantissa = m;
        for (int left = significant - 1; left > 0;) {
          int step = left > 308 ? 308 : left;
          mantissa /= kPowersOfTen[step];
          left -= step;
        }
        if (mantissa > 1.7976931348623157) overflow = true;
      }
    }
    if (!overflow) {
      int left = scale < 0 ? -scale : scale;
      while (left > 0) {
        int step = left > 308 ? 308 : left;
        if (scale < 0) {
          result /= kPowersOfTen[step];
        } else {
          result *= kPowersOfTen[step];
        }
        left -= step;
      }
    }
  }
  if (overflow || isinf(result)) {
    *error = XO_ERR_OVERFLOW;
    result = kLargest;
  }
  return negative ? -result : result;
}
}
