// Every multi-byte descriptor is registered under its number and names, with the state bits,
// lengths and operation tables its family needs, and comes back ready from every lookup.
#include <gtest/gtest.h>

#include <strings.h>

#include "charsets/registry.h"
#include "quarn.h"

namespace {

// One row of expected values; state leaves out the ready and available bits, which the test checks
// separately.
struct Expected {
  uint32_t number;
  const char *charset, *collation;
  uint32_t state;  // compiled-in bits
  uint32_t min_len, max_len;
  bool backslash_in_tail;
};

// Short names keep the table below readable; C | P | X, for instance, is a compiled primary
// collation with the CHARSET_STRNXFRM bit.
constexpr uint32_t C = CHARSET_COMPILED, P = CHARSET_PRIMARY, B = CHARSET_BINSORT,
                   X = CHARSET_STRNXFRM, U = CHARSET_UNICODE, H = CHARSET_HIDDEN;

// Character sets come as a primary and a binary collation, except filename, which has a single
// row.
const Expected kDescriptors[] = {
    {1, "big5", "big5_chinese_ci", C | P | X, 1, 2, true},
    {84, "big5", "big5_bin", C | B, 1, 2, true},
    {95, "cp932", "cp932_japanese_ci", C | P | X, 1, 2, true},
    {96, "cp932", "cp932_bin", C | B, 1, 2, true},
    {97, "eucjpms", "eucjpms_japanese_ci", C | P, 1, 3, false},
    {98, "eucjpms", "eucjpms_bin", C | B, 1, 3, false},
    {19, "euckr", "euckr_korean_ci", C | P, 1, 2, false},
    {85, "euckr", "euckr_bin", C | B, 1, 2, false},
    {24, "gb2312", "gb2312_chinese_ci", C | P, 1, 2, false},
    {86, "gb2312", "gb2312_bin", C | B, 1, 2, false},
    {28, "gbk", "gbk_chinese_ci", C | P | X, 1, 2, true},
    {87, "gbk", "gbk_bin", C | B, 1, 2, true},
    {13, "sjis", "sjis_japanese_ci", C | P | X, 1, 2, true},
    {88, "sjis", "sjis_bin", C | B, 1, 2, true},
    {12, "ujis", "ujis_japanese_ci", C | P, 1, 3, false},
    {91, "ujis", "ujis_bin", C | B, 1, 3, false},
    {33, "utf8", "utf8_general_ci", C | P | X | U, 1, 3, false},
    {83, "utf8", "utf8_bin", C | B | U, 1, 3, false},
    {35, "ucs2", "ucs2_general_ci", C | P | X | U, 2, 2, false},
    {90, "ucs2", "ucs2_bin", C | B | U, 2, 2, false},
    {17, "filename", "filename", C | P | X | U | H, 1, 5, false},
};

TEST(MultiByteRegistry, EveryDescriptorByNumberAndNames) {
  for (const Expected &e : kDescriptors) {
    CHARSET_INFO *cs = charset_by_number(e.number, 0);
    // An assertion, since the lines below dereference the pointer; it also ends the loop for the
    // remaining rows.
    ASSERT_NE(cs, nullptr) << e.collation;
    EXPECT_EQ(cs->number, e.number);
    EXPECT_STREQ(cs->charset_name, e.charset);
    EXPECT_STREQ(cs->collation_name, e.collation);
    EXPECT_STREQ(cs->comment, "");
    EXPECT_EQ(cs->tailoring, nullptr);
    // The mask drops bit 3 and everything above bit 12, then the ready and available bits. What is
    // left must match exactly, so an extra bit fails just as an absent one does.
    EXPECT_EQ(cs->state & 0x1FF7u & ~(CHARSET_READY | CHARSET_AVAILABLE), e.state) << e.collation;
    EXPECT_TRUE(cs->state & CHARSET_READY);
    EXPECT_TRUE(cs->state & CHARSET_AVAILABLE);
    EXPECT_EQ(cs->min_char_len, e.min_len);
    EXPECT_EQ(cs->max_char_len, e.max_len);
    EXPECT_EQ(cs->backslash_in_tail != 0, e.backslash_in_tail) << e.collation;
    EXPECT_EQ(cs->pad_char, 0x20);
    ASSERT_NE(cs->charset_ops, nullptr);
    EXPECT_NE(cs->charset_ops->valid_mbchar_len, nullptr);
    ASSERT_NE(cs->collation_ops, nullptr);
    EXPECT_NE(cs->collation_ops->compare, nullptr);
    EXPECT_NE(cs->lex_state_map, nullptr);
    // Checks both directions: Unicode sets must have case pages and the others must have none.
    EXPECT_EQ((cs->state & CHARSET_UNICODE) != 0, cs->case_pages != nullptr) << e.collation;

    // the collation name, in capitals too, finds the same descriptor
    std::string upper = e.collation;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char &ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(charset_by_collation_name(upper.c_str(), 0), cs);
    EXPECT_EQ(collation_number(e.collation), e.number);
    // Two collations share a charset name, so the flag has to choose: cp932 gives 95 with
    // CHARSET_PRIMARY and 96 with CHARSET_BINSORT.
    if (e.state & P) {
      EXPECT_EQ(charset_by_charset_name(e.charset, CHARSET_PRIMARY, 0), cs) << e.charset;
    }
    if (e.state & B) {
      EXPECT_EQ(charset_by_charset_name(e.charset, CHARSET_BINSORT, 0), cs) << e.charset;
    }
  }
}

TEST(MultiByteRegistry, TokenizerTakesLeadBytesAsIdentifierCharacters) {
  CHARSET_INFO *sjis = charset_by_number(13, 0);
  EXPECT_EQ(sjis->lex_state_map[0x95], 2);  // a lead byte may start an identifier
  EXPECT_EQ(sjis->lex_ident_map[0x95], 1);
  // The map is indexed by a single byte, so 0x5C has its own state here even though it can also be
  // the second byte of a character, as in 95 5C.
  EXPECT_EQ(sjis->lex_state_map['\\'], 19);
  CHARSET_INFO *utf8 = charset_by_number(33, 0);
  EXPECT_EQ(utf8->lex_ident_map[0xE4], 1);
  // 0x80 is a continuation byte in UTF-8 and never starts a character, so it is not marked, unlike
  // the lead byte 0xE4.
  EXPECT_EQ(utf8->lex_ident_map[0x80], 0);
}

}  // namespace
