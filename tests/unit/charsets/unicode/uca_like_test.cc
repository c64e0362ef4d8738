// LIKE under the Unicode collations: matching by weight strings, and range bounds that hold
// every string a pattern matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uca_test_support.h"

using namespace ucatest;

namespace {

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
      {"unicode_ci", "straße", "stra_e", true},    // one character, two weights
      {"unicode_ci", "strasse", "straße", false},  // matched character by character
      {"unicode_ci", "ß", "s", false},
      {"unicode_ci", "50%", "50\\%", true},
      {"unicode_ci", "50x", "50\\%", false},
      {"unicode_ci", "xyz", "%Z", true},
      {"unicode_ci", "xyz", "%y", false},
      {"unicode_ci", "a\x01", "a_", true},
      {"unicode_ci", "\xE4\xB8\x80", "\xE4\xB8\x80", true},  // ideographs match themselves only
      {"unicode_ci", "\xE4\xB8\x81", "\xE4\xB8\x80", false},
      {"unicode_ci", "\xEE\x80\x80", "_", true},
      {"unicode_ci", "", "%", true},
      {"unicode_ci", "", "_", false},
      {"unicode_ci", "abcabd", "%ab_", true},
      {"spanish_ci", "ñ", "n", false},
      {"spanish_ci", "Ñandú", "ñandu", true},
      {"danish_ci", "æble", "äble", true},  // tailored to one weight
      {"swedish_ci", "ü", "y", true},
      {"turkish_ci", "I", "ı", true},
      {"turkish_ci", "I", "i", false},
  };
  for (const Case &c : cases) {
    for (const std::string &name : both(c.collation_suffix)) {
      const CHARSET_INFO *cs = collation(name);
      ASSERT_NE(cs, nullptr) << name;
      EXPECT_EQ(like(cs, c.text, c.pattern) == 0, c.match)
          << name << ": '" << c.text << "' LIKE '" << c.pattern << "'";
    }
  }
}

TEST(UcaWildcard, UndecodableBytesMatchOnlyThemselves) {
  const CHARSET_INFO *cs = collation("utf8_unicode_ci");
  std::string text =
                  "a\xFF"
                  "b",
              same =
                  "a\xFF"
                  "b",
              other =
                  "a\xFE"
                  "b";
  auto like_bytes = [&](const std::string &t, const std::string &p) {
    return cs->collation_ops->wildcard_compare(cs, t.data(), t.data() + t.size(), p.data(),
                                               p.data() + p.size(), '\\', '_', '%');
  };
  EXPECT_EQ(like_bytes(text, same), 0);
  EXPECT_NE(like_bytes(text, other), 0);
  EXPECT_EQ(like_bytes(text, "a_b"), 0);
  EXPECT_EQ(like_bytes("a\xE4\xB8", "a%"), 0);  // a cut character at the end
}

// The range of a pattern: low and high key in the character set's encoding.
struct Range {
  std::string low, high;
};

Range like_range(const CHARSET_INFO *cs, const std::string &pattern, size_t room) {
  std::string p = in(cs, pattern);
  std::string low(room, '\0'), high(room, '\0');
  size_t low_length = 0, high_length = 0;
  EXPECT_EQ(cs->collation_ops->like_range(cs, p.data(), p.size(), '\\', '_', '%', room, low.data(),
                                          high.data(), &low_length, &high_length),
            0);
  EXPECT_LE(low_length, room);
  EXPECT_LE(high_length, room);
  low.resize(low_length);
  high.resize(high_length);
  return {low, high};
}

int padded_raw(const CHARSET_INFO *cs, const std::string &a, const std::string &b) {
  return sign(cs->collation_ops->compare_padded(cs, u(a), a.size(), u(b), b.size(), 0));
}

TEST(UcaLikeRange, BoundsHoldEveryMatch) {
  const std::vector<std::string> patterns = {
      "a%", "ab_d", "c%", "ch%", "C_", "é%", "ß%", "%x", "abc", "a\\%b%", "l%", "ll%", "ñ%", "_",
      "\xE4\xB8\x80%", "z%", "ch", "aa%", "\\ch%", "c\\h%", "_h%", "Pra%",
      // characters that weigh as one of a unit: Danish "AA" is a unit, and LIKE lets Ā match A
      "Ā_", "ĀA", "xĀ%", "Āa%", "b\\Ā%",
      // prefixes that are copied next to characters of units
      "ab%", "ba_", "xAa", "b\\a%", "zaz", "cz%", "xc", "xc%", "ahoj%", "al%", "ola%", "ah%", "h_x",
      "h_h%", "_a%", "a_a", "%aa", "c\\"};
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "A",
                                          "ab",
                                          "abcd",
                                          "abzd",
                                          "á",
                                          "Ábc",
                                          "c",
                                          "ca",
                                          "ch",
                                          "cha",
                                          "Chx",
                                          "CH",
                                          "cz",
                                          "d",
                                          "é",
                                          "ée",
                                          "ß",
                                          "ßx",
                                          "ss",
                                          "x",
                                          "ax",
                                          "abc",
                                          "a%b",
                                          "a%bc",
                                          "l",
                                          "ll",
                                          "lla",
                                          "lz",
                                          "ñ",
                                          "ña",
                                          "n",
                                          "\xE4\xB8\x80",
                                          "\xE4\xB8\x80\xE4\xB8\x81",
                                          "z",
                                          "zz",
                                          "z\x01",
                                          "a\t",
                                          "ch\t",
                                          "\t",
                                          "cH",
                                          "cHa",
                                          "Ch",
                                          "aA",
                                          "áa",
                                          "ĀĀ",
                                          "lL",
                                          "\xEF\xBF\xBF",
                                          "AA",
                                          "Aa",
                                          "aa",
                                          "xAA",
                                          "xaab",
                                          "bAA",
                                          "abaa",
                                          "baa",
                                          "bAa",
                                          "xAa",
                                          "xaA",
                                          "ba",
                                          "b\xC4\x80",
                                          "zaz",
                                          "zAz",
                                          "cza",
                                          "xc",
                                          "xch",
                                          "xcH",
                                          "ahoj",
                                          "ahojch",
                                          "alla",
                                          "aL",
                                          "olaa",
                                          "olla",
                                          "ah",
                                          "ahch",
                                          "hax",
                                          "hcx",
                                          "hch",
                                          "hchh",
                                          "caa",
                                          "aaa",
                                          "aca",
                                          "c\\"};
  for (const char *name :
       {"utf8_unicode_ci", "ucs2_unicode_ci", "utf8_czech_ci", "ucs2_czech_ci", "utf8_spanish2_ci",
        "ucs2_spanish2_ci", "utf8_danish_ci", "ucs2_danish_ci"}) {
    const CHARSET_INFO *cs = collation(name);
    ASSERT_NE(cs, nullptr) << name;
    for (const std::string &pattern : patterns) {
      Range r = like_range(cs, pattern, 24);
      for (const std::string &text : texts) {
        if (like(cs, text, pattern) != 0) continue;
        std::string t = in(cs, text);
        EXPECT_LE(padded_raw(cs, r.low, t), 0)
            << name << ": '" << text << "' LIKE '" << pattern << "' below the low bound";
        EXPECT_LE(padded_raw(cs, t, r.high), 0)
            << name << ": '" << text << "' LIKE '" << pattern << "' above the high bound";
      }
    }
  }
}

// Where the fixed prefix of a range ends. Characters are copied to both keys up to the first one
// that, with what follows it in the pattern, may form a two-character unit in a matching text
// (LIKE matches character by character and by weight, so "cH" and "ćh" match 'ch' without being
// the unit "ch"); from there the low key goes on with the lowest character and the high key
// with copies of the highest, spaces filling what is too short for one.
TEST(UcaLikeRange, FixedPrefixEndsOnlyWhereAUnitMayStart) {
  struct Case {
    const char *collation_suffix;
    const char *pattern;
    const char *prefix;  // copied to both keys
    bool open;           // the rest is open (else the range is the prefix alone)
  } cases[] = {
      {"danish_ci", "abc", "abc", false},
      {"danish_ci", "ab%", "ab", true},
      {"danish_ci", "ba_", "b", true},  // 'a' may start "aa" with the character '_' stands for
      {"danish_ci", "a%", "", true},
      {"danish_ci", "aa%", "", true},  // the unit itself
      {"danish_ci", "xAa", "x", true},
      {"danish_ci",
       "x\xC4\x80"
       "a%",
       "x", true},                        // 'Ā' weighs as 'A', so "Āa" may be "Aa"
      {"danish_ci", "b\\a%", "b", true},  // an escaped 'a' is still an 'a'
      {"danish_ci", "zaz", "zaz", false},
      {"czech_ci", "ahoj%", "ahoj", true},
      {"czech_ci", "cz%", "cz", true},
      {"czech_ci", "ah%", "ah", true},  // 'h' ends the unit "ch" but starts none
      {"czech_ci", "ch%", "", true},
      {"czech_ci", "cH", "", true},     // "ch" matches 'cH' and is a unit
      {"czech_ci", "xc", "xc", false},  // nothing follows the 'c'
      {"czech_ci", "xc%", "x", true},
      {"spanish2_ci", "ola%", "ola", true},
      {"spanish2_ci", "ll", "", true},
      {"spanish2_ci", "al%", "a", true},
      {"spanish_ci", "ch%", "ch", true},  // no units in this one
      {"unicode_ci", "ab%", "ab", true},
  };
  const size_t room = 24;
  for (const Case &c : cases) {
    for (const std::string &name : both(c.collation_suffix)) {
      const CHARSET_INFO *cs = collation(name);
      ASSERT_NE(cs, nullptr) << name;
      const bool pairs = cs->min_char_len == 2;
      std::string low = in(cs, c.prefix), high = low;
      if (c.open) {
        const std::string lowest = pairs ? std::string("\0\x09", 2) : std::string("\x09");
        const std::string highest = pairs ? std::string("\xFF\xFF") : std::string("\xEF\xBF\xBF");
        while (low.size() < room) low += lowest;
        while (high.size() + highest.size() <= room) high += highest;
        while (high.size() < room) high += ' ';
      }
      Range r = like_range(cs, c.pattern, room);
      EXPECT_EQ(r.low, low) << name << ": '" << c.pattern << "'";
      EXPECT_EQ(r.high, high) << name << ": '" << c.pattern << "'";
    }
  }
}

// The high key is filled with the highest character while a whole copy fits, also when it
// fits exactly: a key of spaces there would shut out the texts it should hold ("€a" for
// '€%' in a key of six bytes).
TEST(UcaLikeRange, HighKeyFillUsesEveryWholeCopy) {
  const CHARSET_INFO *cs = collation("utf8_unicode_ci");
  struct Case {
    const char *pattern;
    size_t room;
    std::string high;
  } cases[] = {
      {"%", 3, "\xEF\xBF\xBF"},
      {"%", 5, "\xEF\xBF\xBF  "},
      {"\xE2\x82\xAC%", 6, "\xE2\x82\xAC\xEF\xBF\xBF"},
      {"\xE2\x82\xAC%", 7, "\xE2\x82\xAC\xEF\xBF\xBF "},
  };
  for (const Case &c : cases) {
    Range r = like_range(cs, c.pattern, c.room);
    EXPECT_EQ(r.high, c.high) << "'" << c.pattern << "' in " << c.room;
  }
  EXPECT_LE(padded_raw(cs,
                       in(cs,
                          "\xE2\x82\xAC"
                          "a"),
                       like_range(cs, "\xE2\x82\xAC%", 6).high),
            0);
}

TEST(UcaLikeRange, PatternWithoutWildcardsIsItsOwnRange) {
  for (const std::string &name : both("unicode_ci")) {
    const CHARSET_INFO *cs = collation(name);
    Range r = like_range(cs, "abc", 16);
    EXPECT_EQ(r.low, in(cs, "abc")) << name;
    EXPECT_EQ(r.high, in(cs, "abc")) << name;
  }
}

}  // namespace
