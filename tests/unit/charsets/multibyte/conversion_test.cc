// Unicode conversion of the East Asian sets: every code that decodes comes back from the
// encoder, duplicates encode to the code the published table prefers, and the user-defined
// rows of ujis and eucjpms map to the Private Use Area.
#include <gtest/gtest.h>

#include <map>

#include "mb_test_support.h"

using mbtest::bytes;
using mbtest::cs;

namespace {

// All byte sequences of one to three bytes that the set's structure allows.
std::vector<std::string> all_characters(const CHARSET_INFO *d) {
  // The descriptor's own lead-byte lengths drive the search. A byte with length 0 or 1 goes in as
  // it is, even if it is no character by itself; the caller drops it when it does not decode.
  std::vector<std::string> out;
  for (int a = 0; a < 256; a++) {
    uint32_t len = d->charset_ops->lead_byte_len(d, static_cast<uint32_t>(a));
    if (len <= 1) {
      out.push_back(bytes({a}));
      continue;
    }
    // Second bytes below 0x40 and third bytes outside 0xA1..0xFE are not tried, so a set with
    // characters there would need wider loops to be covered.
    for (int b = 0x40; b < 256; b++) {
      if (len == 2) {
        if (mbtest::valid(d, bytes({a, b})) == 2) out.push_back(bytes({a, b}));
        continue;
      }
      for (int c = 0xA1; c < 0xFF; c++)
        if (mbtest::valid(d, bytes({a, b, c})) == 3) out.push_back(bytes({a, b, c}));
    }
  }
  return out;
}

class EastAsianConversion : public testing::TestWithParam<uint32_t> {};

// Works in two passes: the first decodes the candidates and groups the byte sequences by code
// point, the second encodes each code point once and compares. The grouping is needed because
// several codes may share a code point, while the encoder can return just one of them.
TEST_P(EastAsianConversion, EveryCharacterRoundTrips) {
  const CHARSET_INFO *d = cs(GetParam());
  std::map<uint32_t, std::vector<std::string>> codes_of;
  size_t decoded = 0;
  for (const std::string &ch : all_characters(d)) {
    uint32_t code = 0;
    int n = mbtest::decode(d, ch, &code);
    // A sequence can fit the set's structure and still have no code point; such holes are skipped
    // and do not fail the test.
    if (n <= 0) continue;
    ASSERT_EQ(static_cast<size_t>(n), ch.size());
    codes_of[code].push_back(ch);
    decoded++;
  }
  // Without this floor, a decoder that rejected everything would leave the map empty and the
  // second pass would succeed with nothing checked.
  EXPECT_GT(decoded, 7000u) << d->collation_name;
  size_t mismatches = 0;
  for (const auto &[code, chars] : codes_of) {
    // A code point the encoder refuses comes back as an empty string, which equals no candidate
    // and so counts as a mismatch.
    std::string back = mbtest::encode(d, code);
    if (chars.size() == 1) {
      if (back != chars[0]) mismatches++;
    } else {
      // one of the duplicates, and it decodes to the same code point
      bool among = false;
      for (const std::string &c : chars) among |= c == back;
      if (!among) mismatches++;
    }
  }
  EXPECT_EQ(mismatches, 0u) << d->collation_name;
}

// Lists one collation number per character set, because the charset name becomes the test name and
// gtest needs unique names: adding 96 beside 95 would produce cp932 twice.
INSTANTIATE_TEST_SUITE_P(AllSets, EastAsianConversion,
                         testing::Values(1, 95, 13, 19, 24, 28, 12, 97),
                         [](const testing::TestParamInfo<uint32_t> &param) {
                           return std::string(cs(param.param)->charset_name);
                         });

struct MappingCase {
  uint32_t number;
  std::string text;
  uint32_t code;
};

TEST(EastAsianConversion, PublishedMappingsAndPreferredDuplicates) {
  const MappingCase cases[] = {
      {1, bytes({0xA4, 0x40}), 0x4E00},
      {1, bytes({0xA4, 0x5C}), 0x4E48},
      {13, bytes({0x95, 0x5C}), 0x8868},
      {13, bytes({0x88, 0x9F}), 0x4E9C},
      {13, bytes({0xB1}), 0xFF71},
      {13, bytes({0x5C}), 0x5C},
      {95, bytes({0x81, 0x5C}), 0x2015},
      {28, bytes({0xBF, 0x5C}), 0x7E17},
      {24, bytes({0xB0, 0xA1}), 0x554A},
      {19, bytes({0xB0, 0xA1}), 0xAC00},
      {19, bytes({0x81, 0x41}), 0xAC02},
      {12, bytes({0xA4, 0xA2}), 0x3042},
      {12, bytes({0x8F, 0xB0, 0xA1}), 0x4E02},
      {12, bytes({0x8E, 0xB1}), 0xFF71},
  };
  for (const MappingCase &c : cases) {
    const CHARSET_INFO *d = cs(c.number);
    uint32_t code = 0;
    EXPECT_EQ(mbtest::decode(d, c.text, &code), static_cast<int>(c.text.size()));
    EXPECT_EQ(code, c.code) << d->collation_name;
    // Both directions must agree, so a duplicate that the encoder does not prefer cannot go in the
    // first list.
    EXPECT_EQ(mbtest::encode(d, c.code), c.text) << d->collation_name;
  }
  // duplicates: the encoder keeps the code the published encoder produces
  const MappingCase preferred[] = {
      {1, bytes({0xA4, 0x51}), 0x5341},   // also A2CC
      {1, bytes({0xA4, 0xCA}), 0x5345},   // also A2CE
      {95, bytes({0x81, 0xE0}), 0x2252},  // also 8790
      {95, bytes({0x81, 0xCA}), 0xFFE2},  // also EEF9, FA54
      {95, bytes({0xEE, 0xEF}), 0x2170},  // also FA40
  };
  for (const MappingCase &c : preferred) {
    const CHARSET_INFO *d = cs(c.number);
    // Just the encoder is checked: 0x5341 has to give A4 51 and not A2 CC, although either may
    // decode to it.
    EXPECT_EQ(mbtest::encode(d, c.code), c.text) << d->collation_name << std::hex << c.code;
  }
}

TEST(EastAsianConversion, UserDefinedRowsMapToThePrivateUseArea) {
  for (uint32_t number : {12u, 97u, 91u, 98u}) {
    const CHARSET_INFO *d = cs(number);
    // Lead bytes 0xF5..0xFE make 10 rows of 94 cells (0xA1..0xFE), 940 code points in all. The
    // last two-byte code is therefore 0xE000 + 939 = 0xE3AB, and the rows behind the 0x8F prefix
    // carry on at 0xE3AC and end at 0xE757.
    const MappingCase cases[] = {
        {number, bytes({0xF5, 0xA1}), 0xE000},
        {number, bytes({0xFE, 0xFE}), 0xE000 + 9 * 94 + 93},
        {number, bytes({0x8F, 0xF5, 0xA1}), 0xE3AC},
        {number, bytes({0x8F, 0xFE, 0xFE}), 0xE3AC + 9 * 94 + 93},
    };
    for (const MappingCase &c : cases) {
      uint32_t code = 0;
      EXPECT_EQ(mbtest::decode(d, c.text, &code), static_cast<int>(c.text.size()));
      EXPECT_EQ(code, c.code) << d->collation_name;
      EXPECT_EQ(mbtest::encode(d, c.code), c.text) << d->collation_name;
    }
  }
}

TEST(EastAsianConversion, ShortAndBadInput) {
  const CHARSET_INFO *sjis = cs(13), *ujis = cs(12);
  uint32_t code;
  EXPECT_EQ(mbtest::decode(sjis, "", &code), CHARSET_END_OF_INPUT);
  // The number in CHARSET_TOO_SHORT is the full length of the character, not the count of absent
  // bytes: 8F A1 below has two bytes and reports 3.
  EXPECT_EQ(mbtest::decode(sjis, bytes({0x95}), &code), CHARSET_TOO_SHORT(2));
  EXPECT_EQ(mbtest::decode(sjis, bytes({0x95, 0x20}), &code), CHARSET_BAD_SEQUENCE);
  EXPECT_EQ(mbtest::decode(ujis, bytes({0x8F, 0xA1}), &code), CHARSET_TOO_SHORT(3));
  EXPECT_EQ(mbtest::decode(ujis, bytes({0x80}), &code), CHARSET_BAD_SEQUENCE);
  // room
  unsigned char buf[2];
  // The end pointer is exclusive, so buf + 1 leaves one byte of room for a two-byte character.
  EXPECT_EQ(sjis->charset_ops->encode_char(sjis, 0x8868, buf, buf + 1), CHARSET_TOO_SHORT(2));
  EXPECT_EQ(ujis->charset_ops->encode_char(ujis, 0x4E02, buf, buf + 2), CHARSET_TOO_SHORT(3));
  EXPECT_EQ(sjis->charset_ops->encode_char(sjis, 'a', buf, buf), CHARSET_TOO_SHORT(1));
  // Starts at 1 so that the 0 must come from the encoder; the returned string is empty for lack of
  // room as well and could not tell the two apart.
  int r = 1;
  mbtest::encode(sjis, 0x0E01, &r);  // Thai: not in the set
  EXPECT_EQ(r, 0);
}

TEST(EastAsianConversion, WellFormedLengthStopsAtTheFirstBadSequence) {
  const CHARSET_INFO *sjis = cs(13);
  std::string s = bytes({'a', 0x95, 0x5C, 0xB1, 0x95, 0x20, 'b'});
  int error = 0;
  // The limit counts characters but the result counts bytes: 'a', 95 5C and B1 make 1 + 2 + 1 = 4
  // before 95 20 stops the scan.
  EXPECT_EQ(sjis->charset_ops->well_formed_len(sjis, s.data(), s.data() + s.size(), 100, &error),
            4u);
  EXPECT_EQ(error, 1);
  // Two characters take 1 + 2 = 3 bytes. Reaching the limit is no error, and the flag still holds
  // 1 from the previous call, so this also shows that it is reset.
  EXPECT_EQ(sjis->charset_ops->well_formed_len(sjis, s.data(), s.data() + s.size(), 2, &error), 3u);
  EXPECT_EQ(error, 0);
  // a lead byte cut off by the end is not well-formed either
  std::string cut = bytes({'a', 0x95});
  EXPECT_EQ(sjis->charset_ops->well_formed_len(sjis, cut.data(), cut.data() + 2, 9, &error), 1u);
  EXPECT_EQ(error, 1);
}

TEST(EastAsianConversion, DisplayCells) {
  struct Case {
    uint32_t number;
    std::string text;
    size_t cells;
  };
  const Case cases[] = {
      {13, bytes({'a', 0x95, 0x5C, 0xB1}), 4},        // 1 + 2 + 1
      {95, bytes({0xE0, 0x40, 0xA0, 0x40}), 4},       // two two-byte characters
      {12, bytes({'a', 0x8E, 0xB1, 0xA4, 0xA2}), 4},  // 1 + 1 + 2
      {12, bytes({0x8F, 0xB0, 0xA1}), 2},
      {1, bytes({0xA4, 0x40, 'x'}), 3},      // one cell per byte
      {33, "a\xE4\xB8\x80\xEF\xBD\xB1", 4},  // a, wide U+4E00, half-width U+FF71
  };
  // Cells follow neither bytes nor characters in general: in ujis 8E B1 is two bytes but one cell,
  // and 8F B0 A1 is three bytes but two cells.
  for (const Case &c : cases) {
    const CHARSET_INFO *d = cs(c.number);
    EXPECT_EQ(d->charset_ops->display_cells(d, c.text.data(), c.text.data() + c.text.size()),
              c.cells)
        << d->collation_name;
  }
}

TEST(EastAsianConversion, CaseChangesLeaveMultiByteCharactersAlone) {
  const CHARSET_INFO *sjis = cs(13);
  // 0x83 0x61 is a katakana character whose trail byte is 'a'
  char text[] = "ab\x83\x61z";
  // Converted in place, hence the writable array. A bytewise conversion would turn the trail byte
  // 0x61 into 0x41 and so change the character.
  EXPECT_EQ(sjis->charset_ops->upper_str(sjis, text), 5u);
  EXPECT_STREQ(text, "AB\x83\x61Z");
  char out[8] = {};
  char src[] = "Q\x83\x61q";
  EXPECT_EQ(sjis->charset_ops->lower(sjis, src, 4, out, sizeof out), 4u);
  EXPECT_EQ(std::string(out, 4), "q\x83\x61q");
}

}  // namespace
