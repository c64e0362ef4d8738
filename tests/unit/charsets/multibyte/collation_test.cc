// Collations of the multi-byte sets: the binary table, the East Asian orderings, utf8 and ucs2
// general, LIKE ranges and matches, find and hash.
#include <gtest/gtest.h>

#include <algorithm>

#include "charsets/mb_tables.h"
#include "mb_test_support.h"

using mbtest::bytes;
using mbtest::cs;

namespace {

int compare(const CHARSET_INFO *d, const std::string &a, const std::string &b,
            bool prefix = false) {
  return d->collation_ops->compare(d, reinterpret_cast<const unsigned char *>(a.data()), a.size(),
                                   reinterpret_cast<const unsigned char *>(b.data()), b.size(),
                                   prefix);
}
int padded(const CHARSET_INFO *d, const std::string &a, const std::string &b) {
  return d->collation_ops->compare_padded(
      d, reinterpret_cast<const unsigned char *>(a.data()), a.size(),
      reinterpret_cast<const unsigned char *>(b.data()), b.size(), 0);
}
std::string key(const CHARSET_INFO *d, const std::string &s, size_t room) {
  std::string k(room, '\x7F');
  d->collation_ops->sort_key(d, reinterpret_cast<unsigned char *>(k.data()), room,
                             reinterpret_cast<const unsigned char *>(s.data()), s.size());
  return k;
}
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
int like(const CHARSET_INFO *d, const std::string &text, const std::string &pattern) {
  return d->collation_ops->wildcard_compare(d, text.data(), text.data() + text.size(),
                                            pattern.data(), pattern.data() + pattern.size(), '\\',
                                            '_', '%');
}

TEST(Collation, Utf8GeneralIgnoresCaseAndAccents) {
  const CHARSET_INFO *d = cs(33);
  EXPECT_EQ(compare(d, "\xC3\xA9", "E"), 0);
  EXPECT_EQ(compare(d, "\xC3\xA9t\xC3\xA9", "ETE"), 0);
  EXPECT_LT(compare(d, "a", "B"), 0);
  EXPECT_GT(compare(d, "ab", "a"), 0);
  EXPECT_EQ(compare(d, "ab", "a", true), 0);
  EXPECT_EQ(padded(d, "a  ", "A"), 0);
  EXPECT_LT(padded(d, "a\x01", "a"), 0);
  EXPECT_EQ(key(d, "\xC3\xA9", 2), bytes({0x00, 0x45}));
  EXPECT_EQ(key(d, "a", 5), bytes({0x00, 0x41, 0x00, 0x20, 0x00}));
  // keys order as compare does
  const std::string words[] = {"zebra", "\xC3\x89t\xC3\xA9", "apple", "Apfel", "\xE4\xB8\x80", "e"};
  for (const auto &a : words)
    for (const auto &b : words)
      EXPECT_EQ(sign(key(d, a, 20).compare(key(d, b, 20))), sign(compare(d, a, b))) << a << b;
  // a room of sort_key_length never cuts a key short
  std::string ascii = "abcdef";
  size_t room = d->collation_ops->sort_key_length(d, ascii.size());
  EXPECT_GE(room, 2 * ascii.size());
  uint32_t n1 = 1, n2 = 4, m1 = 1, m2 = 4;
  d->collation_ops->hash(d, reinterpret_cast<const unsigned char *>("\xC3\xA9 "), 3, &n1, &n2);
  d->collation_ops->hash(d, reinterpret_cast<const unsigned char *>("E"), 1, &m1, &m2);
  EXPECT_EQ(n1, m1);
  EXPECT_EQ(n2, m2);
  EXPECT_FALSE(d->collation_ops->propagate(d, nullptr, 0));
  EXPECT_EQ(d->collation_ops->casecmp(d, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"), 0);
  EXPECT_NE(d->collation_ops->casecmp(d, "\xC3\xA9", "e"), 0);
}

TEST(Collation, Ucs2GeneralAndBin) {
  const CHARSET_INFO *ci = cs(35), *bin = cs(90);
  std::string e_acute = bytes({0x00, 0xE9}), big_e = bytes({0x00, 'E'}), a = bytes({0x00, 'a'});
  EXPECT_EQ(compare(ci, e_acute, big_e), 0);
  EXPECT_NE(compare(bin, e_acute, big_e), 0);
  EXPECT_EQ(key(ci, e_acute, 4), bytes({0x00, 'E', 0x00, ' '}));
  EXPECT_EQ(padded(bin, a + bytes({0x00, ' '}), a), 0);
  EXPECT_GT(padded(bin, a + bytes({0x01, 0x00}), a), 0);
  EXPECT_LT(padded(bin, a + bytes({0x00, 0x10}), a), 0);
  EXPECT_EQ(key(bin, a, 4), bytes({0x00, 'a', 0x00, ' '}));
  EXPECT_EQ(like(ci, bytes({0, 'x', 0, 0xE9, 0, 'z'}), bytes({0, 'X', 0, '_', 0, 'Z'})), 0);
  EXPECT_EQ(like(ci, bytes({0, 'x', 0, 0xE9, 0, 'z'}), bytes({0, '%', 0, 'E', 0, '%'})), 0);
  EXPECT_NE(like(bin, bytes({0, 'x', 0, 0xE9}), bytes({0, '%', 0, 'E'})), 0);
}

TEST(Collation, SjisOrdersTwoByteCharactersByCode) {
  const CHARSET_INFO *d = cs(13);
  EXPECT_LT(compare(d, bytes({0x88, 0x9F}), bytes({0x88, 0xA0})), 0);
  EXPECT_LT(compare(d, "A", bytes({0x88, 0x9F})), 0);
  EXPECT_EQ(compare(d, "abc", "ABC"), 0);
  EXPECT_EQ(key(d, bytes({'a', 0x95, 0x5C}), 5), bytes({'A', 0x95, 0x5C, ' ', ' '}));
  // a two-byte character that does not fit ends the key
  EXPECT_EQ(key(d, bytes({'a', 0x95, 0x5C}), 2), bytes({'A', ' '}));
  EXPECT_EQ(padded(d, bytes({0x95, 0x5C, ' '}), bytes({0x95, 0x5C})), 0);
}

TEST(Collation, Big5StrokeOrderKeepsEachBlockAndPutsTheRareBlockAfterTheFrequentOne) {
  const CHARSET_INFO *d = cs(1);
  // within a block: code order; the frequent block's last character sorts before the rare
  // block's first, and both before the rows between them
  EXPECT_LT(compare(d, bytes({0xA4, 0x40}), bytes({0xA4, 0x41})), 0);
  EXPECT_LT(compare(d, bytes({0xC6, 0x7E}), bytes({0xC9, 0x40})), 0);
  EXPECT_LT(compare(d, bytes({0xF9, 0xD5}), bytes({0xC6, 0xA1})), 0);
  std::string k1 = key(d, bytes({0xC9, 0x40}), 2), k2 = key(d, bytes({0xC6, 0xA1}), 2);
  EXPECT_LT(k1, k2);
  EXPECT_EQ(k1, bytes({0xC6, 0x7F}));
  // the mapping is one-to-one over every two-byte code
  std::vector<std::string> keys;
  for (int h = 0xA1; h <= 0xF9; h++)
    for (int t = 0x40; t <= 0xFE; t++)
      if (mbtest::valid(d, bytes({h, t}))) keys.push_back(key(d, bytes({h, t}), 2));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(Collation, GbkWeighsByItsOrderingTable) {
  const CHARSET_INFO *d = cs(28);
  auto weight = [](int h, int t) {
    int index = (t > 0x7F ? t - 0x41 : t - 0x40) + (h - 0x81) * 0xBE;
    return 0x8100 + quarn::gbk_order_table[index];
  };
  // every code's key is its weight, high byte first, and keys differ between codes
  std::vector<int> seen;
  for (int h = 0x81; h <= 0xFE; h++) {
    for (int t = 0x40; t <= 0xFE; t++) {
      if (t == 0x7F) continue;
      std::string k = key(d, bytes({h, t}), 2);
      int w = weight(h, t);
      ASSERT_EQ(k, bytes({w >> 8, w & 0xFF})) << std::hex << h << t;
      seen.push_back(w);
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_LT(compare(d, bytes({0xB0, 0xA1}), bytes({0x81, 0x40})), 0);  // GB 2312 first
  EXPECT_GT(compare(d, bytes({0x81, 0x40}), "z"), 0);
}

TEST(Collation, MultiByteBinary) {
  const CHARSET_INFO *d = cs(88);  // sjis_bin
  EXPECT_LT(compare(d, "a", "b"), 0);
  EXPECT_GT(compare(d, "a", "A"), 0);
  EXPECT_EQ(compare(d, "abc", "ab", true), 0);
  EXPECT_GT(compare(d, "abc", "ab"), 0);
  EXPECT_EQ(padded(d, "ab  ", "ab"), 0);
  EXPECT_LT(padded(d, "ab\t", "ab"), 0);
  EXPECT_EQ(key(d, "ab", 4), "ab  ");
  EXPECT_EQ(d->collation_ops->casecmp(d, "a", "A"), 1);
  uint32_t n1 = 1, n2 = 4, m1 = 1, m2 = 4;
  d->collation_ops->hash(d, reinterpret_cast<const unsigned char *>("ab  "), 4, &n1, &n2);
  d->collation_ops->hash(d, reinterpret_cast<const unsigned char *>("ab"), 2, &m1, &m2);
  EXPECT_EQ(n1, m1);
}

TEST(Collation, LikeMatchesWholeCharacters) {
  struct Case {
    uint32_t number;
    std::string text, pattern;
    int result;
  };
  const Case cases[] = {
      // sjis: '_' consumes one whole two-byte character, whose trail byte is 0x5C
      {13, bytes({'a', 0x95, 0x5C, 'b'}), "a_b", 0},
      {13, bytes({'a', 0x95, 0x5C, 'b'}), "a__b", 1},
      {13, bytes({0x95, 0x5C}), bytes({0x95, '%'}), 1},  // a lead byte does not match half
      {13, bytes({'x', 0x95, 0x5C}), bytes({'%', 0x95, 0x5C}), 0},
      {13, "ABC", "a%c", 0},
      {88, "ABC", "a%c", 1},  // binary
      {88, "abc", "a%c", 0},
      {33, "\xC3\xA9t\xC3\xA9", "_T_", 0},
      {33, "\xC3\xA9t\xC3\xA9", "%e", 0},
      {83, "\xC3\xA9t\xC3\xA9", "%e", -1},
      {83, "\xC3\xA9t\xC3\xA9", "_t_", 0},
      {12, bytes({0x8F, 0xB0, 0xA1, 'z'}), "_z", 0},
      {1, "50%", "50\\%", 0},
      {1, "50x", "50\\%", 1},
      {1, "", "%", 0},
      {1, "", "_", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(like(cs(c.number), c.text, c.pattern), c.result)
        << cs(c.number)->collation_name << " " << c.pattern;
}

TEST(Collation, LikeRangeKeepsCharactersWholeAndFillsAfterAWildcard) {
  const CHARSET_INFO *sjis = cs(13), *bin = cs(88);
  char lo[8], hi[8];
  size_t lo_len, hi_len;
  std::string p = bytes({'a', 0x95, 0x5C, '%'});
  sjis->collation_ops->like_range(sjis, p.data(), p.size(), '\\', '_', '%', 8, lo, hi, &lo_len,
                                  &hi_len);
  EXPECT_EQ(std::string(lo, 3), bytes({'a', 0x95, 0x5C}));
  EXPECT_EQ(lo_len, 8u);
  EXPECT_EQ(hi_len, 8u);
  EXPECT_EQ(std::string(lo + 3, 5), std::string(5, '\0'));
  EXPECT_EQ(std::string(hi + 3, 5), std::string(5, '\xFF'));
  bin->collation_ops->like_range(bin, p.data(), p.size(), '\\', '_', '%', 8, lo, hi, &lo_len,
                                 &hi_len);
  EXPECT_EQ(lo_len, 3u);  // binary: the low key is what was written
  // a pattern without wildcards: both keys are the text padded with spaces
  std::string exact = "ab";
  sjis->collation_ops->like_range(sjis, exact.data(), 2, '\\', '_', '%', 4, lo, hi, &lo_len,
                                  &hi_len);
  EXPECT_EQ(std::string(lo, 4), "ab  ");
  EXPECT_EQ(std::string(hi, 4), "ab  ");
  EXPECT_EQ(lo_len, 2u);
  // a lead byte cut off by the pattern's end widens the range instead of ending a key in half
  std::string tail = bytes({'a', 0x95});
  sjis->collation_ops->like_range(sjis, tail.data(), tail.size(), '\\', '_', '%', 4, lo, hi,
                                  &lo_len, &hi_len);
  EXPECT_EQ(std::string(lo, 4), std::string("a") + std::string(3, '\0'));
  EXPECT_EQ(std::string(hi, 4), "a\xFF\xFF\xFF");
  // the walk takes at most room / max_char_len characters
  sjis->collation_ops->like_range(sjis, "abcd", 4, '\\', '_', '%', 4, lo, hi, &lo_len, &hi_len);
  EXPECT_EQ(lo_len, 2u);
  // utf8 fills the high key with the encoding of U+FFFF
  const CHARSET_INFO *utf8 = cs(33);
  char ulo[7], uhi[7];
  utf8->collation_ops->like_range(utf8, "a%", 2, '\\', '_', '%', 7, ulo, uhi, &lo_len, &hi_len);
  EXPECT_EQ(std::string(uhi, 7), "a\xEF\xBF\xBF\xEF\xBF\xBF");
}

TEST(Collation, Ucs2LikeRangeWorksOnTwoByteUnits) {
  const CHARSET_INFO *ci = cs(35), *bin = cs(90);
  char lo[8], hi[8];
  size_t lo_len, hi_len;
  // 'a', '_', 'b', '%': the one-character wildcard takes the lowest and highest characters
  std::string p = bytes({0, 'a', 0, '_', 0, 'b', 0, '%'});
  ci->collation_ops->like_range(ci, p.data(), p.size(), '\\', '_', '%', 8, lo, hi, &lo_len,
                                &hi_len);
  EXPECT_EQ(std::string(lo, 8), bytes({0, 'a', 0, 0, 0, 'b', 0, 0}));
  EXPECT_EQ(std::string(hi, 8), bytes({0, 'a', 0xFF, 0xFF, 0, 'b', 0xFF, 0xFF}));
  EXPECT_EQ(lo_len, 8u);
  EXPECT_EQ(hi_len, 8u);
  bin->collation_ops->like_range(bin, p.data(), p.size(), '\\', '_', '%', 8, lo, hi, &lo_len,
                                 &hi_len);
  EXPECT_EQ(lo_len, 6u);
  // no wildcard: the text padded with spaces; an escaped wildcard is a plain character
  std::string exact = bytes({0, 'a', 0, '\\', 0, '%'});
  ci->collation_ops->like_range(ci, exact.data(), exact.size(), '\\', '_', '%', 8, lo, hi, &lo_len,
                                &hi_len);
  EXPECT_EQ(std::string(lo, 8), bytes({0, 'a', 0, '%', 0, ' ', 0, ' '}));
  EXPECT_EQ(std::string(hi, 8), std::string(lo, 8));
  EXPECT_EQ(lo_len, 4u);
  // an odd last byte of the pattern is left out
  std::string odd = bytes({0, 'a', 0});
  ci->collation_ops->like_range(ci, odd.data(), odd.size(), '\\', '_', '%', 4, lo, hi, &lo_len,
                                &hi_len);
  EXPECT_EQ(lo_len, 2u);
  // hash: trailing spaces and case do not count under general
  uint32_t n1 = 1, n2 = 4, m1 = 1, m2 = 4;
  std::string a = bytes({0, 'a', 0, ' '}), big_a = bytes({0, 'A'});
  ci->collation_ops->hash(ci, reinterpret_cast<const unsigned char *>(a.data()), a.size(), &n1,
                          &n2);
  ci->collation_ops->hash(ci, reinterpret_cast<const unsigned char *>(big_a.data()), big_a.size(),
                          &m1, &m2);
  EXPECT_EQ(n1, m1);
  EXPECT_EQ(n2, m2);
}

TEST(Collation, FindReportsCharacterPositions) {
  const CHARSET_INFO *d = cs(13);
  std::string hay = bytes({0x95, 0x5C, 'a', 'b', 'c'});
  CHARSET_MATCH m[2];
  EXPECT_EQ(d->collation_ops->find(d, hay.data(), hay.size(), "bc", 2, m, 2), 2u);
  EXPECT_EQ(m[0].end, 3u);
  EXPECT_EQ(m[0].length, 2u);  // a two-byte character and 'a' come before
  EXPECT_EQ(m[1].start, 3u);
  EXPECT_EQ(m[1].end, 5u);
  // the 0x5C inside the first character is not found as a backslash
  EXPECT_EQ(d->collation_ops->find(d, hay.data(), hay.size(), "\\", 1, m, 2), 0u);
  EXPECT_EQ(d->collation_ops->find(d, hay.data(), hay.size(), "", 0, m, 1), 1u);
  EXPECT_EQ(d->collation_ops->find(d, "ab", 2, "abc", 3, m, 1), 0u);
}

// Trail bytes that are ASCII letters must not be folded: different characters stay different.
TEST(Collation, LetterTrailBytesAreNotCaseFolded) {
  const CHARSET_INFO *euckr = cs(19), *sjis = cs(13);
  std::string lower = bytes({0x81, 0x61}), upper = bytes({0x81, 0x41});  // two syllables
  EXPECT_NE(compare(euckr, lower, upper), 0);
  EXPECT_NE(key(euckr, lower, 2), key(euckr, upper, 2));
  EXPECT_EQ(compare(euckr, "ab", "AB"), 0);
  EXPECT_NE(sjis->collation_ops->casecmp(sjis, "\x83\x61", "\x83\x41"), 0);
  EXPECT_EQ(sjis->collation_ops->casecmp(sjis, "x\x83\x61", "X\x83\x61"), 0);
  // gb2312 keeps the table-driven comparison: its trail bytes are never letters
  EXPECT_EQ(compare(cs(24), "abc", "ABC"), 0);
  EXPECT_LT(compare(cs(24), bytes({0xB0, 0xA1}), bytes({0xB0, 0xA2})), 0);
}

TEST(Collation, MultiByteCasecmpComparesCharactersWhole) {
  const CHARSET_INFO *gbk = cs(28);
  EXPECT_EQ(gbk->collation_ops->casecmp(gbk, "abc", "ABC"), 0);
  EXPECT_EQ(gbk->collation_ops->casecmp(gbk,
                                        "\xBF\x5C"
                                        "a",
                                        "\xBF\x5C"
                                        "A"),
            0);
  EXPECT_NE(gbk->collation_ops->casecmp(gbk, "\xBF\x61", "\xBF\x41"), 0);  // trail bytes differ
  EXPECT_NE(gbk->collation_ops->casecmp(gbk, "ab", "abc"), 0);
}

}  // namespace
