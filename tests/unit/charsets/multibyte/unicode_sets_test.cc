// utf8, ucs2 and filename: decoding edge cases, counting, case changes and the file-name forms.
#include <gtest/gtest.h>

#include "mb_test_support.h"

using mbtest::bytes;
using mbtest::cs;

namespace {

// The result is the byte length on success, 0 for a bad sequence, or a negative-style CHARSET code
// for input that ends early; code counts just on success.
struct DecodeCase {
  const char *what;
  std::string text;
  int result;
  uint32_t code;
};

// Pins the three-byte limit of this set: F0 is refused as a lead byte. Overlong forms are refused
// too, so C0 AF does not become 0x2F, and E0 A0 80 is the lowest three-byte form, 0x20 << 6 =
// 0x800.
TEST(Utf8, DecodeOverlongTruncatedAndOutOfRangeForms) {
  const CHARSET_INFO *utf8 = cs(33);
  const DecodeCase cases[] = {
      {"end of input", "", CHARSET_END_OF_INPUT, 0},
      {"ASCII", "A", 1, 0x41},
      {"continuation byte", bytes({0x80}), 0, 0},
      {"overlong two bytes", bytes({0xC0, 0xAF}), 0, 0},
      {"overlong C1", bytes({0xC1, 0xBF}), 0, 0},
      {"two bytes", bytes({0xC3, 0xA9}), 2, 0xE9},
      {"two bytes cut", bytes({0xC3}), CHARSET_TOO_SHORT(2), 0},
      {"bad second byte", bytes({0xC3, 0x41}), 0, 0},
      {"overlong three bytes", bytes({0xE0, 0x80, 0x80}), 0, 0},
      {"lowest three bytes", bytes({0xE0, 0xA0, 0x80}), 3, 0x800},
      {"surrogate accepted", bytes({0xED, 0xA0, 0x80}), 3, 0xD800},
      {"three bytes cut", bytes({0xE4, 0xB8}), CHARSET_TOO_SHORT(3), 0},
      {"bad third byte", bytes({0xE4, 0xB8, 0xC0}), 0, 0},
      {"highest", bytes({0xEF, 0xBF, 0xBF}), 3, 0xFFFF},
      {"four bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), 0, 0},
      {"FF", bytes({0xFF}), 0, 0},
  };
  for (const DecodeCase &c : cases) {
    uint32_t code = 0;
    EXPECT_EQ(mbtest::decode(utf8, c.text, &code), c.result) << c.what;
    // On failure the code is not compared, so the decoder is free to leave it alone.
    if (c.result > 0) {
      EXPECT_EQ(code, c.code) << c.what;
    }
  }
}

TEST(Utf8, EncodeLengthsAndRoom) {
  const CHARSET_INFO *utf8 = cs(33);
  EXPECT_EQ(mbtest::encode(utf8, 0x7F), "\x7F");
  EXPECT_EQ(mbtest::encode(utf8, 0x7FF), bytes({0xDF, 0xBF}));
  // 0x4E00 splits into the bit groups 0100, 111000 and 000000, which give E4, B8 and 80.
  EXPECT_EQ(mbtest::encode(utf8, 0x4E00), bytes({0xE4, 0xB8, 0x80}));
  int r = 1;
  // The first code point past 16 bits, which is all that three bytes can carry.
  mbtest::encode(utf8, 0x10000, &r);
  EXPECT_EQ(r, 0);
  unsigned char buf[3];
  EXPECT_EQ(utf8->charset_ops->encode_char(utf8, 0x4E00, buf, buf + 2), CHARSET_TOO_SHORT(3));
  // every code point of the BMP round-trips
  for (uint32_t c = 0; c <= 0xFFFF; c++) {
    // A start value no BMP code point has, so a decoder that reports success without storing a
    // code is caught, even for 0. The range includes the surrogates, which is why the decoder has
    // to accept them.
    uint32_t back = ~0u;
    std::string s = mbtest::encode(utf8, c);
    ASSERT_EQ(mbtest::decode(utf8, s, &back), static_cast<int>(s.size())) << c;
    ASSERT_EQ(back, c);
  }
}

TEST(Utf8, CountingAndOffsets) {
  const CHARSET_INFO *utf8 = cs(33);
  std::string s = "a\xC3\xA9\xE4\xB8\x80";  // 3 characters in 6 bytes
  const char *b = s.data(), *e = s.data() + s.size();
  EXPECT_EQ(utf8->charset_ops->char_count(utf8, b, e), 3u);
  // The position is in characters and the result in bytes: two characters take 1 + 2 = 3 bytes.
  EXPECT_EQ(utf8->charset_ops->char_offset(utf8, b, e, 2), 3u);
  EXPECT_EQ(utf8->charset_ops->char_offset(utf8, b, e, 3), 6u);
  // Asking for more characters than there are gives 8, past the 6 bytes present, so a caller can
  // tell it from the exact end, which gives 6.
  EXPECT_EQ(utf8->charset_ops->char_offset(utf8, b, e, 5), s.size() + 2);
  int error = 0;
  std::string bad = "ab\xE4\xB8";
  EXPECT_EQ(utf8->charset_ops->well_formed_len(utf8, bad.data(), bad.data() + 4, 10, &error), 2u);
  EXPECT_EQ(error, 1);
}

TEST(Utf8, CaseAndClass) {
  const CHARSET_INFO *utf8 = cs(33);
  // The literal is split because a hex escape takes in as many hex digits as follow: \x9F and the
  // letter e would otherwise join into one escape.
  char text[] =
      "stra\xC3\x9F"
      "e \xC3\xA9t\xC3\xA9";  // straße été
  // Works in place because these mappings keep the length: C3 A9 becomes C3 89. The ß stays as it
  // is and is not expanded to SS.
  utf8->charset_ops->upper_str(utf8, text);
  EXPECT_STREQ(text,
               "STRA\xC3\x9F"
               "E \xC3\x89T\xC3\x89");
  char out[16];
  char src[] = "\xC3\x89Z";
  EXPECT_EQ(utf8->charset_ops->lower(utf8, src, 3, out, sizeof out), 3u);
  EXPECT_EQ(std::string(out, 3), "\xC3\xA9z");
  int k = 0;
  auto p = reinterpret_cast<const unsigned char *>("\xC3\x89");
  // Returns the length as the decoder does and puts the class bits in k.
  EXPECT_EQ(utf8->charset_ops->char_class(utf8, &k, p, p + 2), 2);
  EXPECT_TRUE(k & CTYPE_UPPER);
  p = reinterpret_cast<const unsigned char *>("7");
  EXPECT_EQ(utf8->charset_ops->char_class(utf8, &k, p, p + 1), 1);
  EXPECT_EQ(k & (CTYPE_DIGIT | CTYPE_HEX), CTYPE_DIGIT | CTYPE_HEX);
  p = reinterpret_cast<const unsigned char *>("\xC3");
  EXPECT_EQ(utf8->charset_ops->char_class(utf8, &k, p, p + 1), CHARSET_TOO_SHORT(2));
  // k still held the digit bits from the call before, so a failed read must clear it.
  EXPECT_EQ(k, 0);
}

TEST(Ucs2, PairsAndOddBytes) {
  const CHARSET_INFO *ucs2 = cs(35);
  std::string s = bytes({0x00, 'a', 0x4E, 0x00, 0x00});  // two characters and a lone byte
  const char *b = s.data(), *e = b + s.size();
  // Starts at 1 to show that the call clears it: a lone trailing byte is left out of the length
  // but is not reported as an error, while the decoder below calls the same byte too short.
  int error = 1;
  EXPECT_EQ(ucs2->charset_ops->well_formed_len(ucs2, b, e, 10, &error), 4u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ucs2->charset_ops->well_formed_len(ucs2, b, e, 1, &error), 2u);
  EXPECT_EQ(ucs2->charset_ops->char_count(ucs2, b, e), 2u);
  uint32_t code;
  EXPECT_EQ(mbtest::decode(ucs2, s.substr(2, 2), &code), 2);
  EXPECT_EQ(code, 0x4E00u);
  EXPECT_EQ(mbtest::decode(ucs2, s.substr(4), &code), CHARSET_TOO_SHORT(2));
  EXPECT_EQ(mbtest::encode(ucs2, 0x4E00), bytes({0x4E, 0x00}));
  std::string padded = bytes({0x00, 'a', 0x00, ' ', 0x00, ' '});
  // Trimming works on whole pairs: both 00 20 pairs go, leaving the 2 bytes of 'a'.
  EXPECT_EQ(ucs2->charset_ops->trimmed_length(ucs2, padded.data(), padded.size()), 2u);
  // The length passed below is 4 bytes, that is two characters; the fifth byte keeps its 1 and
  // would reveal a write past the end.
  char fill[5] = {1, 1, 1, 1, 1};
  ucs2->charset_ops->fill(ucs2, fill, 4, ' ');
  EXPECT_EQ(std::string(fill, 5), bytes({0, ' ', 0, ' ', 1}));
}

TEST(Ucs2, NumberOperationsReadTwoByteCharacters) {
  const CHARSET_INFO *ucs2 = cs(35);
  // Widens ASCII to big-endian pairs, the zero byte first. Consumed lengths are therefore twice
  // the characters read: two spaces, a sign and three digits make 6 characters and 12 bytes.
  auto wide = [](const std::string &s) {
    std::string w;
    for (char c : s) {
      w.push_back(0);
      w.push_back(c);
    }
    return w;
  };
  struct Case {
    std::string text;
    int base;
    int64_t value;
    int error;
    size_t consumed;  // bytes
  };
  // On overflow the value is clamped and the error is 34, yet the digits still count as consumed
  // (19 characters, 38 bytes). Text without a number gives 33 and leaves the end at the start.
  // INT64_MIN itself still fits.
  const Case cases[] = {
      {wide("  -123x"), 10, -123, 0, 12},
      {wide("+ff"), 16, 255, 0, 6},
      {wide("9223372036854775808"), 10, INT64_MAX, 34, 38},
      {wide("-9223372036854775808"), 10, INT64_MIN, 0, 40},
      {wide("xyz"), 10, 0, 33, 0},
      {"", 10, 0, 33, 0},
  };
  for (const Case &c : cases) {
    char *end = nullptr;
    int error = -1;
    int64_t v =
        ucs2->charset_ops->parse_longlong(ucs2, c.text.data(), c.text.size(), c.base, &end, &error);
    EXPECT_EQ(v, c.value) << c.text.size();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(static_cast<size_t>(end - c.text.data()), c.consumed);
  }
  char *end;
  int error;
  // This is 2^32, one above the 32-bit maximum: the result is clamped at 32 bits whatever the
  // width of the return type.
  std::string big = wide("4294967296");
  EXPECT_EQ(ucs2->charset_ops->parse_ulong(ucs2, big.data(), big.size(), 10, &end, &error),
            4294967295u);
  EXPECT_EQ(error, 34);
  std::string neg = wide("-2147483649");
  EXPECT_EQ(ucs2->charset_ops->parse_long(ucs2, neg.data(), neg.size(), 10, &end, &error),
            INT32_MIN);
  EXPECT_EQ(error, 34);
  char out[16];
  // With base -10 the value -5 is written with its sign, as two characters in 4 bytes.
  EXPECT_EQ(ucs2->charset_ops->long10_to_text(ucs2, out, sizeof out, -10, -5), 4u);
  EXPECT_EQ(std::string(out, 4), wide("-5"));
}

// Three forms occur: a plain byte, '@' with two characters, and '@' with four hex digits. The
// encoder writes the digits in lower case, but the decoder takes upper case as well.
TEST(Filename, EncodingForms) {
  const CHARSET_INFO *fn = cs(17);
  EXPECT_EQ(mbtest::encode(fn, 'a'), "a");
  EXPECT_EQ(mbtest::encode(fn, 0x4E00), "@4e00");
  EXPECT_EQ(mbtest::encode(fn, '.'), "@002e");
  std::string e_acute = mbtest::encode(fn, 0xE9);
  ASSERT_EQ(e_acute.size(), 3u);
  EXPECT_EQ(e_acute[0], '@');
  uint32_t code;
  EXPECT_EQ(mbtest::decode(fn, "@@@", &code), 3);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(mbtest::decode(fn, "@4E00", &code), 5);
  EXPECT_EQ(code, 0x4E00u);
  // The length asked for depends on what has been read: a bare '@' asks for the three-byte form,
  // while "@4e" is already that long and asks for five.
  EXPECT_EQ(mbtest::decode(fn, "@4e", &code), CHARSET_TOO_SHORT(5));
  EXPECT_EQ(mbtest::decode(fn, "@", &code), CHARSET_TOO_SHORT(3));
  EXPECT_EQ(mbtest::decode(fn, "@zz!!", &code), 0);
  // The encoder escapes the dot, so a bare one is refused on the way back.
  EXPECT_EQ(mbtest::decode(fn, ".", &code), 0);
  unsigned char room[4];
  EXPECT_EQ(fn->charset_ops->encode_char(fn, 0x4E00, room, room + 4), CHARSET_TOO_SHORT(5));
  EXPECT_EQ(fn->charset_ops->encode_char(fn, 0xE9, room, room + 2), CHARSET_TOO_SHORT(3));
}

// Each of the five tables is in code-point order, its two-character forms are letters and
// digits only, and every code point of the BMP comes back from its encoding.
TEST(Filename, EveryCodePointRoundTrips) {
  const CHARSET_INFO *fn = cs(17);
  // Holds the latest three-byte form; plain and hex forms in between do not change it.
  std::string previous;
  for (uint32_t c = 0; c <= 0xFFFF; c++) {
    std::string s = mbtest::encode(fn, c);
    uint32_t back = ~0u;
    ASSERT_EQ(mbtest::decode(fn, s, &back), static_cast<int>(s.size())) << std::hex << c;
    ASSERT_EQ(back, c) << std::hex << c;
    if (s.size() == 3) {
      for (char ch : s.substr(1)) ASSERT_TRUE(isalnum(static_cast<unsigned char>(ch))) << c;
      // The four code points named here start a new table, where the order may begin afresh, so
      // they are not compared with the form before them.
      if (!previous.empty() && c != 0x1E00 && c != 0x2160 && c != 0x24B0 && c != 0xFF20) {
        // Characters '0' to 'z' give 0 to 74, below the factor 80, so the index sorts by first
        // character and then by second: "@0z" is 74 and "@10" is 80.
        auto index = [](const std::string &f) { return (f[1] - '0') * 80 + (f[2] - '0'); };
        EXPECT_GT(index(s), index(previous)) << std::hex << c;
      }
      previous = s;
    }
  }
}

}  // namespace
