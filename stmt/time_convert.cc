// Dates and times to and from numbers and text, date validation and the time range.
#include <string.h>

#include "runtime/format.h"
#include "stmt/time.h"

namespace {

// Indexed by month - 1. February has 28 here; validate_date admits the 29th separately.
constexpr uint32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

extern "C" {

uint32_t days_in_year(uint32_t year) {
  // Year 0 is not a leap year although 400 divides it. 1900 has 365 days, 2000 has 366.
  bool leap = year % 4 == 0 && (year % 100 != 0 || (year % 400 == 0 && year != 0));
  return leap ? 366 : 365;
}

// Sets *warning only on failure, so callers clear it first. Month and day ranges are theirs to
// check as well: a month above 12 passes through here.
xo_bool validate_date(const QUARN_TIME *t, xo_bool not_zero, unsigned flags, int *warning) {
  // An all-zero date is accepted whatever the flags say.
  if (!not_zero) return 0;
  // Without DATE_FLAG_FUZZY a partial date such as 2024-00-10 is refused; with it, zero months and
  // days are let through.
  if (!(flags & DATE_FLAG_FUZZY) && (t->month == 0 || t->day == 0)) {
    *warning = 1;
    return 1;
  }
  if (t->month >= 1 && t->month <= 12 && t->day > kDaysInMonth[t->month - 1]) {
    // 2024-02-29 passes, 2023-02-29 ends with warning 2.
    bool leap_day = t->month == 2 && t->day == 29 && days_in_year(t->year) == 366;
    if (!leap_day) {
      *warning = 2;
      return 1;
    }
  }
  return 0;
}

xo_bool clamp_time_range(QUARN_TIME *t, int *warnings) {
  // This has to come first: with minute and second below 60, only a fraction can push a time in
  // hour 838 over the limit.
  if (t->minute >= 60 || t->second >= 60) return 1;
  // Days are folded in for the comparison only. Day 2 with hour 10 compares as 58 and the record
  // keeps both parts. 838:59:59 itself is kept, one microsecond more is clamped.
  uint32_t hours = t->hour + 24 * t->day;
  if (hours < TIME_MAX_HOUR ||
      (hours == TIME_MAX_HOUR &&
       !(t->minute == TIME_MAX_MINUTE && t->second == TIME_MAX_SECOND && t->microseconds != 0))) {
    return 0;
  }
  t->day = 0;
  t->hour = TIME_MAX_HOUR;
  t->minute = TIME_MAX_MINUTE;
  t->second = TIME_MAX_SECOND;
  t->microseconds = 0;
  *warnings |= TIME_WARN_OUT_OF_RANGE;
  return 0;
}

// Brings each accepted form to 14 digits by its numeric range, then splits that once. The gaps
// between the ranges hold no valid date and fail.
int64_t datetime_from_number(int64_t n, QUARN_TIME *t, unsigned flags, int *warning) {
  *warning = 0;
  zero_time_value(t, TIME_KIND_DATE);
  bool ok = true;
  // 0 and numbers from 1000-01-01 00:00:00 on already have the full form. 0 becomes the zero
  // datetime.
  if (n == 0 || n >= 10000101000000LL) {
    t->kind = TIME_KIND_DATETIME;
  } else if (n < 101) {
    ok = false;
  } else if (n <= 691231) {
    // 240131 becomes 20240131000000; the kind stays a date.
    n = (n + 20000000) * 1000000;  // YYMMDD, 2000 to 2069
  } else if (n < 700101) {
    ok = false;
  } else if (n <= 991231) {
    n = (n + 19000000) * 1000000;  // YYMMDD, 1970 to 1999
  } else if (n < 10000101) {
    ok = false;
  } else if (n <= 99991231) {
    n = n * 1000000;  // YYYYMMDD
  } else if (n < 101000000) {
    ok = false;
  } else {
    // A number above 991231235959 gets no century and is split as it stands: 5000101000000 has
    // year 500.
    t->kind = TIME_KIND_DATETIME;
    if (n <= 691231235959LL) {
      n += 20000000000000LL;  // YYMMDDhhmmss, 2000 to 2069
    } else if (n < 700101000000LL) {
      ok = false;
    } else if (n <= 991231235959LL) {
      n += 19000000000000LL;  // 1970 to 1999
    }
  }
  if (ok) {
    // The split works on 32-bit parts: a number too large for them fails the range checks.
    int32_t date_part =
        static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n / 1000000)));
    // 20240131123045 splits into 20240131 and 123045. If the date part was cut to 32 bits, this
    // difference falls outside 0 to 999999 and the check below refuses it.
    int64_t time_part64 = n - static_cast<int64_t>(date_part) * 1000000;
    uint32_t time_part = static_cast<uint32_t>(static_cast<uint64_t>(time_part64));
    t->year = static_cast<uint32_t>(date_part / 10000);
    t->month = static_cast<uint32_t>((date_part % 10000) / 100);
    t->day = static_cast<uint32_t>(date_part % 100);
    t->hour = time_part / 10000;
    t->minute = (time_part % 10000) / 100;
    t->second = time_part % 100;
    if (date_part >= 0 && time_part64 >= 0 && time_part64 < 1000000 && t->year <= 9999 &&
        t->month <= 12 && t->day <= 31 && t->hour <= 23 && t->minute <= 59 && t->second <= 59 &&
        !validate_date(t, n != 0, flags, warning)) {
      return n;
    }
  }
  *warning = 1;
  // The record may already hold the parts of the refused number, so callers must go by the -1. A
  // warning 2 from validate_date has become 1 by now.
  return -1;
}

uint64_t datetime_to_number(const QUARN_TIME *t) {
  // The 64-bit factors matter: 14 digits do not fit in 32 bits. 2024-01-31 12:30:45 gives
  // 20240131123045, without the microseconds.
  const uint64_t date = uint64_t{t->year} * 10000 + uint64_t{t->month} * 100 + t->day;
  const uint64_t time = uint64_t{t->hour} * 10000 + uint64_t{t->minute} * 100 + t->second;
  switch (t->kind) {
    case TIME_KIND_DATETIME:
      return date * 1000000 + time;
    case TIME_KIND_DATE:
      return date;
    case TIME_KIND_TIME:
      return time;
    default:
      return 0;
  }
}

// The widths are minimums, so hour 838 prints in full. Six parts of up to ten digits and five
// separators make the 65 characters TIME_TEXT_SIZE allows for. Microseconds are not printed.
size_t datetime_to_text(const QUARN_TIME *t, char *text) {
  switch (t->kind) {
    case TIME_KIND_DATETIME:
      return format_text(text, TIME_TEXT_SIZE, "%04u-%02u-%02u %02u:%02u:%02u", t->year, t->month,
                         t->day, t->hour, t->minute, t->second);
    case TIME_KIND_DATE:
      return format_text(text, TIME_TEXT_SIZE, "%04u-%02u-%02u", t->year, t->month, t->day);
    case TIME_KIND_TIME:
      return format_text(text, TIME_TEXT_SIZE, "%s%02u:%02u:%02u", t->negative ? "-" : "", t->hour,
                         t->minute, t->second);
    case TIME_KIND_NONE:
    case TIME_KIND_ERROR:
      text[0] = '\0';
      return 0;
    default:
      return 0;
  }
}
}
