// The byte structure of each multi-byte set: which sequences form one character, at the edges
// of the lead and trail ranges, and what lead_byte_len says of single bytes.
#include <gtest/gtest.h>

#include "mb_test_support.h"

using mbtest::bytes;
using mbtest::cs;

namespace {

// Two descriptor functions are pinned down here: valid_mbchar_len, which judges a whole sequence
// against the end of the text, and lead_byte_len, which sees one byte only. Hand-picked rows cover
// the edges of each range, and a brute-force test then compares every byte pair of the two-byte
// sets with ranges spelled out in the test itself. Descriptors are looked up by collation number
// through cs(). The ranges appear both in the rows and in the brute-force table, so a change to a
// set's structure has to be made in both.
struct StructureCase {
  uint32_t number;
  const char *what;
  // A std::string carries its own length, so a text may contain NUL bytes (the ucs2 pair 00 41)
  // and may stop in the middle of a character.
  std::string text;
  // Zero means that no multi-byte character starts here. That covers plain ASCII as well as
  // malformed or cut sequences, so a row never expects 1.
  uint32_t valid;  // valid_mbchar_len at the start
};

// gtest names a case by this instead of dumping its bytes (padding included).
void PrintTo(const StructureCase &c, std::ostream *os) { *os << c.what; }

class ByteStructure : public testing::TestWithParam<StructureCase> {};

// Runs once per row. The null check is fatal, so a number without a descriptor ends the case
// before the descriptor is used.
TEST_P(ByteStructure, ValidMultiByteLength) {
  const StructureCase &c = GetParam();
  const CHARSET_INFO *d = cs(c.number);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(mbtest::valid(d, c.text), c.valid) << c.what;
}

// Most rows sit on a range edge or one step outside it: big5 accepts lead F9 and refuses FA. The
// utf8 rows also fix less obvious choices. E0 9F BF would decode to U+07FF, which fits in the two
// bytes DF BF, so it is refused as overlong; the surrogate ED A0 80 is accepted with length 3; a
// four-byte F0 sequence gives 0.
INSTANTIATE_TEST_SUITE_P(
    EastAsianAndUnicode, ByteStructure,
    testing::Values(
        // big5: lead A1..F9, trail 40..7E or A1..FE
        StructureCase{1, "big5 lowest", bytes({0xA1, 0x40}), 2},
        StructureCase{1, "big5 highest", bytes({0xF9, 0xFE}), 2},
        StructureCase{1, "big5 trail 5C", bytes({0xA4, 0x5C}), 2},
        StructureCase{1, "big5 lead A0", bytes({0xA0, 0x40}), 0},
        StructureCase{1, "big5 lead FA", bytes({0xFA, 0x40}), 0},
        StructureCase{1, "big5 trail 3F", bytes({0xA1, 0x3F}), 0},
        StructureCase{1, "big5 trail 7F", bytes({0xA1, 0x7F}), 0},
        StructureCase{1, "big5 trail A0", bytes({0xA1, 0xA0}), 0},
        StructureCase{1, "big5 trail FF", bytes({0xA1, 0xFF}), 0},
        StructureCase{1, "big5 lead alone at end", bytes({0xA1}), 0},
        // sjis and cp932: lead 81..9F or E0..FC, trail 40..7E or 80..FC
        StructureCase{13, "sjis 95 5C", bytes({0x95, 0x5C}), 2},
        StructureCase{13, "sjis lowest", bytes({0x81, 0x40}), 2},
        StructureCase{13, "sjis lead 9F trail FC", bytes({0x9F, 0xFC}), 2},
        StructureCase{13, "sjis lead E0", bytes({0xE0, 0x80}), 2},
        StructureCase{13, "sjis lead A0", bytes({0xA0, 0x40}), 0},
        StructureCase{13, "sjis lead DF", bytes({0xDF, 0x40}), 0},
        StructureCase{13, "sjis lead FD", bytes({0xFD, 0x40}), 0},
        StructureCase{13, "sjis trail 7F", bytes({0x81, 0x7F}), 0},
        StructureCase{13, "sjis trail FD", bytes({0x81, 0xFD}), 0},
        StructureCase{95, "cp932 FC FC", bytes({0xFC, 0xFC}), 2},
        StructureCase{95, "cp932 trail 3F", bytes({0x81, 0x3F}), 0},
        // euckr: lead 81..FE, trail 41..5A, 61..7A, 81..FE
        StructureCase{19, "euckr 81 41", bytes({0x81, 0x41}), 2},
        StructureCase{19, "euckr trail 5A", bytes({0x81, 0x5A}), 2},
        StructureCase{19, "euckr trail 5B", bytes({0x81, 0x5B}), 0},
        StructureCase{19, "euckr trail 60", bytes({0x81, 0x60}), 0},
        StructureCase{19, "euckr trail 7A", bytes({0x81, 0x7A}), 2},
        StructureCase{19, "euckr trail 80", bytes({0x81, 0x80}), 0},
        StructureCase{19, "euckr FE FE", bytes({0xFE, 0xFE}), 2},
        StructureCase{19, "euckr lead 80", bytes({0x80, 0x81}), 0},
        // gb2312: lead A1..F7, trail A1..FE
        StructureCase{24, "gb2312 A1 A1", bytes({0xA1, 0xA1}), 2},
        StructureCase{24, "gb2312 F7 FE", bytes({0xF7, 0xFE}), 2},
        StructureCase{24, "gb2312 lead F8", bytes({0xF8, 0xA1}), 0},
        StructureCase{24, "gb2312 trail A0", bytes({0xB0, 0xA0}), 0},
        StructureCase{24, "gb2312 trail 5C", bytes({0xB0, 0x5C}), 0},
        // gbk: lead 81..FE, trail 40..7E or 80..FE
        StructureCase{28, "gbk BF 5C", bytes({0xBF, 0x5C}), 2},
        StructureCase{28, "gbk BF 27", bytes({0xBF, 0x27}), 0},
        StructureCase{28, "gbk trail 7F", bytes({0x81, 0x7F}), 0},
        StructureCase{28, "gbk trail FF", bytes({0x81, 0xFF}), 0},
        StructureCase{28, "gbk lead FF", bytes({0xFF, 0x40}), 0},
        // ujis and eucjpms: A1..FE pairs, 8E + A1..DF, 8F + two of A1..FE
        StructureCase{12, "ujis A1 A1", bytes({0xA1, 0xA1}), 2},
        StructureCase{12, "ujis FE FE", bytes({0xFE, 0xFE}), 2},
        StructureCase{12, "ujis trail A0", bytes({0xA1, 0xA0}), 0},
        StructureCase{12, "ujis 8E DF", bytes({0x8E, 0xDF}), 2},
        StructureCase{12, "ujis 8E E0", bytes({0x8E, 0xE0}), 0},
        StructureCase{12, "ujis 8E A0", bytes({0x8E, 0xA0}), 0},
        StructureCase{12, "ujis 8F A1 A1", bytes({0x8F, 0xA1, 0xA1}), 3},
        StructureCase{12, "ujis 8F cut short", bytes({0x8F, 0xA1}), 0},
        StructureCase{12, "ujis 8F bad third", bytes({0x8F, 0xA1, 0x41}), 0},
        StructureCase{97, "eucjpms 8F FE FE", bytes({0x8F, 0xFE, 0xFE}), 3},
        StructureCase{97, "eucjpms lead 8D", bytes({0x8D, 0xA1}), 0},
        // utf8: two or three bytes, no overlong forms
        StructureCase{33, "utf8 C2 80", bytes({0xC2, 0x80}), 2},
        StructureCase{33, "utf8 C1 BF overlong", bytes({0xC1, 0xBF}), 0},
        StructureCase{33, "utf8 DF BF", bytes({0xDF, 0xBF}), 2},
        StructureCase{33, "utf8 E0 A0 80", bytes({0xE0, 0xA0, 0x80}), 3},
        StructureCase{33, "utf8 E0 9F BF overlong", bytes({0xE0, 0x9F, 0xBF}), 0},
        StructureCase{33, "utf8 ED A0 80 surrogate", bytes({0xED, 0xA0, 0x80}), 3},
        StructureCase{33, "utf8 EF BF BF", bytes({0xEF, 0xBF, 0xBF}), 3},
        StructureCase{33, "utf8 F0 four bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), 0},
        StructureCase{33, "utf8 ASCII", bytes({'a', 'b'}), 0},
        StructureCase{35, "ucs2 pair", bytes({0x00, 0x41}), 2},
        StructureCase{35, "ucs2 lone byte", bytes({0x00}), 0}));

struct LeadCase {
  uint32_t number;
  // Kept as an int so that a failure message prints it as a hex number and not as a character.
  int byte;
  // Unlike the valid length above, a single-byte character counts as 1 here. Zero is left for utf8
  // bytes that cannot start a character of this set, such as 80, C1 and F0.
  uint32_t length;
};

// The answer is only what the lead byte announces, with no look at what follows. For ujis, 8F
// gives 3 here, while the sequence 8F A1 has valid length 0 in the rows above because its third
// byte is absent.
TEST(ByteStructure, LeadByteLength) {
  const LeadCase cases[] = {
      {1, 0xA1, 2},  {1, 0xF9, 2},  {1, 0xA0, 1},  {1, 0xFA, 1},  {1, 0x5C, 1},  {13, 0x81, 2},
      {13, 0x9F, 2}, {13, 0xA0, 1}, {13, 0xDF, 1}, {13, 0xE0, 2}, {13, 0xFC, 2}, {13, 0xFD, 1},
      {19, 0x80, 1}, {19, 0x81, 2}, {19, 0xFE, 2}, {19, 0xFF, 1}, {24, 0xA0, 1}, {24, 0xA1, 2},
      {24, 0xF7, 2}, {24, 0xF8, 1}, {28, 0x80, 1}, {28, 0x81, 2}, {28, 0xFE, 2}, {12, 0x8E, 2},
      {12, 0x8F, 3}, {12, 0xA0, 1}, {12, 0xA1, 2}, {12, 0xFF, 1}, {97, 0x8F, 3}, {33, 0x7F, 1},
      {33, 0x80, 0}, {33, 0xC1, 0}, {33, 0xC2, 2}, {33, 0xDF, 2}, {33, 0xE0, 3}, {33, 0xEF, 3},
      {33, 0xF0, 0}, {35, 0x41, 2},
  };
  for (const LeadCase &c : cases) {
    const CHARSET_INFO *d = cs(c.number);
    EXPECT_EQ(d->charset_ops->lead_byte_len(d, static_cast<uint32_t>(c.byte)), c.length)
        << d->collation_name << " byte " << std::hex << c.byte;
  }
}

// Every two-byte set: the multi-byte form is recognised for exactly the lead and trail ranges,
// checked over all 65536 pairs against the ranges written out here.
TEST(ByteStructure, EveryPairOfTheTwoByteSets) {
  // Both ends are inclusive.
  struct Range {
    int lo, hi;
  };
  // Leads and trails are lists because the ranges have gaps: sjis leads skip A0..DF, and its
  // trails skip 7F.
  struct Set {
    uint32_t number;
    std::vector<Range> leads, trails;
  };
  // One lead list and one trail list describe a set only if every multi-byte form has two bytes
  // and any lead goes with any trail. That is why ujis, eucjpms and utf8, which have three-byte
  // forms, are not listed.
  const Set sets[] = {
      {1, {{0xA1, 0xF9}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
      {95, {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
      {13, {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
      {19, {{0x81, 0xFE}}, {{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}},
      {24, {{0xA1, 0xF7}}, {{0xA1, 0xFE}}},
      {28, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x80, 0xFE}}},
  };
  // A byte in a gap matches no range and yields false: big5 trail 7F lies above 40..7E and below
  // A1..FE.
  auto in = [](const std::vector<Range> &rs, int b) {
    for (const Range &r : rs)
      if (b >= r.lo && b <= r.hi) return true;
    return false;
  };
  for (const Set &s : sets) {
    const CHARSET_INFO *d = cs(s.number);
    // Mismatches are counted and checked once per set, so a wrong range gives one failure with a
    // total instead of thousands of messages.
    int wrong = 0;
    for (int a = 0; a < 256; a++) {
      for (int b = 0; b < 256; b++) {
        // Both bytes must fit: for gbk, BF 5C expects 2 and BF 27 expects 0. Pairs with an ASCII
        // first byte expect 0 too, since no lead range here starts below 81.
        uint32_t expect = in(s.leads, a) && in(s.trails, b) ? 2 : 0;
        if (mbtest::valid(d, bytes({a, b})) != expect) wrong++;
      }
    }
    EXPECT_EQ(wrong, 0) << d->collation_name;
  }
}

}  // namespace
