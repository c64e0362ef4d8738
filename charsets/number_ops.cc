// Number operations every character set shares (integer and decimal text, parsing with error
// numbers 33 for "no number" and 34 for "out of range", formatted print, fill, scans).
#include <limits.h>
#include <string.h>

#include "charsets/sbcs.h"
#include "runtime/format.h"
#include "runtime/numbers.h"

namespace {

// These two codes are what the parsers store through their error pointer; 0 means success. With 33
// the end pointer goes back before any digit, with 34 it stays behind the digits that were read
// and the result is clamped.
constexpr int kNoNumber = 33;    // argument out of domain
constexpr int kOutOfRange = 34;  // result out of range

// The map is shifted by one: the entry for byte c sits at index c + 1, so byte 255 reads index
// 256.
bool is_space(const CHARSET_INFO *cs, unsigned char c) {
  return (cs->ctype_map[c + 1] & CTYPE_SPACE) != 0;
}

// Digits are written least significant first into the end of a scratch buffer; at most room
// of them are copied, the most significant first.
template <typename Unsigned>
size_t unsigned_to_text(char *dst, size_t room, Unsigned magnitude) {
  // The largest 64-bit value has 20 digits, so 24 bytes hold any magnitude.
  char buffer[24];
  char *p = buffer + sizeof buffer;
  // The loop body runs before the test, so zero still yields the single digit "0".
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t digits = static_cast<size_t>(buffer + sizeof buffer - p);
  // Truncation drops the low digits without a report: 12345 with room 3 writes "123" and returns
  // 3. No NUL is written, so callers that need one add it themselves.
  if (digits > room) digits = room;
  if (digits > 0) memcpy(dst, p, digits);
  return digits;
}

// Only the sign of radix counts; the digits are decimal whatever its size. A negative radix prints
// a negative value with '-', any other prints its bit pattern as unsigned: the 32-bit value -1
// gives "-1" with -10 and "4294967295" with 10.
template <typename Signed, typename Unsigned>
size_t integer_to_text(char *dst, size_t room, int radix, Signed value) {
  Unsigned magnitude = static_cast<Unsigned>(value);
  if (radix < 0 && value < 0) {
    if (room == 0) return 0;
    *dst++ = '-';
    room--;
    // Negating in the unsigned type is defined for the smallest signed value too, whose magnitude
    // has no signed counterpart.
    magnitude = Unsigned{0} - magnitude;
    return unsigned_to_text(dst, room, magnitude) + 1;
  }
  return unsigned_to_text(dst, room, magnitude);
}

// Letters count as 10 to 35 in either case. The 99 for other bytes lies above every base up to 36,
// so it ends the digits in parse_digits.
int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// The magnitude is kept apart from the sign so that each caller can apply its own bounds. It means
// nothing once overflow is set, and any_digit tells "0" from text without a number.
struct ParsedInteger {
  uint64_t magnitude;
  bool negative;
  bool overflow;
  bool any_digit;
};

// Spaces, one sign, then digits below base accumulated as an unsigned value of `limit` at most;
// past it only the overflow mark is set.
ParsedInteger parse_digits(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                           uint64_t limit, const char **stop) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + length;
  ParsedInteger r{0, false, false, false};
  while (p < end && is_space(cs, *p)) p++;
  if (p < end && (*p == '-' || *p == '+')) {
    r.negative = *p == '-';
    p++;
  }
  for (; p < end; p++) {
    int d = digit_value(*p);
    // A base of zero or less accepts no digit, so the callers report it as "no number"; there is
    // no detection of a base from a prefix.
    if (base <= 0 || d >= base) break;
    r.any_digit = true;
    // Digits after an overflow are still consumed, so that *stop lands behind the whole number.
    if (r.overflow) continue;
    uint64_t ubase = static_cast<uint64_t>(base);
    // The test is made before multiplying, which could wrap. With limit 4294967295, base 10 and
    // magnitude 429496729, digit 5 gives a bound of 429496729 and is accepted, while digit 6
    // lowers the bound to 429496728 and overflows.
    if (r.magnitude > (limit - static_cast<uint64_t>(d)) / ubase) {
      r.overflow = true;
      continue;
    }
    r.magnitude = r.magnitude * ubase + static_cast<uint64_t>(d);
  }
  *stop = reinterpret_cast<const char *>(p);
  return r;
}

// Both outputs are optional; a null pointer drops that part of the result.
void set_out(char **end, const char *position, int *error, int code) {
  if (end != nullptr) *end = const_cast<char *>(position);
  if (error != nullptr) *error = code;
}

// Max is the largest value of the result type. Limit, the wider unsigned maximum, only bounds the
// accumulation; the sign-dependent bound is checked afterwards.
template <typename Signed, uint64_t Max, uint64_t Limit>
Signed parse_signed(const CHARSET_INFO *cs, const char *text, size_t length, int base, char **end,
                    int *error) {
  const char *stop;
  ParsedInteger r = parse_digits(cs, text, length, base, Limit, &stop);
  if (!r.any_digit) {
    // Without a digit, end goes back to the very start of the text, before skipped spaces and
    // sign.
    set_out(end, text, error, kNoNumber);
    return 0;
  }
  // A negative number may be one larger in magnitude: "-2147483648" is in range for 32 bits,
  // whereas "2147483648" gives 2147483647 and error 34.
  uint64_t bound = r.negative ? Max + 1 : Max;
  if (r.overflow || r.magnitude > bound) {
    set_out(end, stop, error, kOutOfRange);
    return r.negative ? static_cast<Signed>(-static_cast<Signed>(Max) - 1)
                      : static_cast<Signed>(Max);
  }
  set_out(end, stop, error, 0);
  // The subtraction wraps in 64 unsigned bits and the cast keeps the low bits, so the smallest
  // value comes out without signed overflow.
  if (r.negative) return static_cast<Signed>(0 - r.magnitude);
  return static_cast<Signed>(r.magnitude);
}

// A minus sign is not an error here: the value is negated modulo the type, so "-1" gives
// 4294967295 for 32 bits with error 0. An overflow gives Max whatever the sign.
template <typename Unsigned, uint64_t Max>
Unsigned parse_unsigned(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                        char **end, int *error) {
  const char *stop;
  ParsedInteger r = parse_digits(cs, text, length, base, Max, &stop);
  if (!r.any_digit) {
    set_out(end, text, error, kNoNumber);
    return 0;
  }
  if (r.overflow) {
    set_out(end, stop, error, kOutOfRange);
    return static_cast<Unsigned>(Max);
  }
  set_out(end, stop, error, 0);
  Unsigned value = static_cast<Unsigned>(r.magnitude);
  return r.negative ? static_cast<Unsigned>(0 - value) : value;
}

constexpr uint64_t kCutoff = 1844674407370955161ull;  // UINT64_MAX / 10
constexpr uint64_t kUint64Max = 18446744073709551615ull;
constexpr uint64_t kInt64Max = 9223372036854775807ull;

// n must not exceed 19, since 10^20 no longer fits in 64 bits; the only caller returns early for
// larger shifts.
uint64_t power_of_ten(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

extern "C" {

size_t charset_format(const CHARSET_INFO *, char *dst, size_t room, const char *format,
                      va_list args) {
  return format_text_v(dst, room, format, args);
}

size_t charset_long10_to_text(const CHARSET_INFO *, char *dst, size_t room, int radix,
                              int32_t value) {
  return integer_to_text<int32_t, uint32_t>(dst, room, radix, value);
}

size_t charset_longlong10_to_text(const CHARSET_INFO *, char *dst, size_t room, int radix,
                                  int64_t value) {
  return integer_to_text<int64_t, uint64_t>(dst, room, radix, value);
}

int32_t charset_parse_long(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                           char **end, int *error) {
  return parse_signed<int32_t, 2147483647ull, 4294967295ull>(cs, text, length, base, end, error);
}

uint32_t charset_parse_ulong(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                             char **end, int *error) {
  return parse_unsigned<uint32_t, 4294967295ull>(cs, text, length, base, end, error);
}

int64_t charset_parse_longlong(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                               char **end, int *error) {
  return parse_signed<int64_t, kInt64Max, kUint64Max>(cs, text, length, base, end, error);
}

uint64_t charset_parse_ulonglong(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                                 char **end, int *error) {
  return parse_unsigned<uint64_t, kUint64Max>(cs, text, length, base, end, error);
}

// A length of INT_MAX stands for "up to the NUL" in old callers; it is bounded to 65535 bytes.
double charset_parse_double(const CHARSET_INFO *, char *text, size_t length, char **end,
                            int *error) {
  // stop carries the end of the input into text_to_double and is handed to the caller afterwards.
  char *stop = text + (length == 2147483647u ? 65535u : length);
  double value = text_to_double(text, &stop, error);
  if (end != nullptr) *end = stop;
  return value;
}

int64_t charset_parse_longlong10(const CHARSET_INFO *, const char *text, char **end, int *error) {
  return text_to_longlong(text, end, error);
}

// Decimal text to a 64-bit integer; fractions are rounded half up and an exponent scales the
// value. The result is the bit pattern of a signed value unless unsigned_flag is set.
uint64_t charset_parse_ulonglong10_rounded(const CHARSET_INFO *, const char *text, size_t length,
                                           int unsigned_flag, char **end, int *error) {
  const char *s = text;
  const char *stop = text + length;
  int code = 0;
  while (s < stop && (*s == ' ' || *s == '\t')) s++;
  if (s >= stop) {
    set_out(end, s, error, kNoNumber);
    return 0;
  }
  bool negative = false;
  if (*s == '-' || *s == '+') {
    negative = *s == '-';
    s++;
  }
  // Text with a sign but no digits, such as "+abc", reports its end here, behind the sign.
  const char *after_sign = s;
  if (s >= stop) {
    set_out(end, s, error, kNoNumber);
    return 0;
  }

  // Digits collect in value without regard to the point, and shift is the power of ten still to
  // apply: "12.345" becomes 12345 with shift -3. Once full is set, value takes no more digits.
  uint64_t value = 0;
  int64_t shift = 0;
  bool round_up = false, dot_seen = false, any_digit = false, full = false;
  for (; s < stop; s++) {
    char c = *s;
    if (c == '.') {
      if (dot_seen) break;  // a second '.' ends the number
      dot_seen = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    unsigned d = static_cast<unsigned>(c - '0');
    if (!full) {
      // UINT64_MAX ends in 5, so after kCutoff a digit up to 5 still fits: 18446744073709551615 is
      // read exactly.
      if (value < kCutoff || (value == kCutoff && d <= 5)) {
        value = value * 10 + d;
        if (dot_seen) shift--;
        continue;
      }
      full = true;
      // An integer digit that does not fit overflows; a fraction digit only rounds, so that a
      // value such as 1844674407370955161.7 still rounds to a representable 64-bit number.
      if (value == kCutoff && !dot_seen) {
        // For 18446744073709551616 the value is pinned at the maximum and shift becomes 1, so the
        // scaling step finds it above kCutoff and reports the overflow.
        value = kUint64Max;
        round_up = true;
      } else if (d >= 5) {
        round_up = true;
      }
    }
    if (!dot_seen) shift++;  // integer digits beyond the value scale it; fraction digits go
  }
  // An 'e' counts only when digits follow it, after an optional sign. In "12e+" s stays on the
  // 'e', so the result is 12 and end points there.
  if (s < stop && (*s == 'e' || *s == 'E') && any_digit) {
    const char *e = s + 1;
    bool exp_negative = false;
    if (e < stop && (*e == '-' || *e == '+')) {
      exp_negative = *e == '-';
      e++;
    }
    if (e < stop && *e >= '0' && *e <= '9') {
      int64_t exponent = 0;
      for (; e < stop && *e >= '0' && *e <= '9'; e++) {
        // The exponent stops growing once it has reached six digits, which keeps it far from
        // overflow, yet its remaining digits are still consumed.
        if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
      }
      shift += exp_negative ? -exponent : exponent;
      s = e;
    }
  }
  if (!any_digit) {
    set_out(end, after_sign, error, kNoNumber);
    return 0;
  }

  bool overflow = false;
  if (shift < 0) {
    // Any 64-bit value is below half of 10^20, so it rounds to zero, which is a success and not an
    // error.
    if (shift < -19) {
      set_out(end, s, error, 0);
      return 0;
    }
    uint64_t divisor = power_of_ten(static_cast<int>(-shift));
    uint64_t quotient = value / divisor, remainder = value % divisor;
    // For "2.5" value is 25 and divisor 10: quotient 2, remainder 5, and 5 >= 5 rounds to 3.
    // Rounding works on the magnitude, so "-2.5" gives -3. Digits dropped earlier cannot lift a
    // smaller remainder to one half, so round_up is not consulted here.
    if (remainder >= divisor - remainder) quotient++;  // half up, without overflowing 2 x r
    value = quotient;
  } else if (shift > 0) {
    // Beyond 20 only zero stays representable: "0e30" is 0, and any other value overflows.
    if (shift > 20) {
      overflow = value != 0;
    } else {
      for (int64_t i = 0; i < shift && !overflow; i++) {
        if (value > kCutoff)
          overflow = true;
        else
          value *= 10;
      }
    }
  } else if (round_up) {
    // round_up is applied when no scaling is left: "9999999999999999999.9" keeps
    // 9999999999999999999 and becomes 10000000000000000000 here.
    if (value == kUint64Max)
      overflow = true;
    else
      value++;
  }

  // Up to here value was a magnitude; now sign and unsigned_flag decide its range and bit pattern.
  uint64_t result;
  if (overflow) {
    code = kOutOfRange;
    result = unsigned_flag ? kUint64Max : (negative ? kInt64Max + 1 : kInt64Max);
  } else if (unsigned_flag) {
    // The test follows the rounding, so "-0.4" is a valid unsigned 0 while "-1" gives 0 with error
    // 34.
    if (negative && value != 0) {
      code = kOutOfRange;
      result = 0;
    } else {
      result = value;
    }
  } else if (negative) {
    if (value > kInt64Max + 1) {
      code = kOutOfRange;
      result = kInt64Max + 1;
    } else {
      result = 0 - value;
    }
  } else if (value > kInt64Max) {
    code = kOutOfRange;
    result = kInt64Max;
  } else {
    result = value;
  }
  set_out(end, s, error, code);
  return result;
}

// Returns the length of the run at begin, 0 for an unknown kind. The point scan needs a leading
// '.' and counts it: ".0500" gives 2, "." gives 1 and "00" gives 0.
size_t charset_scan(const CHARSET_INFO *cs, const char *begin, const char *end, int kind) {
  const char *p = begin;
  if (kind == CHARSET_SCAN_POINT_ZEROS) {
    if (p >= end || *p != '.') return 0;
    for (p++; p < end && *p == '0'; p++) {
    }
    return static_cast<size_t>(p - begin);
  }
  if (kind == CHARSET_SCAN_SPACES) {
    while (p < end && is_space(cs, static_cast<unsigned char>(*p))) p++;
    return static_cast<size_t>(p - begin);
  }
  return 0;
}

}  // extern "C"
