// The number operations every character set shares.
#include <string.h>

#include <string>

#include "charset_test_support.h"

namespace {

// Calls the number parsers, formatters, scan and fill through the charset_ops table of
// default_charset. The two larger parser tests are driven by tables of cases; the others state
// their calls one by one. A parser is judged by its value, by the error it stores and, in many
// cases, by where its end pointer stops. Error 33 goes with text that yields no number, 34 with a
// value clamped to the nearest limit, and 0 with success.
const CHARSET_INFO *cs() { return default_charset; }

// The value is 64 bits wide although parse_long returns 32, so the limits can be written without a
// cast. The end is an offset from the start of the text, so skipped blanks and the sign count too.
struct ParseCase {
  const char *text;
  int base;
  int64_t value;
  int error;
  size_t end;  // bytes consumed
};

}  // namespace

TEST(NumberOperations, ParseLongLimitsAndErrors) {
  // The first text is two blanks, a sign and ten digits, so end is 13 even though the value was
  // clamped. In "0x10" the 'x' is no digit of base 16, which leaves 0 and one byte. "zz" in base
  // 36 is 35 * 36 + 35 = 1295. Without digits, or with base 0, end goes back to the start, even
  // past blanks and a '+'.
  const ParseCase cases[] = {
      {"  -2147483649", 10, INT32_MIN, 34, 13},
      {"2147483647", 10, INT32_MAX, 0, 10},
      {"2147483648", 10, INT32_MAX, 34, 10},
      {"-2147483648", 10, INT32_MIN, 0, 11},
      {"0x10", 16, 0, 0, 1},
      {"", 10, 0, 33, 0},
      {"  +", 10, 0, 33, 0},
      {"zz", 36, 1295, 0, 2},
      {"\t\n 12ab", 10, 12, 0, 5},
      {"99999999999999999999", 10, INT32_MAX, 34, 20},
      {"7", 0, 0, 33, 0},
  };
  for (const ParseCase &c : cases) {
    char *end = nullptr;
    // No case expects -7, so a parser that leaves the error unwritten on success fails here.
    int error = -7;
    int32_t v = cs()->charset_ops->parse_long(cs(), c.text, strlen(c.text), c.base, &end, &error);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << c.text;
  }
}

TEST(NumberOperations, UnsignedAndSixtyFourBitParsers) {
  char *end;
  int error;
  const CHARSET_OPS *ops = cs()->charset_ops;
  EXPECT_EQ(ops->parse_ulong(cs(), "4294967295", 10, 10, &end, &error), 4294967295u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ops->parse_ulong(cs(), "4294967296", 10, 10, &end, &error), 4294967295u);
  EXPECT_EQ(error, 34);
  // The sign is applied modulo 2^32: -1 becomes 4294967295 and counts as no error, unlike
  // 4294967296 above, which is clamped.
  EXPECT_EQ(ops->parse_ulong(cs(), "-1", 2, 10, &end, &error), 4294967295u) << "'-' negates";
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ops->parse_longlong(cs(), "-9223372036854775808", 20, 10, &end, &error), INT64_MIN);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ops->parse_longlong(cs(), "9223372036854775808", 19, 10, &end, &error), INT64_MAX);
  EXPECT_EQ(error, 34);
  EXPECT_EQ(ops->parse_ulonglong(cs(), "18446744073709551615", 20, 10, &end, &error), UINT64_MAX);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ops->parse_ulonglong(cs(), "18446744073709551616", 20, 10, &end, &error), UINT64_MAX);
  EXPECT_EQ(error, 34);
  // the length bounds the text: nothing past it is read
  EXPECT_EQ(ops->parse_longlong(cs(), "12345", 3, 10, &end, &error), 123);
}

TEST(NumberOperations, RoundedDecimalParse) {
  // Negative results are held as their 64-bit two's complement pattern, because the function
  // returns uint64_t whatever the flag says.
  struct Case {
    const char *text;
    bool unsigned_flag;
    uint64_t value;
    int error;
  };
  // Halves round away from zero: 1.5 gives 2 and -2.5 gives -3, while 12e-1 is 1.2 and gives 1. A
  // second point ends the number, so "1.5.3" reads as 1.5. With the unsigned flag "-1" is clamped
  // to 0 with error 34, yet "-0" is accepted.
  const Case cases[] = {
      {"1.5", false, 2, 0},
      {"1.49", false, 1, 0},
      {"1e3", false, 1000, 0},
      {"1.5.3", false, 2, 0},
      {"-1", true, 0, 34},
      {"-0", true, 0, 0},
      {"-1", false, static_cast<uint64_t>(-1), 0},
      {"-2.5", false, static_cast<uint64_t>(-3), 0},
      {"18446744073709551616", true, UINT64_MAX, 34},
      {"18446744073709551616", false, 9223372036854775807ull, 34},
      {"18446744073709551615", true, UINT64_MAX, 0},
      {"9223372036854775808", false, 9223372036854775807ull, 34},
      {"-9223372036854775808", false, 0x8000000000000000ull, 0},
      {"-9223372036854775809", false, 0x8000000000000000ull, 34},
      {"1844674407370955161.7", true, 1844674407370955162ull, 0},
      {"  \t 42", false, 42, 0},
      {"12e-1", false, 1, 0},
      {"15e-1", false, 2, 0},
      {"1e-25", false, 0, 0},
      {"1e25", true, UINT64_MAX, 34},
      {"0e99999", false, 0, 0},
      {"123456789012", false, 123456789012ull, 0},
      {"", false, 0, 33},
      {"   ", false, 0, 33},
      {"-", false, 0, 33},
      {"-x", false, 0, 33},
      {".", false, 0, 33},
      {"5e", false, 5, 0},
  };
  for (const Case &c : cases) {
    char *end = nullptr;
    int error = -7;
    uint64_t v = cs()->charset_ops->parse_ulonglong10_rounded(cs(), c.text, strlen(c.text),
                                                              c.unsigned_flag, &end, &error);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // This only bounds the end from above; exact positions are checked for the two texts after the
    // loop.
    EXPECT_LE(end, c.text + strlen(c.text)) << c.text;
  }
  char *end;
  int error;
  const char *text = "12.5abc";
  EXPECT_EQ(cs()->charset_ops->parse_ulonglong10_rounded(cs(), text, 7, 0, &end, &error), 13u);
  EXPECT_EQ(end, text + 4);
  text = "5e";
  cs()->charset_ops->parse_ulonglong10_rounded(cs(), text, 2, 0, &end, &error);
  EXPECT_EQ(end, text + 1) << "an 'e' without digits is not part of the number";
}

TEST(NumberOperations, IntegerToText) {
  // The sign of the radix selects the reading: -10 treats the value as signed, 10 as unsigned.
  // That is why -5 prints as 2^32 - 5 = 4294967291 in the second case. Too little room keeps the
  // leading characters, so -123 in two bytes gives "-1".
  struct Case {
    int radix;
    int64_t value;
    size_t room;
    const char *text;
  };
  const Case cases[] = {
      {-10, -5, 20, "-5"},    {10, -5, 20, "4294967291"}, {-10, 0, 20, "0"},
      {10, 123456, 3, "123"}, {-10, -123, 2, "-1"},       {-10, INT32_MIN, 20, "-2147483648"},
      {-10, -5, 0, ""},
  };
  for (const Case &c : cases) {
    char buffer[32];
    // The filler makes a terminator visible: buffer[n] must still be 'x'. The largest room is 20,
    // so that index stays inside the 32 bytes.
    memset(buffer, 'x', sizeof buffer);
    size_t n = cs()->charset_ops->long10_to_text(cs(), buffer, c.room, c.radix,
                                                 static_cast<int32_t>(c.value));
    EXPECT_EQ(std::string(buffer, n), c.text);
    EXPECT_EQ(buffer[n], 'x') << "no NUL";
  }
  char buffer[32];
  size_t n = cs()->charset_ops->longlong10_to_text(cs(), buffer, 32, -10, INT64_MIN);
  EXPECT_EQ(std::string(buffer, n), "-9223372036854775808");
  n = cs()->charset_ops->longlong10_to_text(cs(), buffer, 32, 10, -1);
  EXPECT_EQ(std::string(buffer, n), "18446744073709551615");
}

TEST(NumberOperations, DoublesScansFillAndFormat) {
  char text[] = "1.5e3xyz";
  char *end = nullptr;
  int error = -1;
  EXPECT_DOUBLE_EQ(cs()->charset_ops->parse_double(cs(), text, 8, &end, &error), 1500.0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(end, text + 5);
  char bounded[] = "2.25";
  // Only three bytes are offered, so the final '5' must not take part and the result is 2.2.
  EXPECT_DOUBLE_EQ(cs()->charset_ops->parse_double(cs(), bounded, 3, &end, &error), 2.2);

  EXPECT_EQ(cs()->charset_ops->scan(cs(), ".000x", ".000x" + 5, CHARSET_SCAN_POINT_ZEROS), 4u);
  EXPECT_EQ(cs()->charset_ops->scan(cs(), "0.0", "0.0" + 3, CHARSET_SCAN_POINT_ZEROS), 0u);
  EXPECT_EQ(cs()->charset_ops->scan(cs(), " \t\nx", " \t\nx" + 4, CHARSET_SCAN_SPACES), 3u);
  EXPECT_EQ(cs()->charset_ops->scan(cs(), "  ", "  " + 2, 7), 0u);

  // Three of the four bytes are filled; the last must stay zero, as it ends the string for the
  // comparison below.
  char fill[4] = {0, 0, 0, 0};
  cs()->charset_ops->fill(cs(), fill, 3, '*');
  EXPECT_STREQ(fill, "***");

  // This parser gets no length. With a null end argument it must still read all of "-42".
  long long ll = cs()->charset_ops->parse_longlong10(cs(), "-42", nullptr, &error);
  EXPECT_EQ(ll, -42);
}
