// LIKE under the Unicode collations: matching by weight strings, and range bounds that hold
// every string a pattern matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uca_test_support.h"

using namespace ucatest;

namespace {

// Checks LIKE matching, and the low and high keys derived from a pattern, in the utf8 and ucs2
// forms of several Unicode collations. The wildcard tests rest on a comparison that returns 0 for
// a match. The range tests fetch both bounds through like_range() and order texts against them
// with padded_raw(), which takes bytes already in the collation's encoding. BoundsHoldEveryMatch
// joins the two halves: like() picks the matching texts, and those texts must lie between the
// bounds.
TEST(UcaWildcard, MatchesCharactersOfEqualWeights) {
  struct Case {
    const char *collation_suffix;
    const char *text;
    const char *pattern;
    bool match;
  } cases[] = {
      {"unicode_ci", "Ábc", "a%", true},
      {"unicode_ci", "abc", "A_C", true},
      {"unicode_ci", "ab", "a_c", false},
      {"unicode_ci", "Résumé", "resume", true},
      {"unicode_ci", "straße", "stra_e", true},   // one character, two weights
      {"unicode_ci", "strasse", "straße", false},  // matched character by character
      {"unicode_ci", "ß", "s", false},
      {"unicode_ci", "50%", "50\\%", true},
      {"unicode_ci", "50x", "50\\%", false},
      {"unicode_ci", "xyz", "%Z", true},
      {"unicode_ci", "xyz", "%y", false},
      {"unicode_ci", "a\x01", "a_", true},
      {"unicode_ci", "\xE4\xB8\x80", "\xE4\xB8\x80", true},   // ideographs match themselves only
      {"unicode_ci", "\xE4\xB8\x81", "\xE4\xB8\x80", false},
      {"unicode_ci", "\xEE\x80\x80", "_", true},
      {"unicode_ci", "", "%", true},
      {"unicode_ci", "", "_", false},
      {"unicode_ci", "abcabd", "%ab_", true},
      {"spanish_ci", "ñ", "n", false},
      {"spanish_ci", "Ñandú", "ñandu", true},
      {"danish_ci", "æble", "äble", true},         // tailored to one weight
      {"swedish_ci", "ü", "y", true},
      {"turkish_ci", "I", "ı", true},
      {"turkish_ci", "I", "i", false},
  };
  for (const Case &c : cases) {
    for (const std::string &name : both(c.collation_suffix)) {
      const CHARSET_INFO *cs = collation(name);
      ASSERT_NE(cs, nullptr) << name;
      // A miss may return any nonzero value, so the result is reduced to match or no match before
      // it is held against the row.
      EXPECT_EQ(like(cs, c.text, c.pattern) == 0, c.match)
          << name << ": '" << c.text << "' LIKE '" << c.pattern << "'";
    }
  }
}

TEST(UcaWildcard, UndecodableBytesMatchOnlyThemselves) {
  const CHARSET_INFO *cs = collation("utf8_unicode_ci");
  // The literals are split because b is a hex digit: written in one piece, the escape would take
  // it in as well.
  std::string text = "a\xFF" "b", same = "a\xFF" "b", other = "a\xFE" "b";
  auto like_bytes = [&](const std::string &t, const std::string &p) {
    return cs->collation_ops->wildcard_compare(cs, t.data(), t.data() + t.size(), p.data(),
                                               p.data() + p.size(), '\\', '_', '%');
  };
  EXPECT_EQ(like_bytes(text, same), 0);
  EXPECT_NE(like_bytes(text, other), 0);
  // The underscore takes the bad byte as one character: a, then 0xFF for the underscore, then b.
  EXPECT_EQ(like_bytes(text, "a_b"), 0);
  EXPECT_EQ(like_bytes("a\xE4\xB8", "a%"), 0);  // a cut character at the end
}

// The range of a pattern: low and high key in the character set's encoding.
struct Range {
  // Bounds are raw bytes in the collation's encoding, so compare_padded(), which converts from
  // UTF-8, would spoil ucs2 bounds by converting them twice.
  std::string low, high;
};

Range like_range(const CHARSET_INFO *cs, const std::string &pattern, size_t room) {
  std::string p = in(cs, pattern);
  std::string low(room, '\0'), high(room, '\0');
  size_t low_length = 0, high_length = 0;
  EXPECT_EQ(cs->collation_ops->like_range(cs, p.data(), p.size(), '\\', '_', '%', room,
                                          low.data(), high.data(), &low_length, &high_length),
            0);
  EXPECT_LE(low_length, room);
  EXPECT_LE(high_length, room);
  // The buffers start at full room; cutting them to the reported lengths keeps unused bytes out of
  // the bounds and lets exact comparisons such as the one for abc work.
  low.resize(low_length);
  high.resize(high_length);
  return {low, high};
}

int padded_raw(const CHARSET_INFO *cs, const std::string &a, const std::string &b) {
  return sign(cs->collation_ops->compare_padded(cs, u(a), a.size(), u(b), b.size(), 0));
}

// The check runs one way: a matching text outside the bounds fails, a text inside them that does
// not match is fine. Units make this hard. In Danish aa sorts as å, after z, so if a% matches aa,
// its high bound must reach beyond z as well.
TEST(UcaLikeRange, BoundsHoldEveryMatch) {
  const std::vector<std::string> patterns = {
      "a%", "ab_d", "c%", "ch%", "C_", "é%", "ß%", "%x", "abc", "a\\%b%", "l%", "ll%", "ñ%",
      "_", "\xE4\xB8\x80%", "z%", "ch", "aa%", "\\ch%", "c\\h%", "_h%", "Pra%",
      // characters that weigh as one of a unit: Danish "AA" is a unit, and LIKE lets Ā match A
      "Ā_", "ĀA", "xĀ%", "Āa%", "b\\Ā%"};
  const std::vector<std::string> texts = {
      "", "a", "A", "ab", "abcd", "abzd", "á", "Ábc", "c", "ca", "ch", "cha", "Chx", "CH",
      "cz", "d", "é", "ée", "ß", "ßx", "ss", "x", "ax", "abc", "a%b", "a%bc", "l", "ll", "lla",
      "lz", "ñ", "ña", "n", "\xE4\xB8\x80", "\xE4\xB8\x80\xE4\xB8\x81", "z", "zz", "z\x01", "a\t", "ch\t", "\t", "cH", "cHa", "Ch", "aA", "áa", "ĀĀ", "lL",
      "\xEF\xBF\xBF", "AA", "Aa", "aa", "xAA", "xaab", "bAA"};
  for (const char *name : {"utf8_unicode_ci", "ucs2_unicode_ci", "utf8_czech_ci",
                           "ucs2_czech_ci", "utf8_spanish2_ci", "ucs2_spanish2_ci",
                           "utf8_danish_ci", "ucs2_danish_ci"}) {
    const CHARSET_INFO *cs = collation(name);
    ASSERT_NE(cs, nullptr) << name;
    for (const std::string &pattern : patterns) {
      Range r = like_range(cs, pattern, 24);
      for (const std::string &text : texts) {
        if (like(cs, text, pattern) != 0) continue;
        std::string t = in(cs, text);
        EXPECT_LE(padded_raw(cs, r.low, t), 0) << name << ": '" << text << "' LIKE '" << pattern
                                               << "' below the low bound";
        EXPECT_LE(padded_raw(cs, t, r.high), 0) << name << ": '" << text << "' LIKE '" << pattern
                                                << "' above the high bound";
      }
    }
  }
}

TEST(UcaLikeRange, PatternWithoutWildcardsIsItsOwnRange) {
  for (const std::string &name : both("unicode_ci")) {
    const CHARSET_INFO *cs = collation(name);
    Range r = like_range(cs, "abc", 16);
    // Byte equality also pins the lengths: 3 bytes in utf8 and 6 in ucs2, with no filling up to
    // the 16 bytes of room.
    EXPECT_EQ(r.low, in(cs, "abc")) << name;
    EXPECT_EQ(r.high, in(cs, "abc")) << name;
  }
}

}  // namespace
