// Ordering of the single-byte collations: comparisons, sort keys, hashes, LIKE ranges and
// wildcard matching.
#include <string.h>

#include <string>

#include "charset_test_support.h"

using charset_test::collation;
using charset_test::compare;
using charset_test::compare_padded;
using charset_test::hash;
using charset_test::latin1;
using charset_test::sign;
using charset_test::sort_key;
using charset_test::wildcard;

namespace {

// Characters outside ASCII are written in UTF-8 and converted to the collation's set.
std::string in_set(const CHARSET_INFO *cs, const char *utf8) {
  std::string out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8);
  // The input must be well-formed UTF-8. The loop ends at the first NUL, so a case cannot contain
  // one.
  while (*p) {
    uint32_t u;
    if (*p < 0x80) {
      u = *p++;
    } else if (*p < 0xE0) {
      u = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else {
      // Three bytes reach the Thai letters: "ก" is E0 B8 81, giving (0x38 << 6) | 1 = U+0E01.
      // Longer sequences are not decoded, so cases must stay below U+10000.
      u = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    }
    unsigned char byte = 0;
    // There is room for one byte and the result must be 1, so a character the set cannot encode is
    // reported here and not just seen as a wrong order later.
    EXPECT_EQ(cs->charset_ops->encode_char(cs, u, &byte, &byte + 1), 1) << utf8;
    out += static_cast<char>(byte);
  }
  return out;
}

struct OrderCase {
  const char *collation;
  const char *a;
  const char *b;
  int order;  // sign of compare(a, b)
};

// A row has one order for the plain comparison, the padded comparison and the sort keys. Strings
// that differ in trailing spaces belong in TrailingSpacesAndPrefixes, since there the two
// comparisons can disagree.
const OrderCase kOrder[] = {
    // Swedish letters after Z; accents and case do not count
    {"latin1_swedish_ci", "Zebra", "Åsa", -1},
    {"latin1_swedish_ci", "Åsa", "Äpple", -1},
    {"latin1_swedish_ci", "Äpple", "Öl", -1},
    {"latin1_swedish_ci", "Æble", "Äble", 0},
    {"latin1_swedish_ci", "Éva", "eva", 0},
    {"latin1_swedish_ci", "Über", "yber", 0},
    {"latin1_swedish_ci", "abc", "ABD", -1},
    {"latin1_swedish_ci", "[", "Ö", 1},
    {"latin1_danish_ci", "Øl", "Ål", -1},
    {"latin1_danish_ci", "Zoo", "Æble", -1},
    {"latin1_spanish_ci", "nube", "ñu", -1},
    {"latin1_spanish_ci", "ñu", "oso", -1},
    {"latin1_general_cs", "A", "a", -1},
    {"latin1_general_cs", "a", "B", -1},
    {"latin1_bin", "B", "a", -1},
    {"latin2_hungarian_ci", "ozon", "öt", -1},
    {"latin2_hungarian_ci", "öt", "pap", -1},
    {"cp1250_polish_ci", "lody", "łódź", -1},
    {"cp1250_polish_ci", "łódź", "mama", -1},
    {"latin5_turkish_ci", "hız", "ılık", -1},
    {"latin5_turkish_ci", "ılık", "iğne", -1},
    {"latin7_estonian_cs", "šokk", "zoo", -1},
    {"latin7_estonian_cs", "zoo", "žanr", -1},
    {"latin7_estonian_cs", "žanr", "tee", -1},
    {"cp1251_general_ci", "ёж", "Еж", 0},
    {"cp1251_general_ci", "яма", "Абв", 1},
    {"cp1251_ukrainian_ci", "гід", "ґанок", -1},
    {"cp1251_ukrainian_ci", "ґанок", "дім", -1},
    {"koi8r_general_ci", "арбуз", "Юла", -1},
    {"greek_general_ci", "άλφα", "ΑΛΦΑ", 0},
    {"greek_general_ci", "βήτα", "ωμέγα", -1},
    // German phone-book expansions
    {"latin1_german2_ci", "Müller", "Mueller", 0},
    {"latin1_german2_ci", "Straße", "STRASSE", 0},
    {"latin1_german2_ci", "Äpfel", "aepfel", 0},
    {"latin1_german2_ci", "Müller", "Mull", -1},
    {"latin1_german2_ci", "Mueller", "Müll", 1},
    {"latin1_german2_ci", "Øre", "Zoo", 1},
    // Czech: "ch" after "h", accents at the second level, case at the third
    {"latin2_czech_cs", "chata", "hrad", 1},
    {"latin2_czech_cs", "chata", "ihned", -1},
    {"latin2_czech_cs", "cz", "ch", -1},
    {"latin2_czech_cs", "čaj", "cz", 1},
    {"latin2_czech_cs", "čaj", "dům", -1},
    {"latin2_czech_cs", "a", "á", -1},
    {"latin2_czech_cs", "a", "A", -1},
    {"latin2_czech_cs", "Ab", "ac", -1},
    {"latin2_czech_cs", "řeka", "rum", 1},
    {"latin2_czech_cs", "a b", "a b", 0},
    {"latin2_czech_cs", "a,b", "ab", 1},
    {"latin2_czech_cs", "zima", "9", -1},
    {"cp1250_czech_cs", "chata", "hrad", 1},
    {"cp1250_czech_cs", "chata", "ihned", -1},
    {"cp1250_czech_cs", "Ab", "ac", -1},
    {"cp1250_czech_cs", "A", "a", -1},
    {"cp1250_czech_cs", "cz", "ch", -1},
    {"cp1250_czech_cs", "čaj", "dům", -1},
    {"cp1250_czech_cs", "Çaj", "Caj", 0},
    // Thai: leading vowels after their consonant, tone marks last
    {"tis620_thai_ci", "เก", "ขา", -1},
    {"tis620_thai_ci", "ก่า", "กา", 1},
    {"tis620_thai_ci", "ก่า", "ก้า", -1},
    {"tis620_thai_ci", "ABC", "abc", 0},
    {"tis620_thai_ci", "กข", "กค", -1},
    {"tis620_thai_ci", "เกา", "กเา", 0},
    {"tis620_thai_ci", "ก่", "ก๒", 1},
};

}  // namespace

TEST(SingleByteCollation, OrdersAndSortKeysAgree) {
  for (const OrderCase &c : kOrder) {
    const CHARSET_INFO *cs = collation(c.collation);
    std::string a = in_set(cs, c.a), b = in_set(cs, c.b);
    SCOPED_TRACE(std::string(c.collation) + ": " + c.a + " vs " + c.b);
    EXPECT_EQ(sign(compare(cs, a, b)), c.order);
    // Swapping the operands must flip the sign, so a row needs listing in one direction only; an
    // order of 0 stays 0.
    EXPECT_EQ(sign(compare(cs, b, a)), -c.order);
    EXPECT_EQ(sign(compare_padded(cs, a, b)), c.order);
    std::string ka = sort_key(cs, a), kb = sort_key(cs, b);
    // Room for a key depends on the text's length: "Müller" asks for 6 + 8 characters and
    // "Mueller" for 7 + 8. Cutting both keys to the shorter length keeps memcmp inside both, and
    // the order must already show within those bytes.
    size_t n = ka.size() < kb.size() ? ka.size() : kb.size();
    ka.resize(n);
    kb.resize(n);
    EXPECT_EQ(sign(memcmp(ka.data(), kb.data(), n)), c.order) << "sort keys";
    // Unequal strings may share a hash by chance, so nothing is asked of the hashes in the other
    // rows.
    if (c.order == 0) {
      EXPECT_EQ(hash(cs, a), hash(cs, b)) << "equal strings hash equal";
    }
  }
}

TEST(SingleByteCollation, TrailingSpacesAndPrefixes) {
  struct Case {
    const char *collation;
    const char *a;
    const char *b;
    int compare;
    int padded;
    // In this mode what a has beyond b does not count, so "abc" against "ab" gives 0, while a
    // longer b still gives -1. b may even end inside an expansion: "Müx" reads as "MUEX", which
    // starts with "MU".
    int prefix;  // compare with b_is_prefix
  };
  // The tab row tells the three modes apart: "ab\t" is longer than "ab" (1), its tab sorts below
  // the space that pads "ab" (-1), and it begins with "ab" (0). binary does not pad, so its rows
  // have the same sign in both comparisons, while latin2_czech_cs ignores trailing spaces even in
  // the plain one.
  const Case cases[] = {
      {"latin1_swedish_ci", "a", "A  ", -1, 0, -1},
      {"latin1_swedish_ci", "ab ", "ab", 1, 0, 0},
      {"latin1_swedish_ci", "ab\t", "ab", 1, -1, 0},
      {"latin1_bin", "a", "a  ", -1, 0, -1},
      {"latin1_bin", "abc", "ab", 1, 1, 0},
      {"binary", "a", "a ", -1, -1, -1},
      {"binary", "ab", "a", 1, 1, 0},
      {"latin1_german2_ci", "Mü", "Mue ", -1, 0, -1},
      {"latin1_german2_ci", "Müx", "Mu", 1, 1, 0},
      {"latin2_czech_cs", "ab", "ab  ", 0, 0, 0},
      {"cp1250_czech_cs", "ab ", "ab", 1, 0, 0},
      {"tis620_thai_ci", "ab", "ab ", -1, 0, -1},
  };
  for (const Case &c : cases) {
    const CHARSET_INFO *cs = collation(c.collation);
    std::string a = in_set(cs, c.a), b = in_set(cs, c.b);
    SCOPED_TRACE(std::string(c.collation) + ": '" + c.a + "' vs '" + c.b + "'");
    EXPECT_EQ(sign(compare(cs, a, b)), c.compare);
    EXPECT_EQ(sign(compare_padded(cs, a, b)), c.padded);
    EXPECT_EQ(sign(compare(cs, a, b, true)), c.prefix);
  }
}

TEST(SingleByteCollation, SpecialSortKeys) {
  const CHARSET_INFO *german = collation("latin1_german2_ci");
  // Three characters give five key bytes: M, then UE for "ü" and SS for "ß". The sixth byte is the
  // space that pads the key.
  EXPECT_EQ(sort_key(german, latin1("Müß")).substr(0, 6), "MUESS ") << "umlaut and ß expand";
  EXPECT_EQ(german->collation_ops->propagate(german, nullptr, 0), 0);
  // Even the descriptor is null here, so this propagate has to answer without reading its
  // arguments.
  EXPECT_EQ(collation("latin1_swedish_ci")->collation_ops->propagate(nullptr, nullptr, 0), 1);

  // Czech: level 0 values, end of level, level 1 values, ... ending with 0
  const CHARSET_INFO *czech = collation("latin2_czech_cs");
  std::string key = sort_key(czech, "ch");
  // "ch" counts as one letter, so each of the four levels has a single value: 0C, 19, 2F and 2F.
  // 01 ends the first three levels and 00 the last. The explicit length 8 keeps that final NUL in
  // the expected string.
  EXPECT_EQ(key.substr(0, 8), std::string("\x0C\x01\x19\x01\x2F\x01\x2F\x00", 8));
  // a key that does not fit keeps its first values
  unsigned char small[3];
  // The result is the number of bytes written, here the full room of 3, and not the length the
  // whole key would need.
  EXPECT_EQ(czech->collation_ops->sort_key(czech, small, 3,
                                           reinterpret_cast<const unsigned char *>("ab"), 2),
            3u);
  EXPECT_EQ(small[0], 3);
  EXPECT_EQ(small[1], 4);

  const CHARSET_INFO *cp1250 = collation("cp1250_czech_cs");
  // The pair "Ch" becomes the single value AD. The length 3 is given because the expected bytes
  // end in NUL.
  EXPECT_EQ(sort_key(cp1250, "Ch").substr(0, 3), std::string("\xAD\x02\x00", 3));
}

// like_range turns a pattern into a low and a high string between which the matching texts sort.
// Both buffers are filled to the 6 bytes offered, and the two lengths say how much of them counts:
// for "ab%" latin1_bin gives the same bytes as latin1_swedish_ci but a low length of 2 instead of
// 6.
TEST(SingleByteCollation, LikeRangeBoundsThePattern) {
  struct Case {
    const char *collation;
    const char *pattern;
    const char *low;  // '*' stands for max_sort_char
    const char *high;
    size_t low_length;
    size_t high_length;
  };
  // "_" becomes NUL in the low bound and the highest character in the high one, and an escaped "%"
  // stays a plain character. "abcdefgh" is cut to the 6 bytes of room. In latin2_czech_cs the
  // comma of "a,b ch" is dropped and nothing from the space on is used; '9' fills its upper bound,
  // which fits kOrder, where "zima" sorts below "9".
  const Case cases[] = {
      {"latin1_swedish_ci", "ab%", "ab\0\0\0\0", "ab****", 6, 6},
      {"latin1_bin", "ab%", "ab\0\0\0\0", "ab****", 2, 6},
      {"latin1_swedish_ci", "a_c", "a\0c   ", "a*c   ", 3, 3},
      {"latin1_swedish_ci", "a\\%b%", "a%b\0\0\0", "a%b***", 6, 6},
      {"latin1_swedish_ci", "abcdefgh", "abcdef", "abcdef", 6, 6},
      {"latin1_swedish_ci", "", "      ", "      ", 0, 0},
      {"binary", "x%", "x\0\0\0\0\0", "x*****", 1, 6},
      {"latin2_czech_cs", "ab%", "ab    ", "ab9999", 6, 6},
      {"latin2_czech_cs", "a,b ch", "ab    ", "ab9999", 6, 6},
      {"cp1250_czech_cs", "ab%", "ab    ", "ab\xFF\xFF\xFF\xFF", 6, 6},
  };
  for (const Case &c : cases) {
    const CHARSET_INFO *cs = collation(c.collation);
    SCOPED_TRACE(std::string(c.collation) + " " + c.pattern);
    char low[6], high[6];
    // 99 is larger than the room, so a length that like_range leaves unset shows up as a mismatch.
    size_t low_length = 99, high_length = 99;
    EXPECT_EQ(cs->collation_ops->like_range(cs, c.pattern, strlen(c.pattern), '\\', '_', '%', 6,
                                            low, high, &low_length, &high_length),
              0);
    // Six bytes are read whatever NULs they contain, so the low and high literals of a new row
    // must have at least six.
    std::string expected_high(c.high, 6);
    for (char &ch : expected_high) {
      if (ch == '*') ch = static_cast<char>(cs->max_sort_char);
    }
    EXPECT_EQ(std::string(low, 6), std::string(c.low, 6));
    EXPECT_EQ(std::string(high, 6), expected_high);
    EXPECT_EQ(low_length, c.low_length);
    EXPECT_EQ(high_length, c.high_length);
  }
  // the upper bound in cp1250_czech_cs covers "ch", which sorts after 'h'
  const CHARSET_INFO *cp1250 = collation("cp1250_czech_cs");
  char low[6], high[6];
  size_t low_length, high_length;
  cp1250->collation_ops->like_range(cp1250, "c%", 2, '\\', '_', '%', 6, low, high, &low_length,
                                    &high_length);
  EXPECT_GT(compare(cp1250, "chata", std::string(low, 6)), 0);
  EXPECT_LT(compare(cp1250, "chata", std::string(high, 6)), 0);
  // A leading "%" fixes no first character. The result is then 1 instead of 0, and the bounds are
  // not looked at.
  EXPECT_EQ(cp1250->collation_ops->like_range(cp1250, "%", 1, '\\', '_', '%', 6, low, high,
                                              &low_length, &high_length),
            1)
      << "nothing bounds the range";
}

TEST(SingleByteCollation, WildcardCompare) {
  struct Case {
    const char *collation;
    const char *text;
    const char *pattern;
    // Only 0 is a match. Both 1 and -1 mean there is none, so callers should test against 0 and
    // not read an order from the sign. -1 turns up when the text runs out while a "%" is still
    // searching, as for "abc" against "%b", or when "_" meets an empty text.
    int result;
  };
  // "%_%_%_%" needs three characters, so "ab" fails, and "xbxax" fails "%a%b%" because no "b"
  // follows its "a". A backslash at the very end of a pattern has nothing to escape and stands for
  // itself. Case counts in latin2_czech_cs but not in the cp1250_czech_cs row.
  const Case cases[] = {
      {"latin1_swedish_ci", "abc", "abc", 0},
      {"latin1_swedish_ci", "abc", "ab", 1},
      {"latin1_swedish_ci", "ab", "abc", 1},
      {"latin1_swedish_ci", "abc", "a%", 0},
      {"latin1_swedish_ci", "abc", "%c", 0},
      {"latin1_swedish_ci", "abc", "%b", -1},
      {"latin1_swedish_ci", "abc", "_b_", 0},
      {"latin1_swedish_ci", "abc", "a_", 1},
      {"latin1_swedish_ci", "ab", "a__", 1},
      {"latin1_swedish_ci", "", "%", 0},
      {"latin1_swedish_ci", "", "_", -1},
      {"latin1_swedish_ci", "", "", 0},
      {"latin1_swedish_ci", "abc", "ABC", 0},
      {"latin1_swedish_ci", "a%c", "a\\%c", 0},
      {"latin1_swedish_ci", "abc", "a\\%c", 1},
      {"latin1_swedish_ci", "a_c", "a\\_c", 0},
      {"latin1_swedish_ci", "abc", "a%%c", 0},
      {"latin1_swedish_ci", "abc", "%_%", 0},
      {"latin1_swedish_ci", "ab", "%_%_%_%", -1},
      {"latin1_swedish_ci", "Åsa", "åSA", 0},
      {"latin1_swedish_ci", "xaxbx", "%a%b%", 0},
      {"latin1_swedish_ci", "xbxax", "%a%b%", -1},
      {"latin1_swedish_ci", "a\\", "a\\", 0},
      {"latin1_bin", "abc", "ABC", 1},
      {"latin1_bin", "abc", "a%", 0},
      {"latin2_czech_cs", "abc", "A%", 1},
      {"latin1_german2_ci", "mÜller", "MÜ%", 0},
      {"cp1250_czech_cs", "Ab", "A_", 0},
  };
  for (const Case &c : cases) {
    const CHARSET_INFO *cs = collation(c.collation);
    EXPECT_EQ(wildcard(cs, in_set(cs, c.text), in_set(cs, c.pattern)), c.result)
        << c.collation << ": '" << c.text << "' LIKE '" << c.pattern << "'";
  }
}

TEST(SingleByteCollation, FindAndCasecmp) {
  const CHARSET_INFO *cs = collation("latin1_swedish_ci");
  CHARSET_MATCH m[2] = {};
  // A hit returns 2 and fills two entries: m[0] covers the text before the match, "Hello " from 0
  // to 6, and m[1] the match itself, from 6 to 11.
  EXPECT_EQ(cs->collation_ops->find(cs, "Hello World", 11, "WORLD", 5, m, 2), 2u);
  EXPECT_EQ(m[0].end, 6u);
  EXPECT_EQ(m[1].start, 6u);
  EXPECT_EQ(m[1].end, 11u);
  EXPECT_EQ(m[1].length, 5u);
  // An empty needle is found at the very start with a result of 1, so one entry is enough. A
  // needle that does not occur gives 0.
  EXPECT_EQ(cs->collation_ops->find(cs, "abc", 3, "", 0, m, 1), 1u);
  EXPECT_EQ(m[0].end, 0u);
  EXPECT_EQ(cs->collation_ops->find(cs, "abc", 3, "abcd", 4, m, 2), 0u);
  EXPECT_EQ(cs->collation_ops->find(cs, "abc", 3, "x", 1, m, 2), 0u);
  const CHARSET_INFO *bin = collation("latin1_bin");
  EXPECT_EQ(bin->collation_ops->find(bin, "Hello World", 11, "WORLD", 5, m, 2), 0u);

  // casecmp takes no lengths and reads up to the NUL. The temporary strings behind c_str() live
  // until the end of the full expression, which is long enough for the call.
  EXPECT_EQ(cs->collation_ops->casecmp(cs, latin1("élan").c_str(), latin1("ÉLAN").c_str()), 0);
  EXPECT_LT(cs->collation_ops->casecmp(cs, "abc", "ABD"), 0);
  EXPECT_GT(cs->collation_ops->casecmp(cs, "abcd", "ABC"), 0);
  EXPECT_EQ(bin->collation_ops->casecmp(bin, "abc", "ABC"), 1);
}

TEST(SingleByteCollation, HashIgnoresTrailingSpacesExceptInBinary) {
  for (const char *name : {"latin1_swedish_ci", "latin1_bin", "latin1_german2_ci",
                           "latin2_czech_cs", "cp1250_czech_cs", "tis620_thai_ci"}) {
    const CHARSET_INFO *cs = collation(name);
    // Strings that are equal when padded must hash equal, or a lookup by hash would miss one of
    // them.
    EXPECT_EQ(hash(cs, "abc"), hash(cs, "abc   ")) << name;
    // A hash may collide in general; this pair checks that the last letter takes part in it.
    EXPECT_NE(hash(cs, "abc"), hash(cs, "abd")) << name;
  }
  const CHARSET_INFO *bin = collation("binary");
  // binary treats "abc" and "abc " as different strings, so the space has to enter the hash.
  EXPECT_NE(hash(bin, "abc"), hash(bin, "abc "));
  // latin2_czech_cs ignores trailing tabs too
  const CHARSET_INFO *czech = collation("latin2_czech_cs");
  // Equal hashes are required only of equal strings, so that premise is checked first and the test
  // stops if it does not hold.
  ASSERT_EQ(compare(czech, "ab\t \t", "ab"), 0);
  EXPECT_EQ(hash(czech, "ab\t \t"), hash(czech, "ab"));
  const CHARSET_INFO *ci = collation("latin1_swedish_ci");
  EXPECT_EQ(hash(ci, "ABC"), hash(ci, "abc"));
}
