// Reading dates, datetimes and times from text. Character classes are latin1's.
#include <string.h>

#include "charsets/registry.h"
#include "stmt/time.h"

namespace {

constexpr unsigned char kDigit = 4, kSpace = 8, kPunct = 16;  // class bits of the class table

inline bool has_class(char c, unsigned char bits) {
  // The table is read one place further on than the character's code. The cast keeps characters
  // above 127 from giving a negative index.
  return (default_charset->ctype_map[static_cast<unsigned char>(c) + 1] & bits) != 0;
}
inline bool is_digit(char c) { return has_class(c, kDigit); }
inline bool is_space(char c) { return has_class(c, kSpace); }
inline bool is_punct(char c) { return has_class(c, kPunct); }

// Whether anything but spaces is left in [p, end).
bool non_space_left(const char *p, const char *end) {
  for (; p < end; ++p) {
    if (!is_space(*p)) return true;
  }
  return false;
}

constexpr int kParts = 7;  // year, month, day, hour, minute, second, fraction
constexpr uint32_t kPowersOfTen[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};

}  // namespace

extern "C" {

// Collects up to seven runs of digits, then completes and checks them in a local record. Until
// that point *value is not written, which lets parse_time_text go on with its own reading after
// TIME_KIND_NONE.
enum enum_quarn_time_kind parse_datetime_text(const char *str, size_t length, QUARN_TIME *t,
                                              unsigned flags, int *warning) {
  *warning = 0;
  const char *const end = str + length;
  while (str < end && is_space(*str)) ++str;
  if (str == end || !is_digit(*str)) {
    *warning = 1;
    return TIME_KIND_NONE;
  }

  // The compact form (digits only, as in 20240131123045) gives every part a fixed width.
  const char *run = str;
  while (run < end && (is_digit(*run) || *run == 'T')) ++run;
  const size_t run_length = static_cast<size_t>(run - str);
  // Compact means that digits, and a 'T', reach to the end or to the '.' of a fraction. Any other
  // character makes the text a delimited one.
  const bool compact = run == end || *run == '.';
  size_t widths[kParts] = {2, 2, 2, 2, 2, 2, 2};
  if (compact) {
    // The length of the run decides the year's width: 20240131 has 8 characters and a four-digit
    // year, 240131123045 has 12 and a two-digit one.
    widths[0] = run_length == 4 || run_length == 8 || run_length >= 14 ? 4 : 2;
  } else {
    // In delimited text a part ends at the first character that is not a digit, so "2024-1-5" is
    // read too. Only the fraction has a fixed limit.
    for (size_t &w : widths) w = SIZE_MAX;
    widths[6] = 6;
  }

  uint32_t parts[kParts + 1] = {};
  size_t digits[kParts + 1] = {};
  bool not_zero = false, found_delimiter = false, found_space = false;
  const char *after_last_part = str;
  int i = 0;
  for (; i < kParts && str != end && is_digit(*str); ++i) {
    const char *start = str;
    uint32_t value = 0;
    while (str != end && is_digit(*str) && static_cast<size_t>(str - start) < widths[i]) {
      value = value * 10 + static_cast<uint32_t>(*str++ - '0');
      // Checked after each digit, which also keeps the next multiplication by 10 within 32 bits.
      if (value > 999999) {
        *warning = 1;
        return TIME_KIND_NONE;
      }
    }
    parts[i] = value;
    digits[i] = static_cast<size_t>(str - start);
    not_zero = not_zero || value != 0;
    // Marked before the delimiters are skipped, so the last '-' of "2024-01-31-" counts as
    // leftover text and sets the warning.
    after_last_part = str;
    if (str == end) {
      ++i;
      break;
    }
    if (i == 2 && *str == 'T') {  // 2024-01-31T12:30:45
      ++str;
      continue;
    }
    // After the seconds only a '.' leads on to a fraction. It then gets six digits, also in
    // compact text, where its width was 2.
    if (i == 5) {
      if (*str == '.') {
        ++str;
        widths[6] = 6;
      }
      continue;
    }
    // Several delimiters in a row count as one, and which punctuation is used does not matter.
    while (str != end && (is_punct(*str) || is_space(*str))) {
      if (is_space(*str)) {
        if (i != 2) {  // only between the date and the time
          *warning = 1;
          return TIME_KIND_NONE;
        }
        found_space = true;
      }
      ++str;
      found_delimiter = true;
    }
    if (i == 6) ++i;  // past the slot after the fraction
  }
  // Lets parse_time_text tell a time from a datetime: "12:30:45.123" is long enough to be tried
  // here, but it has delimiters and no space, so it is handed back as TIME_KIND_NONE.
  if (found_delimiter && !found_space && (flags & DATE_FLAG_DATETIME_ONLY)) {
    *warning = 1;
    return TIME_KIND_NONE;
  }
  const int parts_read = i;
  const size_t year_length = compact ? widths[0] : digits[0];
  if (year_length == 0) {
    *warning = 1;
    return TIME_KIND_NONE;
  }
  // Scales the fraction to microseconds: ".5" is one digit, so 5 * 100000 = 500000.
  if (digits[6] < 6) parts[6] *= kPowersOfTen[6 - digits[6]];

  QUARN_TIME parsed;
  parsed.year = parts[0];
  parsed.month = parts[1];
  parsed.day = parts[2];
  parsed.hour = parts[3];
  parsed.minute = parts[4];
  parsed.second = parts[5];
  parsed.microseconds = parts[6];
  parsed.negative = 0;
  // Years 00 to 69 become 2000 to 2069, and 70 to 99 become 1970 to 1999. An all-zero date keeps
  // year 0, and so does a one-digit year such as 5 keep its value.
  if (year_length == 2 && not_zero) parsed.year += parsed.year < 70 ? 2000 : 1900;

  const bool garbage_after = non_space_left(after_last_part, end);
  // These ranges must hold before validate_date, which does not check them. A text of zeros only,
  // such as "0000", fails without a warning.
  if (parts_read < 3 || parsed.year > 9999 || parsed.month > 12 || parsed.day > 31 ||
      parsed.hour > 23 || parsed.minute > 59 || parsed.second > 59) {
    *warning = not_zero || garbage_after ? 1 : 0;
    zero_time_value(t, TIME_KIND_DATE);
    return TIME_KIND_ERROR;
  }
  // One part after the day is enough for a datetime: "2024-01-31 12" is 12:00:00.
  parsed.kind = parts_read <= 3 ? TIME_KIND_DATE : TIME_KIND_DATETIME;
  if (validate_date(&parsed, not_zero, flags, warning)) {
    zero_time_value(t, TIME_KIND_DATE);
    return TIME_KIND_ERROR;
  }
  *t = parsed;
  if (garbage_after) *warning = 1;
  return t->kind;
}

xo_bool parse_time_text(const char *str, size_t length, QUARN_TIME *t, int *warnings) {
  t->negative = 0;
  *warnings = 0;
  if (length == 0) return 1;
  const char *const end = str + length;
  while (str < end && is_space(*str)) ++str;
  if (str == end) return 1;
  if (*str == '-') {
    t->negative = 1;
    if (++str == end) return 1;
  }

  // A long text may be a whole datetime.
  if (end - str >= 12) {
    int warning = 0;
    const xo_bool negative = t->negative;
    enum enum_quarn_time_kind kind =
        parse_datetime_text(str, static_cast<size_t>(end - str), t,
                            DATE_FLAG_FUZZY | DATE_FLAG_DATETIME_ONLY, &warning);
    // Apart from TIME_KIND_NONE the datetime reader's answer is final: an invalid date is not
    // tried again as a time. DATE_FLAG_FUZZY lets zero months and days through.
    if (kind != TIME_KIND_NONE) {
      if (warning != 0) *warnings |= TIME_WARN_TRUNCATED;
      return kind == TIME_KIND_ERROR;
    }
    t->negative = negative;
  }

  uint64_t v = 0;
  // What this first number means depends on what follows it: days, hours or a whole hhmmss.
  for (; str != end && is_digit(*str); ++str) v = v * 10 + static_cast<uint64_t>(*str - '0');
  const char *after_digits = str;
  while (str != end && is_space(*str)) ++str;

  uint32_t parts[4] = {};  // days, hours, minutes, seconds
  int next;
  // The day form needs a space and at least two characters after it. "2 5" is therefore 2 seconds
  // with leftover text.
  if (end - str > 1 && str != after_digits && is_digit(*str)) {
    parts[0] = static_cast<uint32_t>(v);  // "2 10:00:00": days, then the time
    // next is the index of the part the loop below reads first; 4 skips the loop.
    next = 1;
  } else if (end - str > 1 && *str == ':' && is_digit(str[1])) {
    parts[1] = static_cast<uint32_t>(v);  // "12:30"
    ++str;
    next = 2;
  } else {
    // Digits fill up from the right: "123045" is 12:30:45, and "45" alone is 45 seconds.
    parts[1] = static_cast<uint32_t>(v / 10000);  // "123045": hhmmss
    parts[2] = static_cast<uint32_t>((v / 100) % 100);
    parts[3] = static_cast<uint32_t>(v % 100);
    next = 4;
  }
  while (next < 4) {
    uint32_t value = 0;
    for (; str != end && is_digit(*str); ++str)
      value = value * 10 + static_cast<uint32_t>(*str - '0');
    parts[next++] = value;
    // A ':' is taken only with a digit behind it. "12:30:" stays 12:30:00, and the last ':' is
    // reported as truncated at the end.
    if (next == 4 || end - str < 2 || *str != ':' || !is_digit(str[1])) break;
    ++str;
  }

  uint32_t fraction = 0;
  if (end - str >= 2 && *str == '.' && is_digit(str[1])) {
    ++str;
    int n = 0;
    // Digits after the sixth are consumed but not added, so they neither change the value nor
    // count as leftover text.
    for (; str != end && is_digit(*str); ++str) {
      if (n < 6) {
        fraction = fraction * 10 + static_cast<uint32_t>(*str - '0');
        ++n;
      } else {
        *warnings |= TIME_WARN_TRUNCATED;  // a seventh digit or more
      }
    }
    // ".25" has two digits, so 25 * 10000 = 250000 microseconds.
    fraction *= kPowersOfTen[6 - n];
  }
  // "1e5" is a number in exponent notation, not a time.
  if (end - str >= 2 && (*str == 'e' || *str == 'E') &&
      (is_digit(str[1]) ||
       ((str[1] == '-' || str[1] == '+') && end - str >= 3 && is_digit(str[2])))) {
    return 1;
  }
  t->year = t->month = 0;
  t->day = parts[0];
  t->hour = parts[1];
  t->minute = parts[2];
  t->second = parts[3];
  t->microseconds = fraction;
  t->kind = TIME_KIND_TIME;
  // "12:75" fails here, whereas "900:00:00" succeeds as 838:59:59 with TIME_WARN_OUT_OF_RANGE.
  if (clamp_time_range(t, warnings)) return 1;
  // Trailing spaces are fine. Other text, as in "12:30 x", keeps the value and only adds the
  // warning bit.
  if (non_space_left(str, end)) *warnings |= TIME_WARN_TRUNCATED;
  return 0;
}
}
