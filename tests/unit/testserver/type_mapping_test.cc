// The test server's column metadata from declared types, and the text and binary forms of values.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "testserver/binary_values.cc"
#include "testserver/type_mapping.cc"

namespace {

using testd::map_declared_type;

// Checks how a declared column type becomes a wire type code, length, flags and decimals, and how
// stored values are written as text or binary under that type. map_declared_type supplies the type
// description that the later tests hand to column_length, text_value and binary_row, and small
// builders make the stored values. The binary tests cover both directions: encoding dates, times
// and rows, and decoding parameters, including packets that end too early.
TEST(TestdTypeMapping, DeclaredTypesGiveCodesLengthsFlagsAndDecimals) {
  struct Case {
    const char* declared;
    uint8_t type;
    uint32_t length;
    uint16_t flags;
    uint8_t decimals;
  };
  // DECIMAL(10,2) has length 12: ten digits, a point and a sign. An unsigned DECIMAL(5) needs
  // neither, so it stays at 5. ENUM takes its longest member, while SET takes all members joined
  // by commas: x,yy,z is 6. ZEROFILL also sets the unsigned flag (32), and an unrecognised type is
  // described like BIGINT.
  const Case cases[] = {
      {"TINYINT", 1, 4, 0, 0},
      {"tinyint unsigned", 1, 3, 32, 0},
      {"SMALLINT(3) ZEROFILL", 2, 3, 32 | 64, 0},
      {"MEDIUMINT", 9, 9, 0, 0},
      {"INT", 3, 11, 0, 0},
      {"INTEGER UNSIGNED", 3, 10, 32, 0},
      {"BIGINT", 8, 20, 0, 0},
      {"FLOAT", 4, 12, 0, 31},
      {"DOUBLE PRECISION", 5, 22, 0, 31},
      {"DOUBLE(10,3)", 5, 10, 0, 3},
      {"DECIMAL(10,2)", 246, 12, 0, 2},
      {"DECIMAL(5) UNSIGNED", 246, 5, 32, 0},
      {"DATE", 10, 10, 128, 0},
      {"TIME", 11, 10, 128, 0},
      {"DATETIME", 12, 19, 128, 0},
      {"TIMESTAMP", 7, 19, 128 | 32 | 64 | 1024, 0},
      {"YEAR", 13, 4, 32 | 64, 0},
      {"CHAR(4)", 254, 4, 0, 0},
      {"VARCHAR(32)", 253, 32, 0, 0},
      {"VARBINARY(8)", 253, 8, 128, 0},
      {"TEXT", 252, 65535, 16, 0},
      {"LONGBLOB", 252, 4294967295u, 16 | 128, 0},
      {"BIT(12)", 16, 12, 32, 0},
      {"ENUM('a','bbb')", 254, 3, 256, 0},
      {"SET('x','yy','z')", 254, 6, 2048, 0},
      {"NVARCHAR(5)", 253, 5, 0, 0},
      {"something int-like", 8, 20, 0, 0},
  };
  for (auto& c : cases) {
    auto t = map_declared_type(c.declared);
    EXPECT_EQ(c.type, t.type) << c.declared;
    EXPECT_EQ(c.length, t.length) << c.declared;
    EXPECT_EQ(c.flags, t.flags) << c.declared;
    EXPECT_EQ(c.decimals, t.decimals) << c.declared;
  }
}

TEST(TestdTypeMapping, TextColumnsCountCharactersTimesTheWidestCharacter) {
  // 32 characters of up to 3 bytes give 96. LONGTEXT is already at the 32-bit maximum and must
  // stay there instead of wrapping, and a number column is not multiplied.
  EXPECT_EQ(96u, testd::column_length(map_declared_type("VARCHAR(32)"), 3));
  EXPECT_EQ(4294967295u, testd::column_length(map_declared_type("LONGTEXT"), 3));
  EXPECT_EQ(11u, testd::column_length(map_declared_type("INT"), 3));
}

// The storage class numbers in these builders are SQLite's own: 1 for integer, 2 for real, 3 for
// text.
testd::StoredValue integer(int64_t v) {
  testd::StoredValue s;
  s.storage_class = 1;
  s.integer = v;
  return s;
}
testd::StoredValue real(double v) {
  testd::StoredValue s;
  s.storage_class = 2;
  s.real = v;
  return s;
}
testd::StoredValue text(const std::string& v) {
  testd::StoredValue s;
  s.storage_class = 3;
  s.bytes = v;
  return s;
}

TEST(TestdTypeMapping, TextFormsOfStoredValues) {
  struct Case {
    const char* declared;
    testd::StoredValue value;
    const char* text;
  };
  // The declared type decides the form, not the storage class: DECIMAL(6,2) pads both 12.5 and the
  // integer 3 to two places. An unsigned BIGINT holding -1 prints the unsigned number with the
  // same bits.
  const Case cases[] = {
      {"DECIMAL(6,2)", real(12.5), "12.50"},
      {"DECIMAL(6,2)", integer(3), "3.00"},
      {"INT(5) ZEROFILL", integer(42), "00042"},
      {"BIGINT UNSIGNED", integer(-1), "18446744073709551615"},
      {"DOUBLE", real(0.1), "0.1"},
      {"FLOAT", real(0.1), "0.1"},
      {"INT", real(2.0), "2"},
      {"VARCHAR(3)", integer(7), "7"},
      {"DATETIME", text("2024-01-02 03:04:05"), "2024-01-02 03:04:05"},
  };
  for (auto& c : cases) {
    auto got = testd::text_value(map_declared_type(c.declared), c.value);
    ASSERT_TRUE(got.has_value()) << c.declared;
    EXPECT_EQ(c.text, *got) << c.declared;
  }
  // 12 bits need two bytes, high byte first: 4095 is 0x0FFF. The result is raw bytes, not digits.
  EXPECT_EQ(std::string("\x0f\xff", 2),
            *testd::text_value(map_declared_type("BIT(12)"), integer(4095)));
  // A default StoredValue stands for SQL NULL, which has no text form at all, as distinct from an
  // empty string.
  EXPECT_FALSE(testd::text_value(map_declared_type("INT"), testd::StoredValue{}).has_value());
}

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // Taking each byte as unsigned keeps c >> 4 within 0 to 15. A signed char of 0x80 or more would
  // give a negative index.
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

TEST(TestdBinaryValues, DateAndTimeFormsChooseTheShortestLength) {
  struct Case {
    const char* text;
    bool time;
    bool date_only;
    const char* wire;
  };
  // The first byte counts the bytes that follow: 0, 4, 7 or 11 for dates, and 0, 8 or 12 for
  // times. Numbers are little-endian, so 2024 (0x07E8) is e807 and half a second (500000) is
  // 20a10700. 838 hours are sent as 34 days (0x22) and 22 hours (0x16).
  const Case cases[] = {
      {"0000-00-00 00:00:00", false, false, "00"},
      {"2024-02-29", false, true, "04e807021d"},
      {"2024-02-29 13:14:15", false, true, "04e807021d"},
      {"2024-02-29 13:14:15", false, false, "07e807021d0d0e0f"},
      {"2024-02-29 13:14:15.5", false, false, "0be807021d0d0e0f20a10700"},
      {"00:00:00", true, false, "00"},
      {"-838:59:59", true, false, "080122000000163b3b"},
      {"25:00:01.000001", true, false, "0c000100000001000101000000"},
  };
  for (auto& c : cases) {
    std::string wire = c.time ? testd::binary_time_from_text(c.text)
                              : testd::binary_datetime_from_text(c.text, c.date_only);
    EXPECT_EQ(c.wire, hex(wire)) << c.text;
  }
}

TEST(TestdBinaryValues, RowBitmapStartsAtBitTwo) {
  std::vector<testd::TypeInfo> types(7, map_declared_type("INT"));
  std::vector<testd::StoredValue> values(7, integer(1));
  values[0] = testd::StoredValue{};
  values[5] = testd::StoredValue{};
  values[6] = testd::StoredValue{};
  std::string row = testd::binary_row(types, values);
  // One header byte, two bitmap bytes for seven columns, and four bytes for each of the four INTs
  // that are not null: 19 in all.
  ASSERT_EQ(1u + 2u + 4u * 4u, row.size());
  EXPECT_EQ(0, row[0]);
  // The cast is needed because row[1] is a char, and 0x84 is negative where char is signed.
  EXPECT_EQ(static_cast<char>(0x04 | 0x80), row[1]);  // columns 0 and 5
  EXPECT_EQ(0x01, row[2]);                            // column 6
}

TEST(TestdBinaryValues, ParametersOfEveryWireTypeAreDecoded) {
  struct Case {
    uint16_t type;
    std::string bytes;
    testd::ParamValue::Kind kind;
    int64_t i;
    const char* s;
  };
  // Bit 0x8000 of the type marks an unsigned value, so the byte 0xFF reads as -1 without it and
  // 255 with it. Explicit lengths keep the zero bytes in the strings. "\x03" and "abc" are
  // separate literals because a hex escape would swallow the letters after it.
  const Case cases[] = {
      {1, std::string("\xff", 1), testd::ParamValue::integer, -1, ""},
      {1 | 0x8000, std::string("\xff", 1), testd::ParamValue::integer, 255, ""},
      {2, std::string("\x00\x80", 2), testd::ParamValue::integer, -32768, ""},
      {3, std::string("\xff\xff\xff\xff", 4), testd::ParamValue::integer, -1, ""},
      {3 | 0x8000, std::string("\xff\xff\xff\xff", 4), testd::ParamValue::integer, 4294967295, ""},
      {8 | 0x8000, std::string(8, '\xff'), testd::ParamValue::integer, -1, ""},  // all 64 bits kept
      {12, std::string("\x07\xe8\x07\x02\x1d\x0d\x0e\x0f", 8), testd::ParamValue::text, 0,
       "2024-02-29 13:14:15"},
      {10, std::string("\x04\xe8\x07\x02\x1d", 5), testd::ParamValue::text, 0, "2024-02-29"},
      {11, std::string("\x08\x01\x01\x00\x00\x00\x02\x03\x04", 9), testd::ParamValue::text, 0,
       "-26:03:04"},
      {11, std::string("\x00", 1), testd::ParamValue::text, 0, "00:00:00"},
      {253,
       std::string("\x03"
                   "abc",
                   4),
       testd::ParamValue::text, 0, "abc"},
      {6, "", testd::ParamValue::null, 0, ""},
  };
  for (auto& c : cases) {
    testd::PayloadReader r(c.bytes);
    testd::ParamValue v;
    ASSERT_TRUE(testd::decode_param(r, c.type, v)) << c.type;
    EXPECT_EQ(c.kind, v.kind) << c.type;
    // Only the member that belongs to the kind is compared; the decoder leaves the others alone.
    if (c.kind == testd::ParamValue::integer) {
      EXPECT_EQ(c.i, v.i) << c.type;
    }
    if (c.kind == testd::ParamValue::text) {
      EXPECT_EQ(c.s, v.s) << c.type;
    }
    // The value must use up exactly its own bytes, or the next parameter would be read from the
    // wrong place.
    EXPECT_TRUE(r.at_end()) << c.type;
  }
  // Short packets are refused, never read past.
  for (auto [type, bytes] : {std::pair<uint16_t, std::string>{3, "\x01\x02"},
                             {12, "\x07\xe8"},
                             {253,
                              "\x05"
                              "ab"},
                             {5, ""}}) {
    testd::PayloadReader r(bytes);
    testd::ParamValue v;
    EXPECT_FALSE(testd::decode_param(r, type, v)) << type;
  }
}

}  // namespace
#endif
