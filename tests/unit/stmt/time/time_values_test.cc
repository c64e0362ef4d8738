// Binary forms, numbers and text of date and time values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stmt/time.h"

namespace {

// Builds QUARN_TIME records by hand and checks the binary encoders and decoders, the number and
// text conversions, and the date and time checks against literal expected values. The binary tests
// compare exact bytes first, then decode them and check both the fields and how far the read
// pointer moved. The checked decoder is also tried on input that is cut short. The number tests
// run tables of cases in which a refused input gives -1 and a warning.
QUARN_TIME make(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                uint32_t second, uint32_t microseconds, enum enum_quarn_time_kind kind,
                bool negative = false) {
  QUARN_TIME t;
  std::memset(&t, 0, sizeof t);
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.microseconds = microseconds;
  t.kind = kind;
  t.negative = negative;
  return t;
}

// The 0xEE fill makes a byte that an encoder skips show up in the comparison. The length of the
// result comes only from how far the encoder moved write_pos, and the longest form here, 13 bytes,
// fits the buffer.
std::vector<unsigned char> encode(const QUARN_TIME &t, bool time) {
  unsigned char buffer[32];
  std::memset(buffer, 0xEE, sizeof buffer);
  NET net;
  std::memset(&net, 0, sizeof net);
  net.write_pos = buffer;
  if (time) {
    encode_binary_time(&net, &t);
  } else {
    encode_binary_datetime(&net, &t);
  }
  return std::vector<unsigned char>(buffer, net.write_pos);
}

TEST(BinaryTime, RecordIsThirtySixBytes) {
  // Fixes the layout in memory: 28 is the room taken by seven 4-byte numbers, year to
  // microseconds, ahead of negative.
  EXPECT_EQ(sizeof(QUARN_TIME), 36u);
  EXPECT_EQ(offsetof(QUARN_TIME, negative), 28u);
  EXPECT_EQ(offsetof(QUARN_TIME, kind), 32u);
}

TEST(BinaryTime, DatetimeEncodingsChooseTheShortestLength) {
  struct Case {
    QUARN_TIME value;
    std::vector<unsigned char> bytes;
  };
  // The first byte counts the bytes after it. 2024 is 0x07E8 and goes low byte first. Five
  // microseconds force the full 11-byte form even though the time of day is zero.
  const Case cases[] = {
      {make(0, 0, 0, 0, 0, 0, 0, TIME_KIND_DATETIME), {0}},
      {make(2024, 1, 31, 0, 0, 0, 0, TIME_KIND_DATETIME), {4, 0xE8, 0x07, 1, 31}},
      {make(2024, 1, 31, 12, 30, 45, 0, TIME_KIND_DATETIME), {7, 0xE8, 0x07, 1, 31, 12, 30, 45}},
      {make(2024, 1, 31, 0, 0, 0, 5, TIME_KIND_DATETIME),
       {11, 0xE8, 0x07, 1, 31, 0, 0, 0, 5, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(encode(c.value, false), c.bytes);
    // And back.
    std::vector<unsigned char> bytes = c.bytes;
    unsigned char *p = bytes.data();
    // Left uninitialised, so the decoder itself has to set what is compared below, also for the
    // zero-length form.
    QUARN_TIME back;
    decode_binary_datetime(&back, &p);
    EXPECT_EQ(p, bytes.data() + bytes.size());
    EXPECT_EQ(datetime_to_number(&back), datetime_to_number(&c.value));
    // Compared on its own because datetime_to_number leaves microseconds out.
    EXPECT_EQ(back.microseconds, c.value.microseconds);
    EXPECT_EQ(back.kind, TIME_KIND_DATETIME);
  }
}

TEST(BinaryTime, TimeEncodingsAndDaysFoldedIntoHours) {
  EXPECT_EQ(encode(make(0, 0, 0, 0, 0, 0, 0, TIME_KIND_TIME), true), std::vector<unsigned char>{0});
  QUARN_TIME one_day = make(0, 0, 1, 2, 0, 0, 0, TIME_KIND_TIME);
  std::vector<unsigned char> bytes = encode(one_day, true);
  // After the length 8 come the sign, the day in four bytes and then hour, minute and second.
  // Decoding folds the day into the hours: 1 * 24 + 2 = 26, with day set to 0.
  EXPECT_EQ(bytes, (std::vector<unsigned char>{8, 0, 1, 0, 0, 0, 2, 0, 0}));
  unsigned char *p = bytes.data();
  QUARN_TIME back;
  decode_binary_time(&back, &p);
  EXPECT_EQ(back.hour, 26u);
  EXPECT_EQ(back.day, 0u);
  EXPECT_EQ(back.kind, TIME_KIND_TIME);
  EXPECT_EQ(p, bytes.data() + 9);

  // Year and month have no place in the time form, so 2024 comes back as 0. The 7 microseconds add
  // four bytes and make the length 12.
  QUARN_TIME negative = make(2024, 5, 0, 10, 20, 30, 7, TIME_KIND_TIME, true);
  bytes = encode(negative, true);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{12, 1, 0, 0, 0, 0, 10, 20, 30, 7, 0, 0, 0}));
  p = bytes.data();
  decode_binary_time(&back, &p);
  EXPECT_EQ(back.negative, 1);
  EXPECT_EQ(back.year, 0u);  // not sent
  EXPECT_EQ(back.microseconds, 7u);
}

TEST(BinaryTime, DateDecodingExtendsTheYearsSignAndSkipsExtraBytes) {
  // 0xFFFF is read as a signed 16-bit year, -1, and widened to 0xFFFFFFFF. The three 9s belong to
  // the declared length and are stepped over; 0x42 lies behind the value and must stay unread.
  unsigned char bytes[] = {7, 0xFF, 0xFF, 12, 31, 9, 9, 9, 0x42};
  unsigned char *p = bytes;
  QUARN_TIME t;
  decode_binary_date(&t, &p);
  EXPECT_EQ(t.year, 0xFFFFFFFFu);
  EXPECT_EQ(t.month, 12u);
  EXPECT_EQ(t.hour, 0u);
  EXPECT_EQ(t.kind, TIME_KIND_DATE);
  EXPECT_EQ(p, bytes + 8);
  unsigned char zero[] = {0};
  p = zero;
  // t still holds the previous date, so year 0 shows that a zero length clears the record.
  decode_binary_date(&t, &p);
  EXPECT_EQ(t.year, 0u);
  EXPECT_EQ(p, zero + 1);
}

TEST(BinaryTime, CheckedDecodingStaysInsideTheBuffer) {
  QUARN_TIME t;
  // A length that runs past the end is refused and nothing moves.
  const unsigned char short_value[] = {11, 0xE8, 0x07, 1};
  const unsigned char *p = short_value;
  EXPECT_FALSE(quarn::decode_binary_checked(quarn::BinaryTimeKind::kDateTime, &t, &p,
                                            short_value + sizeof short_value));
  EXPECT_EQ(p, short_value);
  // A value shorter than its form reads the missing parts as 0.
  const unsigned char two[] = {2, 0xE8, 0x07, 0x99};
  // 0x99 is inside the buffer but past the declared two bytes, so it must not turn up as the
  // month.
  p = two;
  EXPECT_TRUE(
      quarn::decode_binary_checked(quarn::BinaryTimeKind::kDateTime, &t, &p, two + sizeof two));
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.month, 0u);
  EXPECT_EQ(p, two + 3);
  // The length 3 covers the sign and only two of the four day bytes. The incomplete day counts as
  // 0; taken as 5 it would have given 120 hours.
  const unsigned char time[] = {3, 1, 5, 0};
  p = time;
  EXPECT_TRUE(
      quarn::decode_binary_checked(quarn::BinaryTimeKind::kTime, &t, &p, time + sizeof time));
  EXPECT_EQ(t.negative, 1);
  EXPECT_EQ(t.day, 0u);
  EXPECT_EQ(t.hour, 0u);
  const unsigned char empty[] = {0};
  p = empty;
  // The end equals the start, so there is not even a length byte to read.
  EXPECT_FALSE(quarn::decode_binary_checked(quarn::BinaryTimeKind::kTime, &t, &p, empty));
}

TEST(TimeNumbers, FromNumber) {
  struct Case {
    int64_t number;
    int64_t result;
    int warning;
    enum enum_quarn_time_kind kind;
  };
  // Short numbers get their century from the two-digit year: 69 becomes 2069 and 70 becomes 1970.
  // 101 stands for 000101, which is 2000-01-01. 100 is refused for its day 0 and 700000 for month
  // 0 as well, even with DATE_FLAG_FUZZY.
  const Case cases[] = {
      {0, 0, 0, TIME_KIND_DATETIME},
      {101, 20000101000000, 0, TIME_KIND_DATE},
      {691231, 20691231000000, 0, TIME_KIND_DATE},
      {700101, 19700101000000, 0, TIME_KIND_DATE},
      {991231, 19991231000000, 0, TIME_KIND_DATE},
      {20240131, 20240131000000, 0, TIME_KIND_DATE},
      {20240229, 20240229000000, 0, TIME_KIND_DATE},
      {240131123045, 20240131123045, 0, TIME_KIND_DATETIME},
      {20240131123045, 20240131123045, 0, TIME_KIND_DATETIME},
      {100, -1, 1, TIME_KIND_DATE},
      {700000, -1, 1, TIME_KIND_DATE},
      {20240230, -1, 1, TIME_KIND_DATE},
      {20230229, -1, 1, TIME_KIND_DATE},
      {20241301, -1, 1, TIME_KIND_DATE},
      {20240131246000, -1, 1, TIME_KIND_DATETIME},
      {-5, -1, 1, TIME_KIND_DATE},
      {INT64_MAX, -1, 1, TIME_KIND_DATETIME},
  };
  for (const Case &c : cases) {
    QUARN_TIME t;
    // Starts at a value no case expects, so a call that fails to write the warning is noticed.
    int warning = -1;
    EXPECT_EQ(datetime_from_number(c.number, &t, DATE_FLAG_FUZZY, &warning), c.result) << c.number;
    EXPECT_EQ(warning, c.warning) << c.number;
    EXPECT_EQ(t.kind, c.kind) << c.number;
    // A date converts back to eight digits, so it is scaled by 1000000 to match the 14-digit
    // result: 20240131 becomes 20240131000000.
    if (c.result > 0) {
      EXPECT_EQ(
          static_cast<int64_t>(datetime_to_number(&t)) * (t.kind == TIME_KIND_DATE ? 1000000 : 1),
          c.result);
    }
  }
  QUARN_TIME t;
  int warning;
  datetime_from_number(101, &t, DATE_FLAG_FUZZY, &warning);
  EXPECT_EQ(t.year, 2000u);
  EXPECT_EQ(t.month, 1u);
  EXPECT_EQ(t.day, 1u);
}

TEST(TimeNumbers, ToNumberAndTextByKind) {
  struct Case {
    QUARN_TIME value;
    uint64_t number;
    const char *text;
  };
  // The kind decides which fields count. A date ignores its time, and a time ignores year, month
  // and day: day 3 with hour 100 stays 100 hours. The minus sign appears in the text but not in
  // the number.
  const Case cases[] = {
      {make(2024, 1, 31, 12, 30, 45, 999, TIME_KIND_DATETIME), 20240131123045u,
       "2024-01-31 12:30:45"},
      {make(2024, 1, 31, 12, 30, 45, 0, TIME_KIND_DATE), 20240131u, "2024-01-31"},
      {make(0, 0, 3, 100, 5, 6, 0, TIME_KIND_TIME, true), 1000506u, "-100:05:06"},
      {make(7, 8, 9, 1, 2, 3, 0, TIME_KIND_TIME), 10203u, "01:02:03"},
      {make(2024, 1, 1, 0, 0, 0, 0, TIME_KIND_ERROR), 0u, ""},
      {make(2024, 1, 1, 0, 0, 0, 0, TIME_KIND_NONE), 0u, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(datetime_to_number(&c.value), c.number);
    // Filled beforehand so that the kinds without text must store an empty string themselves.
    char text[TIME_TEXT_SIZE] = "unchanged";
    EXPECT_EQ(datetime_to_text(&c.value, text), std::strlen(c.text));
    EXPECT_STREQ(text, c.text);
  }
  // The widest record still fits the text buffer.
  QUARN_TIME wide = make(UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, 0,
                         TIME_KIND_DATETIME);
  char text[TIME_TEXT_SIZE];
  EXPECT_EQ(datetime_to_text(&wide, text), 65u);
}

TEST(TimeNumbers, ValidationAndRange) {
  EXPECT_EQ(days_in_year(2024), 366u);
  EXPECT_EQ(days_in_year(1900), 365u);
  EXPECT_EQ(days_in_year(2000), 366u);
  // Year 0 counts as an ordinary year although 400 divides it.
  EXPECT_EQ(days_in_year(0), 365u);
  EXPECT_EQ(days_in_year(2023), 365u);

  int warning = 0;
  QUARN_TIME t = make(2023, 2, 29, 0, 0, 0, 0, TIME_KIND_DATE);
  // A result of 1 means refused; 2023 has no 29 February.
  EXPECT_EQ(validate_date(&t, 1, DATE_FLAG_FUZZY, &warning), 1);
  EXPECT_EQ(warning, 2);
  warning = 0;
  EXPECT_EQ(validate_date(&t, 0, DATE_FLAG_FUZZY, &warning), 0);  // an all-zero check passes
  // A zero month and day pass only with DATE_FLAG_FUZZY.
  t = make(2024, 0, 0, 0, 0, 0, 0, TIME_KIND_DATE);
  EXPECT_EQ(validate_date(&t, 1, DATE_FLAG_FUZZY, &warning), 0);
  EXPECT_EQ(validate_date(&t, 1, 0, &warning), 1);

  int warnings = 0;
  // 34 * 24 + 22 = 838 hours, exactly the limit: no warning, and the day is not folded into the
  // hours.
  t = make(0, 0, 34, 22, 59, 59, 0, TIME_KIND_TIME);  // 838:59:59
  EXPECT_EQ(clamp_time_range(&t, &warnings), 0);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(t.day, 34u);
  // One microsecond above the limit is cut back with a warning, yet still returns 0. The 60
  // seconds further down are an invalid field and return 1.
  t = make(0, 0, 0, 838, 59, 59, 1, TIME_KIND_TIME);
  EXPECT_EQ(clamp_time_range(&t, &warnings), 0);
  EXPECT_EQ(warnings, TIME_WARN_OUT_OF_RANGE);
  EXPECT_EQ(t.microseconds, 0u);
  t = make(0, 0, 0, 1, 0, 60, 0, TIME_KIND_TIME);
  EXPECT_EQ(clamp_time_range(&t, &warnings), 1);
}

}  // namespace
