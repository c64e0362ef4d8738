// Integer-to-text and text-to-number conversions, at their bounds and with their errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/numbers.h"

namespace {

// The size of 37 is 36 digits plus the NUL, so the tables must be declared as arrays of known
// size, not as pointers.
TEST(DigitTables, HoldEveryRadixDigitAndANul) {
  EXPECT_STREQ(_dig_vec_upper, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_STREQ(_dig_vec_lower, "0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(sizeof(_dig_vec_upper), 37u);
}

// The sign of the radix selects how the value is read: negative means signed, positive means the
// 32 bits as unsigned. So -255 gives "-FF" with -16, but 2^32 - 255 = FFFFFF01 with 16. Magnitudes
// from 2 to 36 are accepted.
TEST(IntegerToText, Int2strInEveryRadixAndSign) {
  struct Case {
    int32_t value;
    int radix;
    int upper;
    const char *expected;  // null: radix refused
  };
  const Case cases[] = {
      {-255, -16, 1, "-FF"},
      {-255, 16, 1, "FFFFFF01"},
      {-255, 16, 0, "ffffff01"},
      {255, 2, 0, "11111111"},
      {0, 10, 0, "0"},
      {0, -10, 0, "0"},
      {INT32_MIN, -10, 0, "-2147483648"},
      {INT32_MIN, 10, 0, "2147483648"},
      {-1, 10, 0, "4294967295"},
      {35, 36, 1, "Z"},
      {35, -36, 0, "z"},
      {1, 1, 0, nullptr},
      {1, 37, 0, nullptr},
      {1, -1, 0, nullptr},
      {1, -37, 0, nullptr},
      {1, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    // The preset text proves that a refused radix writes nothing. 40 bytes cover the longest
    // 32-bit result: 32 binary digits, a sign and the NUL.
    char buffer[40] = "untouched";
    char *end = int2str(c.value, buffer, c.radix, c.upper);
    if (c.expected == nullptr) {
      EXPECT_EQ(end, nullptr) << "radix " << c.radix;
      EXPECT_STREQ(buffer, "untouched");
    } else {
      ASSERT_NE(end, nullptr) << c.value << " radix " << c.radix;
      EXPECT_STREQ(buffer, c.expected) << c.value << " radix " << c.radix;
      EXPECT_EQ(end, buffer + std::strlen(c.expected));
    }
  }
}

TEST(IntegerToText, DecimalForms32And64Bit) {
  // Large enough for a 64-bit value in base 2, which takes 64 digits, a sign and the NUL.
  char buffer[80];
  // int_to_decimal returns the end of the text, so the comma operator runs the call first and then
  // hands the start of the buffer to the comparison. longlong_text and ulonglong_text below return
  // the start and need no such step.
  EXPECT_STREQ((int_to_decimal(-1, buffer, 10), buffer), "4294967295");
  EXPECT_STREQ((int_to_decimal(-1, buffer, -10), buffer), "-1");
  EXPECT_EQ(int_to_decimal(INT32_MIN, buffer, -10), buffer + 11);
  EXPECT_STREQ(buffer, "-2147483648");

  EXPECT_STREQ(longlong_text(INT64_MIN, buffer), "-9223372036854775808");
  EXPECT_STREQ(longlong_text(0, buffer), "0");
  EXPECT_STREQ(ulonglong_text(UINT64_MAX, buffer), "18446744073709551615");
  EXPECT_STREQ((longlong_to_text(-1, buffer, 10), buffer), "18446744073709551615");

  EXPECT_STREQ((longlong_to_radix(-1, buffer, 16), buffer), "FFFFFFFFFFFFFFFF");
  // The magnitude of INT64_MIN is 2^63, a one followed by 63 zeros in binary. It has no positive
  // int64_t counterpart, so simply negating the value would overflow.
  EXPECT_STREQ((longlong_to_radix(INT64_MIN, buffer, -2), buffer),
               ("-1" + std::string(63, '0')).c_str());
  EXPECT_EQ(longlong_to_radix(5, buffer, 37), nullptr);
}

// The expected value and used length count only for rows that succeed; a failing row must return
// null and leave the output alone.
struct BoundedCase {
  const char *text;
  int radix;
  int32_t lower, upper;
  int expected_error;  // 0: success
  int32_t expected_value;
  size_t expected_used;
};

TEST(TextToNumber, BoundedParseChecksDigitsAndLimits) {
  // The used length includes leading blanks and the sign: "  022" in radix 8 is 2 * 8 + 2 = 18
  // after 5 characters. Error 34 marks a number outside the limits, such as 11 with an upper limit
  // of 10; error 33 marks text without a usable digit, such as "9" in radix 8.
  const BoundedCase cases[] = {
      {"  022", 8, 0, INT32_MAX, 0, 18, 5},
      {"22x", 10, 0, INT32_MAX, 0, 22, 2},
      {"0", 10, 0, 10, 0, 0, 1},
      {"000", 10, 0, 10, 0, 0, 3},
      {"-5", 10, -10, 10, 0, -5, 2},
      {"+7", 10, 0, 10, 0, 7, 2},
      {"ff", 16, 0, 1000, 0, 255, 2},
      {"FF", 16, 0, 1000, 0, 255, 2},
      {"2147483647", 10, 0, INT32_MAX, 0, INT32_MAX, 10},
      {"-2147483648", 10, INT32_MIN, INT32_MAX, 0, INT32_MIN, 11},
      {"2147483648", 10, 0, INT32_MAX, 34, 0, 0},
      {"11", 10, 0, 10, 34, 0, 0},
      {"-1", 10, 0, 10, 34, 0, 0},
      {"99999999999999999999", 10, 0, INT32_MAX, 34, 0, 0},
      {"", 10, 0, 10, 33, 0, 0},
      {"  -", 10, 0, 10, 33, 0, 0},
      {"9", 8, 0, 10, 33, 0, 0},
      {"x", 10, 0, 10, 33, 0, 0},
  };
  for (const BoundedCase &c : cases) {
    // No row expects 12345, so finding it after a failure shows that the output was not written.
    int32_t value = 12345;
    // Cleared for each row, or the error of an earlier row would still be there when a successful
    // one is checked.
    errno = 0;
    const char *end = text_to_int_bounded(c.text, c.radix, c.lower, c.upper, &value);
    if (c.expected_error == 0) {
      // Ends the test on null, because the used length below is a pointer difference from end.
      ASSERT_NE(end, nullptr) << c.text;
      EXPECT_EQ(value, c.expected_value) << c.text;
      EXPECT_EQ(static_cast<size_t>(end - c.text), c.expected_used) << c.text;
      EXPECT_EQ(errno, 0);
    } else {
      EXPECT_EQ(end, nullptr) << c.text;
      EXPECT_EQ(errno, c.expected_error) << c.text;
      EXPECT_EQ(value, 12345) << c.text;
    }
  }
}

TEST(TextToNumber, BasePrefixedParse) {
  struct Case {
    const char *text;
    int base;
    int64_t expected;
    int expected_error;  // 0: errno untouched
    size_t expected_used;
  };
  // Base 0 lets the prefix decide: "0x" means 16, a leading 0 means 8 (017 is 8 + 7 = 15),
  // otherwise 10. On overflow the value sticks at the nearer limit, yet the remaining digits are
  // still consumed. Without digits the end returns to the start, even past blanks.
  const Case cases[] = {
      {"0x1F", 0, 31, 0, 4},
      {"0X1f", 16, 31, 0, 4},
      {"1f", 16, 31, 0, 2},
      {"017", 0, 15, 0, 3},
      {"17", 0, 17, 0, 2},
      {"  -42z", 10, -42, 0, 5},
      {"42", 1, 42, 0, 2},   // base 1 becomes 10
      {"42", 37, 42, 0, 2},  // so does 37
      {"0xg", 0, 0, 0, 1},   // "0x" without a hexadecimal digit: the number is 0
      {"9223372036854775807", 10, INT64_MAX, 0, 19},
      {"-9223372036854775808", 10, INT64_MIN, 0, 20},
      {"9223372036854775808", 10, INT64_MAX, 34, 19},
      {"-9223372036854775809", 10, INT64_MIN, 34, 20},
      {"99999999999999999999999", 10, INT64_MAX, 34, 23},
      {"-99999999999999999999999", 10, INT64_MIN, 34, 24},
      {"  +", 10, 0, 33, 0},
      {"z", 10, 0, 33, 0},
  };
  for (const Case &c : cases) {
    errno = 0;
    char *end = nullptr;
    int64_t v = text_to_longlong_base(c.text, &end, c.base);
    EXPECT_EQ(v, c.expected) << c.text;
    EXPECT_EQ(errno, c.expected_error) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.expected_used) << c.text;
  }
}

// The int64_t result carries unsigned bits for values above INT64_MAX, and the error output tells
// how to read them: -1 for a negative number, 0 for a non-negative one.
TEST(TextToNumber, FastDecimalParseAtTheBounds) {
  struct Case {
    const char *text;
    uint64_t expected;  // as unsigned bits
    int expected_error;
    size_t expected_used;
  };
  // "9223372036854775808" and "-9223372036854775808" give the same 64 bits and differ only in the
  // error, 0 against -1. Leading zeros do not count towards overflow, so 42 behind 24 zeros is
  // still 42.
  const Case cases[] = {
      {"18446744073709551615", UINT64_MAX, 0, 20},
      {"18446744073709551616", UINT64_MAX, 34, 20},
      {"18446744073709551700", UINT64_MAX, 34, 20},
      {"99999999999999999999", UINT64_MAX, 34, 20},
      {"100000000000000000000", UINT64_MAX, 34, 21},
      {"-9223372036854775808", uint64_t{1} << 63, -1, 20},
      {"-9223372036854775809", uint64_t{1} << 63, 34, 20},
      {"-10000000000000000000", uint64_t{1} << 63, 34, 21},
      {"9223372036854775808", uint64_t{1} << 63, 0, 19},
      {"1234567890123456789", 1234567890123456789u, 0, 19},
      {"123456789", 123456789, 0, 9},
      {"1234567890", 1234567890, 0, 10},
      {"00000000000000000000000042", 42, 0, 26},
      {"-17 rows", static_cast<uint64_t>(-17), -1, 3},
      {"  \t+5", 5, 0, 5},
      {"0", 0, 0, 1},
      {"0abc", 0, 0, 1},
      {"  +", 0, 33, 0},
      {"-", 0, 33, 0},
      {"", 0, 33, 0},
      {"abc", 0, 33, 0},
  };
  for (const Case &c : cases) {
    // A value that no row expects, so the parser must store the error on success too.
    int error = 99;
    // The end works both ways: it goes in as the limit of the text and comes back as the first
    // character not used.
    char *end = const_cast<char *>(c.text) + std::strlen(c.text);
    int64_t v = text_to_longlong(c.text, &end, &error);
    EXPECT_EQ(static_cast<uint64_t>(v), c.expected) << c.text;
    EXPECT_EQ(error, c.expected_error) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.expected_used) << c.text;

    // Without an end the text runs to its NUL, with the same result.
    error = 99;
    v = text_to_longlong(c.text, nullptr, &error);
    EXPECT_EQ(static_cast<uint64_t>(v), c.expected) << c.text;
    EXPECT_EQ(error, c.expected_error) << c.text;
  }
}

TEST(TextToNumber, FastDecimalParseStopsAtTheGivenEnd) {
  const char text[] = "12345678901234567890";  // only the first 5 bytes belong to the value
  // The bytes after the limit are digits too, so a parser that ran on to the NUL would return a
  // different number and a later end.
  char *end = const_cast<char *>(text) + 5;
  int error = 99;
  EXPECT_EQ(text_to_longlong(text, &end, &error), 12345);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(end, text + 5);
}

TEST(TextToNumber, DoubleParse) {
  struct Case {
    const char *text;
    double expected;
    int expected_error;
    size_t expected_used;
  };
  // Overflow gives the largest finite double with its sign and error 84, not infinity. The tiny
  // 1e-320 is below the normal range but still accepted without error. Unlike the integer parsers,
  // text without digits gives 0 with error 0, and a lone "-" counts as one used character.
  const Case cases[] = {
      {"1.5e-3", 0.0015, 0, 6},
      {".5", 0.5, 0, 2},
      {"-.5", -0.5, 0, 3},
      {"  +12.25x", 12.25, 0, 8},
      {"0", 0.0, 0, 1},
      {"000.000", 0.0, 0, 7},
      {"1e309", DBL_MAX, 84, 5},
      {"-1e309", -DBL_MAX, 84, 6},
      {"1.7976931348623157e308", DBL_MAX, 0, 22},
      {"1.7976931348623159e308", DBL_MAX, 84, 22},
      {"1e308", 1e308, 0, 5},
      {"0.00001e310", 1e305, 0, 11},  // leading fraction zeros are not integer digits
      {"1e-320", 1e-320, 0, 6},
      {"1e", 1.0, 0, 1},  // an 'e' without digits is not part of the number
      {"1e+", 1.0, 0, 1},
      {"2E2", 200.0, 0, 3},
      {"5.", 5.0, 0, 1},  // a final point is not taken
      {"-", 0.0, 0, 1},
      {"", 0.0, 0, 0},
      {"abc", 0.0, 0, 0},
  };
  for (const Case &c : cases) {
    int error = 99;
    char *end = const_cast<char *>(c.text) + std::strlen(c.text);
    double v = text_to_double(c.text, &end, &error);
    // Compares within 4 units in the last place, so the last bits of a decimal conversion may
    // differ.
    EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    EXPECT_EQ(error, c.expected_error) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.expected_used) << c.text;
  }
}

}  // namespace
