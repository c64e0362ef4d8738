// Reading dates, datetimes and times from text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stmt/time.h"

namespace {

struct Expected {
  uint32_t year, month, day, hour, minute, second, microseconds;
};

// Used in failure messages only. Microseconds and kind are appended because both are compared and
// a mismatch in them should be visible.
std::string describe(const QUARN_TIME &t) {
  char text[TIME_TEXT_SIZE];
  datetime_to_text(&t, text);
  return std::string(text) + "." + std::to_string(t.microseconds) + " kind " +
         std::to_string(t.kind);
}

TEST(DatetimeText, Table) {
  struct Case {
    const char *text;
    enum enum_quarn_time_kind kind;
    Expected parts;
    int warning;
  };
  // Undelimited digits are split by their count: 8 or 14 begin with a four-digit year, 6 or 12
  // with a two-digit one, where 69 becomes 2069 and 70 becomes 1970. A fraction is scaled to six
  // digits, so .5 is 500000, and a seventh digit is dropped with a warning. Failures come in two
  // sorts: NONE for text that does not have the shape of a date, ERROR for parts that were read
  // but rejected. A day beyond the end of its month gives warning 2, the other rejected dates give
  // 1, and "00" gives none.
  const Case cases[] = {
      {"2024-01-31 12:30:45.5", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 500000}, 0},
      {"2024-01-31 12:30:45", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 0}, 0},
      {"2024-01-31T12:30:45", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 0}, 0},
      {"  2024-01-31", TIME_KIND_DATE, {2024, 1, 31, 0, 0, 0, 0}, 0},
      {"2024-01-31  x", TIME_KIND_DATE, {2024, 1, 31, 0, 0, 0, 0}, 1},  // trailing garbage
      {"2024-01-31 12:30:45 ", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 0}, 0},
      {"2024-01-31 12:30:45xyz", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 0}, 1},
      {"20240131", TIME_KIND_DATE, {2024, 1, 31, 0, 0, 0, 0}, 0},
      {"240131", TIME_KIND_DATE, {2024, 1, 31, 0, 0, 0, 0}, 0},  // two-digit year
      {"690131", TIME_KIND_DATE, {2069, 1, 31, 0, 0, 0, 0}, 0},
      {"700131", TIME_KIND_DATE, {1970, 1, 31, 0, 0, 0, 0}, 0},
      {"99-12-31", TIME_KIND_DATE, {1999, 12, 31, 0, 0, 0, 0}, 0},
      {"20240131123045", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 0}, 0},
      {"20240131123045.123", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 123000}, 0},
      {"240131123045", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 0}, 0},
      {"2024-01-31 12:30:45.1234567", TIME_KIND_DATETIME, {2024, 1, 31, 12, 30, 45, 123456}, 1},
      {"2024/1/5 1.2.3", TIME_KIND_DATETIME, {2024, 1, 5, 1, 2, 3, 0}, 0},
      {"0000-00-00", TIME_KIND_DATE, {0, 0, 0, 0, 0, 0, 0}, 0},  // the zero date
      {"0000-00-00 00:00:00", TIME_KIND_DATETIME, {0, 0, 0, 0, 0, 0, 0}, 0},
      {"2024-00-00", TIME_KIND_DATE, {2024, 0, 0, 0, 0, 0, 0}, 0},  // zero parts are fuzzy
      {"2024-02-29", TIME_KIND_DATE, {2024, 2, 29, 0, 0, 0, 0}, 0},
      {"2023-02-29", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 2},  // beyond its month
      {"2024-04-31", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 2},
      {"2024-13-01", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 1},  // out-of-range parts
      {"2024-01-32", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"2024-01-31 24:00:00", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"2024-01-31 23:60:00", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"2024-01", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 1},  // too few parts
      {"00", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 0},
      {"00x", TIME_KIND_ERROR, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"", TIME_KIND_NONE, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"   ", TIME_KIND_NONE, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"x2024-01-01", TIME_KIND_NONE, {0, 0, 0, 0, 0, 0, 0}, 1},        // leading garbage
      {"2024-01-01 12 :30", TIME_KIND_NONE, {0, 0, 0, 0, 0, 0, 0}, 1},  // space after the hour
      {"2024-1234567-01", TIME_KIND_NONE, {0, 0, 0, 0, 0, 0, 0}, 1},    // a part above 999999
  };
  for (const Case &c : cases) {
    QUARN_TIME t;
    // The pattern shows whether the parser wrote to the record: it must leave it alone for NONE
    // and overwrite it for the other kinds. The warning starts at -1, so the parser has to set it
    // even when it fails.
    std::memset(&t, 0x5a, sizeof t);
    int warning = -1;
    enum enum_quarn_time_kind kind =
        parse_datetime_text(c.text, std::strlen(c.text), &t, DATE_FLAG_FUZZY, &warning);
    EXPECT_EQ(kind, c.kind) << '"' << c.text << '"';
    EXPECT_EQ(warning, c.warning) << '"' << c.text << '"';
    // There are no parts to compare when the record was not written, so the checks below are
    // skipped.
    if (kind == TIME_KIND_NONE) {
      EXPECT_EQ(t.year, 0x5a5a5a5au) << "untouched: " << c.text;
      continue;
    }
    const Expected &e = c.parts;
    EXPECT_TRUE(t.year == e.year && t.month == e.month && t.day == e.day && t.hour == e.hour &&
                t.minute == e.minute && t.second == e.second && t.microseconds == e.microseconds &&
                t.negative == 0)
        << '"' << c.text << "\" gave " << describe(t);
    // A rejected date leaves a zeroed record whose own kind is DATE; the error is visible only in
    // the return value.
    EXPECT_EQ(t.kind, kind == TIME_KIND_ERROR ? TIME_KIND_DATE : kind) << c.text;
  }
}

// Delimiters are read loosely, so a time such as 10:00:00 could otherwise be taken for year, month
// and day. With this flag delimited text needs a space between date and time. Digits without
// delimiters are still accepted, as their count settles the meaning.
TEST(DatetimeText, DatetimeOnlyRefusesDelimitedTextWithoutASpace) {
  QUARN_TIME t;
  int warning = 0;
  const char text[] = "10:00:00.123456";
  EXPECT_EQ(parse_datetime_text(text, sizeof text - 1, &t,
                                DATE_FLAG_FUZZY | DATE_FLAG_DATETIME_ONLY, &warning),
            TIME_KIND_NONE);
  const char compact[] = "20240131123045";
  EXPECT_EQ(parse_datetime_text(compact, sizeof compact - 1, &t,
                                DATE_FLAG_FUZZY | DATE_FLAG_DATETIME_ONLY, &warning),
            TIME_KIND_DATETIME);
}

// Only the first 10 characters count, exactly the date. The time behind them is neither read nor
// reported as trailing text, although it follows in memory.
TEST(DatetimeText, LengthBoundsTheText) {
  const char text[] = "2024-01-31 12:30:45";
  QUARN_TIME t;
  int warning = -1;
  EXPECT_EQ(parse_datetime_text(text, 10, &t, DATE_FLAG_FUZZY, &warning), TIME_KIND_DATE);
  EXPECT_EQ(warning, 0);
  EXPECT_EQ(t.day, 31u);
}

TEST(TimeText, Table) {
  struct Case {
    const char *text;
    xo_bool failed;
    xo_bool negative;
    uint32_t day, hour, minute, second, microseconds;
    int warnings;
  };
  // Without colons the digits fill up from the right, so "45" is seconds and "123045" a full time;
  // with one colon the parts are hours and minutes. Days stay in their own field, but count
  // towards the limit: 34 days and 23 hours are 34 * 24 + 23 = 839 hours, above 838:59:59, so the
  // time is cut to that maximum and the day becomes 0. Half a second beyond the limit is cut the
  // same way. Minutes above 59 and exponents such as 1e5 fail outright.
  const Case cases[] = {
      {"12:30", 0, 0, 0, 12, 30, 0, 0, 0},
      {"12:30:45", 0, 0, 0, 12, 30, 45, 0, 0},
      {"123045", 0, 0, 0, 12, 30, 45, 0, 0},
      {"45", 0, 0, 0, 0, 0, 45, 0, 0},
      {"2 10:00:00", 0, 0, 2, 10, 0, 0, 0, 0},
      {"-2 10:00", 0, 1, 2, 10, 0, 0, 0, 0},
      {" -12:30:00", 0, 1, 0, 12, 30, 0, 0, 0},
      {"100:00:00", 0, 0, 0, 100, 0, 0, 0, 0},
      {"839:00:00", 0, 0, 0, 838, 59, 59, 0, TIME_WARN_OUT_OF_RANGE},
      {"34 23:00:00", 0, 0, 0, 838, 59, 59, 0, TIME_WARN_OUT_OF_RANGE},
      {"838:59:59", 0, 0, 0, 838, 59, 59, 0, 0},
      {"838:59:59.5", 0, 0, 0, 838, 59, 59, 0, TIME_WARN_OUT_OF_RANGE},
      {"10:00:00.1234567", 0, 0, 0, 10, 0, 0, 123456, TIME_WARN_TRUNCATED},
      {"10:00:00.5", 0, 0, 0, 10, 0, 0, 500000, 0},
      {"10:00:00 xy", 0, 0, 0, 10, 0, 0, 0, TIME_WARN_TRUNCATED},
      {"12:61:00", 1, 0, 0, 0, 0, 0, 0, 0},
      {"1e5", 1, 0, 0, 0, 0, 0, 0, 0},
      {"1E-5", 1, 0, 0, 0, 0, 0, 0, 0},
      {"", 1, 0, 0, 0, 0, 0, 0, 0},
      {"   ", 1, 0, 0, 0, 0, 0, 0, 0},
      {"-", 1, 1, 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    QUARN_TIME t;
    // Zeroed so that the sign can be compared for failed texts as well, including those where the
    // parser stops before storing one.
    std::memset(&t, 0, sizeof t);
    int warnings = -1;
    xo_bool failed = parse_time_text(c.text, std::strlen(c.text), &t, &warnings);
    EXPECT_EQ(failed, c.failed) << '"' << c.text << '"';
    // Checked before failed cases are skipped: a lone "-" fails, yet its sign has already been
    // stored.
    EXPECT_EQ(t.negative, c.negative) << c.text;
    if (c.failed) continue;
    EXPECT_EQ(warnings, c.warnings) << c.text;
    EXPECT_EQ(t.kind, TIME_KIND_TIME) << c.text;
    EXPECT_TRUE(t.day == c.day && t.hour == c.hour && t.minute == c.minute &&
                t.second == c.second && t.microseconds == c.microseconds && t.year == 0 &&
                t.month == 0)
        << '"' << c.text << "\" gave " << describe(t) << " day " << t.day;
  }
}

// The time parser recognises a complete datetime and returns it with its date, so callers must
// look at the kind instead of assuming a time. The " !" behind it only adds the truncation
// warning.
TEST(TimeText, ALongTextCanBeAWholeDatetime) {
  QUARN_TIME t;
  int warnings = -1;
  const char text[] = "2024-01-31 12:30:45 !";
  EXPECT_EQ(parse_time_text(text, sizeof text - 1, &t, &warnings), 0);
  EXPECT_EQ(t.kind, TIME_KIND_DATETIME);
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.hour, 12u);
  EXPECT_EQ(warnings, TIME_WARN_TRUNCATED);
  const char invalid[] = "2023-02-30 10:00:00";
  // February 30 makes the whole text fail; it is not read again as a plain time.
  EXPECT_EQ(parse_time_text(invalid, sizeof invalid - 1, &t, &warnings), 1);
}

}  // namespace
