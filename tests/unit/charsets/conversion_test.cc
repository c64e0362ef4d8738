// Unicode conversion, classes and case of the single-byte character sets.
#include <string.h>

#include <map>
#include <string>

#include "charset_test_support.h"

using charset_test::collation;
using charset_test::single_byte_collations;

namespace {

// The range passed is one byte long, from &byte to &byte + 1. The result is 1 for a mapped byte
// and CHARSET_BAD_BYTE for an unmapped one, and *code is meaningful only after a result of 1.
int decode(const CHARSET_INFO *cs, unsigned char byte, uint32_t *code) {
  return cs->charset_ops->decode_char(cs, code, &byte, &byte + 1);
}

int encode(const CHARSET_INFO *cs, uint32_t code, unsigned char *byte) {
  return cs->charset_ops->encode_char(cs, code, byte, byte + 1);
}

}  // namespace

// Works in two passes. The first decodes all 256 bytes and counts how many bytes yield each code
// point; the second encodes back the code points that have exactly one source byte.
TEST(SingleByteConversion, EveryByteWithAnUnsharedCodePointRoundTrips) {
  for (const CHARSET_INFO *cs : single_byte_collations()) {
    SCOPED_TRACE(cs->collation_name);
    std::map<uint32_t, int> users;
    uint32_t codes[256];
    int results[256];
    for (int b = 0; b < 256; b++) {
      results[b] = decode(cs, static_cast<unsigned char>(b), &codes[b]);
      if (results[b] == 1) users[codes[b]]++;
    }
    for (int b = 0; b < 256; b++) {
      if (results[b] != 1) {
        EXPECT_EQ(results[b], CHARSET_BAD_BYTE) << b;
        continue;
      }
      // When two bytes decode to the same code point, encoding can return just one of them, so a
      // round trip cannot hold for both. In armscii8, 0x29 and 0xA4 both give U+0029, the count is
      // 2 and both are skipped here.
      if (users[codes[b]] != 1) continue;
      // The filler makes an encoder that returns 1 without storing a byte fail the comparison for
      // any b other than 0xEE.
      unsigned char out = 0xEE;
      ASSERT_EQ(encode(cs, codes[b], &out), 1) << b;
      EXPECT_EQ(out, b) << "U+" << std::hex << codes[b];
    }
  }
}

TEST(SingleByteConversion, AsciiTextEncodesToItselfInEveryAsciiCompatibleSet) {
  for (const CHARSET_INFO *cs : single_byte_collations()) {
    SCOPED_TRACE(cs->collation_name);
    // latin2_czech_cs leaves DEL unmapped; the rest of ASCII is what counts
    bool ascii_compatible = true;
    // The loop ends at the first mismatch. The && in the body also keeps code from being read when
    // decode did not return 1 and may have left it unset.
    for (uint32_t b = 0; b < 0x7F && ascii_compatible; b++) {
      uint32_t code;
      ascii_compatible = decode(cs, static_cast<unsigned char>(b), &code) == 1 && code == b;
    }
    if (!ascii_compatible) {
      EXPECT_STREQ(cs->charset_name, "swe7") << "only the Swedish ISO 646 set replaces ASCII";
      continue;
    }
    for (uint32_t u = 0; u < 0x7F; u++) {
      unsigned char out = 0xEE;
      ASSERT_EQ(encode(cs, u, &out), 1) << u;
      EXPECT_EQ(out, u);
    }
  }
}

TEST(SingleByteConversion, SharedCodePointsStayOnTheirAsciiBytes) {
  // armscii8 maps 0xA4 0xA5 0xA9 0xAB 0xAC onto ) ( . , - as well.
  const CHARSET_INFO *cs = collation("armscii8_general_ci");
  // Each high byte must decode to ASCII, yet encoding that code point must give the ASCII byte:
  // 0xA4 decodes to 0x29, and 0x29 encodes to 0x29, not back to 0xA4.
  for (unsigned char high : {0xA4, 0xA5, 0xA9, 0xAB, 0xAC}) {
    uint32_t code = 0;
    ASSERT_EQ(decode(cs, high, &code), 1);
    ASSERT_LT(code, 0x80u);
    unsigned char out = 0;
    EXPECT_EQ(encode(cs, code, &out), 1);
    EXPECT_EQ(out, code);
  }
}

TEST(SingleByteConversion, PublishedRowsOfLatin1) {
  const CHARSET_INFO *cs = default_charset;
  struct Row {
    unsigned char byte;
    uint32_t code;
  };
  // The rows from 0x80 to 0x9F mix two kinds: bytes with a code point elsewhere, such as 0x80 to
  // U+20AC, and bytes that map to the same value, such as 0x81 to U+0081. Both directions are
  // checked for each row.
  const Row rows[] = {{0x00, 0x0000}, {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081},
                      {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
                      {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0},
                      {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const Row &r : rows) {
    uint32_t code = 0xFFFF;
    EXPECT_EQ(decode(cs, r.byte, &code), 1);
    EXPECT_EQ(code, r.code) << int(r.byte);
    unsigned char out = 0;
    EXPECT_EQ(encode(cs, r.code, &out), 1);
    EXPECT_EQ(out, r.byte);
  }
}

TEST(SingleByteConversion, EdgesOfDecodingAndEncoding) {
  struct Case {
    const char *collation;
    uint32_t code;
    int encoded;  // result of encoding code
  };
  // An encoded value of 0 means the set has no byte for the code point. U+10000 guards against
  // truncation: cut to 16 bits it would become 0, which latin1 can encode, and the result would be
  // 1.
  const Case cases[] = {
      {"latin1_swedish_ci", 0x4E00, 0},
      {"latin1_swedish_ci", 0x10000, 0},
      {"latin2_general_ci", 0x0159, 1},
      {"latin2_general_ci", 0x00E0, 0},
      {"binary", 0xFF, 1},
      {"binary", 0x100, 0},
      {"tis620_thai_ci", 0x0E01, 1},
      {"tis620_thai_ci", 0x00E9, 0},
      {"koi8r_general_ci", 0x0416, 1},
      {"ascii_bin", 0x80, 0},
  };
  for (const Case &c : cases) {
    const CHARSET_INFO *cs = collation(c.collation);
    // May stay uninitialized, because the decode call below gets an empty range and has no byte to
    // read.
    unsigned char out[1];
    EXPECT_EQ(cs->charset_ops->encode_char(cs, c.code, out, out + 1), c.encoded)
        << c.collation << " U+" << std::hex << c.code;
    // no room at all
    EXPECT_EQ(cs->charset_ops->encode_char(cs, 'a', out, out), CHARSET_END_OF_INPUT);
    uint32_t code;
    EXPECT_EQ(cs->charset_ops->decode_char(cs, &code, out, out), CHARSET_END_OF_INPUT);
  }
  // an unmapped byte is a bad byte, byte 0 is U+0000
  const CHARSET_INFO *thai = collation("tis620_thai_ci");
  // Starts non-zero so that the check for U+0000 below cannot pass on an untouched variable.
  uint32_t code = 7;
  EXPECT_EQ(decode(thai, 0xFC, &code), CHARSET_BAD_BYTE);
  EXPECT_EQ(decode(thai, 0x00, &code), 1);
  EXPECT_EQ(code, 0u);
  // latin2_czech_cs leaves 0x7F..0x9F unmapped where latin2_general_ci maps them to themselves
  EXPECT_EQ(decode(collation("latin2_czech_cs"), 0x85, &code), CHARSET_BAD_BYTE);
  EXPECT_EQ(decode(collation("latin2_general_ci"), 0x85, &code), 1);
  EXPECT_EQ(code, 0x85u);
}

TEST(SingleByteClasses, Latin1ClassesAndCase) {
  const CHARSET_INFO *cs = default_charset;
  struct Case {
    unsigned char byte;
    int bits;
  };
  // The expected values are bit masks compared as a whole, so an extra bit fails the test just as
  // a missing one does.
  const Case cases[] = {{'0', 0x84},  {'A', 0x81},  {'a', 0x82},  {' ', 0x48},  {'\t', 0x28},
                        {'G', 0x01},  {'!', 0x10},  {0x00, 0x20}, {0xA0, 0x40}, {0xC9, 0x01},
                        {0xE9, 0x02}, {0xDF, 0x02}, {0xD7, 0x10}};
  for (const Case &c : cases) {
    int bits = -1;
    EXPECT_EQ(cs->charset_ops->char_class(cs, &bits, &c.byte, &c.byte + 1), 1);
    EXPECT_EQ(bits, c.bits) << int(c.byte);
  }
  // Starts non-zero to show that empty input clears the mask as well as returning
  // CHARSET_END_OF_INPUT.
  int bits = 5;
  EXPECT_EQ(cs->charset_ops->char_class(cs, &bits, nullptr, nullptr), CHARSET_END_OF_INPUT);
  EXPECT_EQ(bits, 0);

  char text[] = "Grüße, ÉTÉ";
  std::string l1 = charset_test::latin1(text);
  // The case functions write in place, so they need a mutable copy. upper_str gets no length, and
  // the std::string built from the buffer stops at a NUL, so the terminator has to be added.
  std::vector<char> buffer(l1.begin(), l1.end());
  buffer.push_back('\0');
  EXPECT_EQ(cs->charset_ops->upper_str(cs, buffer.data()), l1.size());
  EXPECT_EQ(std::string(buffer.data()), charset_test::latin1("GRÜßE, ÉTÉ"));
  // Source and destination are the same buffer, which still holds the upper-cased text. The sharp
  // s is unchanged by both steps, since its upper-case form would take two letters.
  EXPECT_EQ(cs->charset_ops->lower(cs, buffer.data(), l1.size(), buffer.data(), l1.size()),
            l1.size());
  EXPECT_EQ(std::string(buffer.data()), charset_test::latin1("grüße, été"));

  // binary changes no case
  const CHARSET_INFO *bin = collation("binary");
  char ab[] = "aB";
  // The two binary functions report differently: upper_str returns 0 here, while lower returns the
  // length it was given.
  EXPECT_EQ(bin->charset_ops->upper_str(bin, ab), 0u);
  EXPECT_EQ(bin->charset_ops->lower(bin, ab, 2, ab, 2), 2u);
  EXPECT_STREQ(ab, "aB");
}

TEST(SingleByteClasses, CountingOperations) {
  const CHARSET_INFO *cs = collation("latin2_general_ci");
  const char text[] = "abc  ";
  const char *end = text + 5;
  EXPECT_EQ(cs->charset_ops->char_count(cs, text, end), 5u);
  EXPECT_EQ(cs->charset_ops->char_offset(cs, text, end, 3), 3u);
  // A result above the text length tells the caller that there are too few characters: the text
  // has 5, position 9 is asked for, and 5 + 2 = 7 comes back.
  EXPECT_EQ(cs->charset_ops->char_offset(cs, text, end, 9), 7u) << "past the end: length + 2";
  int error = 1;
  EXPECT_EQ(cs->charset_ops->well_formed_len(cs, text, end, 2, &error), 2u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cs->charset_ops->trimmed_length(cs, text, 5), 3u);
  // Trailing spaces are data in the binary set, so all 5 bytes remain where latin2 keeps 3. The
  // null first argument requires that this function work without its character set.
  EXPECT_EQ(collation("binary")->charset_ops->trimmed_length(nullptr, text, 5), 5u);
  EXPECT_EQ(cs->charset_ops->display_cells(cs, text, end), 5u);
  EXPECT_EQ(cs->charset_ops->lead_byte_len(cs, 0xE8), 1u);
}
