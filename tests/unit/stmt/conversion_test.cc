// The conversion matrix: one hand-built value of a column type fetched into a buffer of another
// type, with the value stored, the truncation flag and the reported length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "stmt_fetch_helpers.h"

namespace stmt_test {
namespace {

// One row of the matrix: a column definition, the value sent for it, the buffer it is fetched into
// and what must come out. A row travels from kCases through fetch_one, and StoresValueAndFlag
// compares the outcome with the last three fields. Rows are filled by position, so a new field
// belongs at the end with a default, as length has, or each row has to change.
struct Case {
  // Becomes the gtest name of the case, so it must be unique and made of letters, digits and
  // underscores.
  const char *name;
  uint32_t column_type;
  uint32_t column_flags;
  // The display width matters to zero-filled columns: 42 with a width of 5 is expected as "00042".
  uint32_t column_length;
  // Decides how a floating-point value turns into text: 3.14159 with 2 decimals is expected as
  // "3.14", while the rows with 31 expect the general form, such as "1e+20".
  uint32_t decimals;
  std::string value;  // wire form
  int32_t buffer_type;
  // Signedness of the buffer, independent of FIELD_FLAG_UNSIGNED on the column: the text
  // 9223372036854775808 is flagged in a signed BIGINT buffer but not in an unsigned one.
  bool is_unsigned;
  uint32_t buffer_length;
  // Left empty where the stored bytes are not checked, as for 3e9 into a signed INT, where the
  // flag alone counts.
  std::string expected;  // the first bytes of the buffer
  // One flag stands for two results: the column's error flag and QUARN_DATA_TRUNCATED from the
  // fetch.
  bool flag;
  // This is the length before any cut: ten characters fetched into a 4-byte buffer report 10. At
  // -1 the check is skipped.
  int64_t length = -1;  // reported length, when checked
};

// gtest names a case by this instead of dumping its bytes (padding included).
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Adding 1 to strlen keeps the terminator, so text("42") is three bytes and the row fails if no
// NUL is stored. Rows without text(), such as "1000" in a 4-byte buffer, compare the characters
// alone.
std::string text(const char *t) { return std::string(t, std::strlen(t) + 1); }  // with its NUL

// Integers that do not fit keep their low bytes: 300 is 256 + 44, so a one-byte buffer holds 44
// and is flagged. Text beyond 64 bits stops at the largest value instead, as 18446744073709551616
// does. A fraction lost from a double going to an integer is not flagged (1.5 gives 1), but
// precision lost going into a DOUBLE or FLOAT is: 2^53 + 1 becomes 9007199254740992. Times fold
// days into hours, so 1 day 2:03:04 reads 26:03:04.
const Case kCases[] = {
    // integer columns
    {"IntToText", TYPE_INT, 0, 11, 0, le32(42), TYPE_VARSTRING, false, 16, text("42"), false, 2},
    {"NegativeIntToText", TYPE_INT, 0, 11, 0, le32(uint32_t(-7)), TYPE_VARSTRING, false, 16,
     text("-7"), false, 2},
    {"ZeroFilledIntToText", TYPE_INT, FIELD_FLAG_ZEROFILL, 5, 0, le32(42), TYPE_VARSTRING, false,
     16, text("00042"), false, 5},
    {"UnsignedBigintToText", TYPE_BIGINT, FIELD_FLAG_UNSIGNED, 20, 0, le64(~0ull), TYPE_VARSTRING,
     false, 32, text("18446744073709551615"), false, 20},
    {"IntTextIntoShortBuffer", TYPE_INT, 0, 11, 0, le32(123456), TYPE_VARSTRING, false, 3, "123",
     true, 6},
    {"SignedIntToBigint", TYPE_INT, 0, 11, 0, le32(uint32_t(-1)), TYPE_BIGINT, false, 8,
     bytes_of<int64_t>(-1), false},
    {"UnsignedIntToBigint", TYPE_INT, FIELD_FLAG_UNSIGNED, 10, 0, le32(0xFFFFFFFFu), TYPE_BIGINT,
     false, 8, bytes_of<int64_t>(4294967295), false},
    {"IntTooBigForTiny", TYPE_INT, 0, 11, 0, le32(300), TYPE_TINYINT, false, 1,
     bytes_of<uint8_t>(44), true},
    {"NegativeIntIntoUnsignedSmall", TYPE_INT, 0, 11, 0, le32(uint32_t(-1)), TYPE_SMALLINT, true, 2,
     bytes_of<uint16_t>(0xFFFF), true},
    {"TinyToSmallKeepsSign", TYPE_TINYINT, 0, 4, 0, std::string(1, char(-5)), TYPE_SMALLINT, false,
     2, bytes_of<int16_t>(-5), false},
    {"BigintToDoubleInexact", TYPE_BIGINT, 0, 20, 0, le64((1ull << 53) + 1), TYPE_DOUBLE, false, 8,
     bytes_of<double>(9007199254740992.0), true},
    {"IntToDoubleExact", TYPE_INT, 0, 11, 0, le32(12345), TYPE_DOUBLE, false, 8,
     bytes_of<double>(12345.0), false},
    // direct copies with differing signedness
    {"UnsignedBigintHighBitIntoSigned", TYPE_BIGINT, FIELD_FLAG_UNSIGNED, 20, 0, le64(1ull << 63),
     TYPE_BIGINT, false, 8, bytes_of<uint64_t>(1ull << 63), true},
    {"SmallBigintIntoUnsigned", TYPE_BIGINT, 0, 20, 0, le64(5), TYPE_BIGINT, true, 8,
     bytes_of<uint64_t>(5), false},
    {"UnsignedTinyAbove127IntoSigned", TYPE_TINYINT, FIELD_FLAG_UNSIGNED, 3, 0,
     std::string(1, char(200)), TYPE_TINYINT, false, 1, bytes_of<uint8_t>(200), true},
    {"SmallintIntoYear", TYPE_SMALLINT, 0, 6, 0, le16(2024), TYPE_YEAR, false, 2,
     bytes_of<uint16_t>(2024), false},
    // text columns
    {"TextToTinyOverflow", TYPE_VARSTRING, 0, 32, 0, lenenc_text("300"), TYPE_TINYINT, true, 1,
     bytes_of<uint8_t>(44), true},
    {"TextToTinyFits", TYPE_VARSTRING, 0, 32, 0, lenenc_text("-5"), TYPE_TINYINT, false, 1,
     bytes_of<int8_t>(-5), false},
    {"MinusOneIntoUnsignedBigint", TYPE_VARSTRING, 0, 32, 0, lenenc_text("-1"), TYPE_BIGINT, true,
     8, bytes_of<uint64_t>(~0ull), true},
    {"TwentyDigitsAboveMaxSigned", TYPE_VARSTRING, 0, 32, 0, lenenc_text("18446744073709551616"),
     TYPE_BIGINT, false, 8, bytes_of<uint64_t>(~0ull), true},
    {"TwentyDigitsAboveMaxUnsigned", TYPE_VARSTRING, 0, 32, 0, lenenc_text("18446744073709551699"),
     TYPE_BIGINT, true, 8, bytes_of<uint64_t>(~0ull), true},
    {"AboveSignedMaxIntoSignedBigint", TYPE_VARSTRING, 0, 32, 0, lenenc_text("9223372036854775808"),
     TYPE_BIGINT, false, 8, bytes_of<uint64_t>(1ull << 63), true},
    {"AboveSignedMaxIntoUnsignedBigint", TYPE_VARSTRING, 0, 32, 0,
     lenenc_text("9223372036854775808"), TYPE_BIGINT, true, 8, bytes_of<uint64_t>(1ull << 63),
     false},
    {"NotANumberToInt", TYPE_VARSTRING, 0, 32, 0, lenenc_text("abc"), TYPE_INT, false, 4,
     bytes_of<int32_t>(0), true},
    {"TextToInt", TYPE_VARSTRING, 0, 32, 0, lenenc_text("123"), TYPE_INT, false, 4,
     bytes_of<int32_t>(123), false},
    {"TextToDouble", TYPE_VARSTRING, 0, 32, 0, lenenc_text("2.5"), TYPE_DOUBLE, false, 8,
     bytes_of<double>(2.5), false},
    {"TextToFloatInexact", TYPE_VARSTRING, 0, 32, 0, lenenc_text("0.1"), TYPE_FLOAT, false, 4,
     bytes_of<float>(0.1f), true},
    {"TextToFloatExact", TYPE_VARSTRING, 0, 32, 0, lenenc_text("0.5"), TYPE_FLOAT, false, 4,
     bytes_of<float>(0.5f), false},
    {"LongTextIntoShortBuffer", TYPE_VARSTRING, 0, 32, 0, lenenc_text("abcdefghij"), TYPE_VARSTRING,
     false, 4, "abcd", true, 10},
    {"TextExactlyFillsBuffer", TYPE_VARSTRING, 0, 32, 0, lenenc_text("abcdefghij"), TYPE_VARSTRING,
     false, 10, "abcdefghij", false, 10},
    {"TextGetsItsNul", TYPE_VARSTRING, 0, 32, 0, lenenc_text("abc"), TYPE_FIXSTRING, false, 10,
     text("abc"), false, 3},
    {"BlobIntoShortBuffer", TYPE_BLOB, 0, 65535, 0, lenenc_text("abcdefghij"), TYPE_BLOB, false, 3,
     "abc", true, 10},
    {"NumericIntoFixstringByConversion", TYPE_NUMERIC, 0, 10, 2, lenenc_text("12.50"),
     TYPE_FIXSTRING, false, 8, text("12.50"), false, 5},
    {"EnumIntoBlob", TYPE_ENUM, 0, 10, 0, lenenc_text("red"), TYPE_BLOB, false, 8, "red", false, 3},
    // floating-point columns
    {"DoubleOneAndAHalfToInt", TYPE_DOUBLE, 0, 22, 31, binary_double(1.5), TYPE_INT, false, 4,
     bytes_of<int32_t>(1), false},
    {"DoubleNegativeToInt", TYPE_DOUBLE, 0, 22, 31, binary_double(-1.5), TYPE_INT, false, 4,
     bytes_of<int32_t>(-1), false},
    {"DoubleThreeBillionToSignedInt", TYPE_DOUBLE, 0, 22, 31, binary_double(3e9), TYPE_INT, false,
     4, "", true},
    {"DoubleThreeBillionToUnsignedInt", TYPE_DOUBLE, 0, 22, 31, binary_double(3e9), TYPE_INT, true,
     4, bytes_of<uint32_t>(3000000000u), false},
    {"Double300ToUnsignedTiny", TYPE_DOUBLE, 0, 22, 31, binary_double(300.0), TYPE_TINYINT, true, 1,
     bytes_of<uint8_t>(44), true},
    {"DoubleHugeToBigint", TYPE_DOUBLE, 0, 22, 31, binary_double(1e30), TYPE_BIGINT, false, 8, "",
     true},
    {"DoubleAboveTwo63ToUnsignedBigint", TYPE_DOUBLE, 0, 22, 31, binary_double(1e19), TYPE_BIGINT,
     true, 8, bytes_of<uint64_t>(10000000000000000000ull), false},
    {"DoubleNaNToFloat", TYPE_DOUBLE, 0, 22, 31, binary_double(std::nan("")), TYPE_FLOAT, false, 4,
     "", true},
    {"DoubleToFloatInexact", TYPE_DOUBLE, 0, 22, 31, binary_double(0.1), TYPE_FLOAT, false, 4,
     bytes_of<float>(0.1f), true},
    {"FloatToDouble", TYPE_FLOAT, 0, 12, 31, binary_float(1.5f), TYPE_DOUBLE, false, 8,
     bytes_of<double>(1.5), false},
    {"DoubleTwoDecimalsToText", TYPE_DOUBLE, 0, 22, 2, binary_double(3.14159), TYPE_VARSTRING,
     false, 16, text("3.14"), false, 4},
    {"DoubleGeneralFormToText", TYPE_DOUBLE, 0, 22, 31, binary_double(0.5), TYPE_VARSTRING, false,
     16, text("0.5"), false, 3},
    {"DoubleGeneralFormExponent", TYPE_DOUBLE, 0, 22, 31, binary_double(1e20), TYPE_VARSTRING,
     false, 16, text("1e+20"), false, 5},
    {"DoubleFifteenDigits", TYPE_DOUBLE, 0, 22, 31, binary_double(1.0 / 3.0), TYPE_VARSTRING, false,
     32, text("0.333333333333333"), false, 17},
    {"HugeDoubleFixedFormIsCut", TYPE_DOUBLE, 0, 22, 2, binary_double(1e308), TYPE_VARSTRING, false,
     4, "1000", true},
    // dates and times into numbers and text
    {"DatetimeToBigint", TYPE_DATETIME, 0, 19, 0, binary_datetime(2024, 1, 31, 12, 30, 45),
     TYPE_BIGINT, false, 8, bytes_of<int64_t>(20240131123045), false},
    {"DateToInt", TYPE_DATE, 0, 10, 0, binary_date(2024, 1, 31), TYPE_INT, false, 4,
     bytes_of<int32_t>(20240131), false},
    {"DatetimeToText", TYPE_DATETIME, 0, 19, 0, binary_datetime(2024, 1, 31, 12, 30, 45),
     TYPE_VARSTRING, false, 32, text("2024-01-31 12:30:45"), false, 19},
    {"NegativeTimeToText", TYPE_TIME, 0, 10, 0, binary_time(true, 1, 2, 3, 4), TYPE_VARSTRING,
     false, 32, text("-26:03:04"), false, 9},
    {"DateToYearAlwaysFlagged", TYPE_DATE, 0, 10, 0, binary_date(2024, 1, 31), TYPE_YEAR, false, 2,
     bytes_of<uint16_t>(2024), true},
};

class Conversion : public ::testing::TestWithParam<Case> {};

TEST_P(Conversion, StoresValueAndFlag) {
  const Case &c = GetParam();
  // Length comes before flags here, the reverse of their order in Case. Both are uint32_t, so a
  // swap would compile without a warning.
  Fetched f = fetch_one(column_def("c", c.column_type, c.column_length, c.column_flags, c.decimals),
                        c.value, c.buffer_type, c.buffer_length, c.is_unsigned);
  // ASSERT ends the case here, since the buffer says little after a failed fetch. The printed
  // statement error tells a real failure from a missing or extra truncation.
  ASSERT_EQ(f.rc, c.flag ? QUARN_DATA_TRUNCATED : 0) << "statement error " << f.stmt_errno;
  EXPECT_EQ(f.is_null, 0);
  EXPECT_EQ(f.error, c.flag ? 1 : 0);
  EXPECT_EQ(f.buffer.substr(0, c.expected.size()), c.expected);
  // Nothing is written beyond the buffer.
  EXPECT_EQ(f.buffer.substr(c.buffer_length), std::string(8, char(kSentinel)));
  if (c.length >= 0) {
    EXPECT_EQ(f.length, uint32_t(c.length));
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, Conversion, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &param_info) {
                           return param_info.param.name;
                         });

// ------------------------------------------------------------------ dates and times

QUARN_TIME time_of(const Fetched &f) {
  QUARN_TIME t;
  // Copied rather than cast, because the characters of a string need not be aligned for a
  // QUARN_TIME. The buffer must hold at least sizeof(t) bytes, which callers ensure by passing
  // that size as the buffer length.
  std::memcpy(&t, f.buffer.data(), sizeof(t));
  return t;
}

// The kind comes from the column and not from the buffer type, so a reader of a DATETIME buffer
// has to look at kind before using the time fields.
TEST(ConversionTime, DateIntoDatetimeKeepsKindDate) {
  Fetched f = fetch_one(column_def("d", TYPE_DATE, 10), binary_date(2024, 1, 31), TYPE_DATETIME,
                        sizeof(QUARN_TIME));
  ASSERT_EQ(f.rc, 0);
  QUARN_TIME t = time_of(f);
  EXPECT_EQ(t.kind, TIME_KIND_DATE);
  EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 20240131u);
  EXPECT_EQ(f.length, QUARN_TIME_SIZE);
}

// The flag warns that the value is more than a date, yet the time of day is still in the structure
// rather than cleared to suit the DATE buffer.
TEST(ConversionTime, DatetimeIntoDateIsCopiedWholeAndFlagged) {
  Fetched f = fetch_one(column_def("d", TYPE_DATETIME, 19),
                        binary_datetime(2024, 1, 31, 12, 30, 45), TYPE_DATE, sizeof(QUARN_TIME));
  EXPECT_EQ(f.rc, QUARN_DATA_TRUNCATED);
  QUARN_TIME t = time_of(f);
  EXPECT_EQ(t.kind, TIME_KIND_DATETIME);
  EXPECT_EQ(t.hour, 12u);
  EXPECT_EQ(t.second, 45u);
}

// The wire value is 1 day and 2 hours; the day is folded into the hours as 24 + 2 = 26 and day
// stays 0. Nothing is lost by that, so there is no flag.
TEST(ConversionTime, TimeIntoDatetimeKeepsHoursBeyondADay) {
  Fetched f = fetch_one(column_def("t", TYPE_TIME, 10), binary_time(false, 1, 2, 3, 4, 5),
                        TYPE_DATETIME, sizeof(QUARN_TIME));
  ASSERT_EQ(f.rc, 0);
  QUARN_TIME t = time_of(f);
  EXPECT_EQ(t.kind, TIME_KIND_TIME);
  EXPECT_EQ(t.hour, 26u);
  EXPECT_EQ(t.day, 0u);
  EXPECT_EQ(t.microseconds, 5u);
}

TEST(ConversionTime, TextIntoDatetimeAndTime) {
  Fetched f = fetch_one(column_def("s", TYPE_VARSTRING, 32), lenenc_text("2024-01-31 12:30:45.5"),
                        TYPE_DATETIME, sizeof(QUARN_TIME));
  ASSERT_EQ(f.rc, 0);
  QUARN_TIME t = time_of(f);
  EXPECT_EQ(t.kind, TIME_KIND_DATETIME);
  // The fraction is scaled to microseconds, so ".5" reads 500000 and not 5.
  EXPECT_EQ(t.microseconds, 500000u);

  f = fetch_one(column_def("s", TYPE_VARSTRING, 32), lenenc_text("12:30"), TYPE_TIME,
                sizeof(QUARN_TIME));
  ASSERT_EQ(f.rc, 0);
  t = time_of(f);
  EXPECT_EQ(t.kind, TIME_KIND_TIME);
  EXPECT_EQ(t.hour, 12u);
  EXPECT_EQ(t.minute, 30u);

  // Seven fraction digits are one more than microseconds can hold, so the fetch reports
  // truncation.
  f = fetch_one(column_def("s", TYPE_VARSTRING, 32), lenenc_text("10:00:00.1234567"), TYPE_TIME,
                sizeof(QUARN_TIME));
  EXPECT_EQ(f.rc, QUARN_DATA_TRUNCATED);
}

TEST(ConversionTime, NumberIntoDate) {
  // The integer is read by its decimal digits as year 2024, month 02 and day 29, a day that exists
  // because 2024 is a leap year.
  Fetched f =
      fetch_one(column_def("n", TYPE_INT, 11), le32(20240229), TYPE_DATE, sizeof(QUARN_TIME));
  ASSERT_EQ(f.rc, 0);
  QUARN_TIME t = time_of(f);
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.month, 2u);
  EXPECT_EQ(t.day, 29u);
  // February has no day 30, and such a number is reported as truncation, not as a statement error.
  f = fetch_one(column_def("n", TYPE_INT, 11), le32(20230230), TYPE_DATE, sizeof(QUARN_TIME));
  EXPECT_EQ(f.rc, QUARN_DATA_TRUNCATED);
}

// ------------------------------------------------------------------ NULL

TEST(ConversionNull, NullIntoEveryBufferTypeLeavesTheBuffer) {
  const int32_t buffers[] = {TYPE_NULL,      TYPE_TINYINT,   TYPE_SMALLINT,  TYPE_YEAR,
                             TYPE_INT,       TYPE_MEDIUMINT, TYPE_BIGINT,    TYPE_FLOAT,
                             TYPE_DOUBLE,    TYPE_TIME,      TYPE_DATE,      TYPE_DATETIME,
                             TYPE_TIMESTAMP, TYPE_BIT,       TYPE_BLOB,      TYPE_DECIMAL,
                             TYPE_NUMERIC,   TYPE_VARSTRING, TYPE_FIXSTRING, TYPE_DATE_TEXT};
  const std::string columns[] = {column_def("i", TYPE_INT), column_def("s", TYPE_VARSTRING, 32),
                                 column_def("d", TYPE_DATETIME, 19)};
  for (const std::string &column : columns) {
    for (int32_t type : buffers) {
      Fetched f = fetch_one(column, std::nullopt, type, 40);
      EXPECT_EQ(f.rc, 0) << "buffer type " << type;
      // is_null is the one sign of a NULL: the return code is 0 and the error flag stays clear.
      EXPECT_EQ(f.is_null, 1) << "buffer type " << type;
      EXPECT_EQ(f.error, 0) << "buffer type " << type;
      // The 40 bytes offered and the 8 behind them still hold the sentinel. A caller's old value
      // survives a NULL, so is_null must be read before the buffer.
      EXPECT_EQ(f.buffer, std::string(48, char(kSentinel))) << "buffer type " << type;
    }
  }
}

}  // namespace
}  // namespace stmt_test
