// Escaping at descriptor level: both modes, multi-byte characters whose second byte is 0x5C or
// 0x27, lone lead bytes, the room limit, and the byte-at-a-time and word-at-a-time paths.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "charsets/escape.h"
#include "charsets/mb_descriptors.h"
#include "quarn.h"

namespace {

const CHARSET_INFO *cs(uint32_t number) {
  for (size_t i = 0; i < quarn::charsets_multibyte_count; i++)
    if (compiled_charsets_multibyte[i].number == number) return &compiled_charsets_multibyte[i];
  return nullptr;
}

// A single-byte descriptor: no valid_mbchar_len, so every byte is a character.
CHARSET_OPS single_byte_ops{};
CHARSET_INFO single_byte = [] {
  CHARSET_INFO c{};
  c.number = 250;
  c.charset_name = "single";
  c.collation_name = "single_test";
  c.min_char_len = c.max_char_len = 1;
  c.charset_ops = &single_byte_ops;
  return c;
}();

std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int c : bytes) s.push_back(static_cast<char>(c));
  return s;
}

// The output up to the terminating NUL, which must be there (the output may hold NULs itself).
std::string written(const std::string &out, size_t n) {
  if (n == ESCAPE_OVERFLOW) return std::string(out.c_str());
  EXPECT_EQ(out[n], '\0');
  return out.substr(0, n);
}

std::string backslashes(const CHARSET_INFO *d, const std::string &in, size_t room = 0,
                        size_t *result = nullptr) {
  std::string out(2 * in.size() + 1 + 16, '\x7E');
  size_t n = escape_with_backslashes(d, out.data(), room, in.data(), in.size());
  if (result) *result = n;
  return written(out, n);
}

std::string doubling(const CHARSET_INFO *d, const std::string &in, size_t room = 0,
                     size_t *result = nullptr) {
  std::string out(2 * in.size() + 1 + 16, '\x7E');
  size_t n = escape_quotes_by_doubling(d, out.data(), room, in.data(), in.size());
  if (result) *result = n;
  return written(out, n);
}

struct Case {
  const char *what;
  const CHARSET_INFO *cs;
  std::string in, backslash_out, doubling_out;
};

TEST(Escape, BothModes) {
  const CHARSET_INFO *big5 = cs(1), *cp932 = cs(95), *gbk = cs(28), *sjis = cs(13), *utf8 = cs(33),
                     *ujis = cs(12);
  const Case cases[] = {
      {"single-byte specials", &single_byte, b({'a', '\'', '\\', 0, 'b'}),
       b({'a', '\\', '\'', '\\', '\\', '\\', '0', 'b'}), b({'a', '\'', '\'', '\\', 0, 'b'})},
      {"controls and double quote", &single_byte, "\n\r\x1A\"", "\\n\\r\\Z\\\"", "\n\r\x1A\""},
      {"single-byte high bytes are plain", &single_byte, b({0xBF, '\''}), b({0xBF, '\\', '\''}),
       b({0xBF, '\'', '\''})},
      // second byte 0x5C: the character stays whole
      {"big5 A4 5C", big5, b({0xA4, 0x5C}), b({0xA4, 0x5C}), b({0xA4, 0x5C})},
      {"cp932 81 5C", cp932, b({0x81, 0x5C, '\''}), b({0x81, 0x5C, '\\', '\''}),
       b({0x81, 0x5C, '\'', '\''})},
      {"gbk BF 5C", gbk, b({0xBF, 0x5C}), b({0xBF, 0x5C}), b({0xBF, 0x5C})},
      {"sjis 95 5C", sjis, b({0x95, 0x5C}), b({0x95, 0x5C}), b({0x95, 0x5C})},
      // 0x27 after a lead byte is no trail: the lead is escaped, the quote too
      {"gbk BF 27", gbk, b({0xBF, 0x27}), b({'\\', 0xBF, '\\', '\''}), b({0xBF, '\'', '\''})},
      {"big5 A4 27", big5, b({0xA4, 0x27}), b({'\\', 0xA4, '\\', '\''}), b({0xA4, '\'', '\''})},
      {"sjis 95 27", sjis, b({0x95, 0x27}), b({'\\', 0x95, '\\', '\''}), b({0x95, '\'', '\''})},
      {"cp932 81 27", cp932, b({0x81, 0x27}), b({'\\', 0x81, '\\', '\''}), b({0x81, '\'', '\''})},
      // an invalid lead byte at the end of the input
      {"sjis lone lead at end", sjis, b({'x', 0x95}), b({'x', '\\', 0x95}), b({'x', 0x95})},
      {"big5 lone lead at end", big5, b({0xA1}), b({'\\', 0xA1}), b({0xA1})},
      {"gbk lone lead at end", gbk, b({0x81}), b({'\\', 0x81}), b({0x81})},
      {"utf8 lone lead at end", utf8, b({0xC3}), b({'\\', 0xC3}), b({0xC3})},
      {"ujis cut three-byte form", ujis, b({0x8F, 0xA1}), b({'\\', 0x8F, '\\', 0xA1}),
       b({0x8F, 0xA1})},
      // bytes that start no character are plain bytes
      {"utf8 continuation byte", utf8, b({0x80, '\''}), b({0x80, '\\', '\''}),
       b({0x80, '\'', '\''})},
      {"utf8 character", utf8, "\xC3\xA9'", "\xC3\xA9\\'", "\xC3\xA9''"},
      {"sjis katakana is one byte", sjis, b({0xB1, '\\'}), b({0xB1, '\\', '\\'}), b({0xB1, '\\'})},
  };
  for (const Case &c : cases) {
    size_t n = 0;
    EXPECT_EQ(backslashes(c.cs, c.in, 0, &n), c.backslash_out) << c.what;
    EXPECT_EQ(n, c.backslash_out.size()) << c.what;
    EXPECT_EQ(doubling(c.cs, c.in, 0, &n), c.doubling_out) << c.what;
    EXPECT_EQ(n, c.doubling_out.size()) << c.what;
  }
}

TEST(Escape, RoomLimitReportsOverflowAndStillTerminates) {
  const CHARSET_INFO *sjis = cs(13);
  size_t n = 0;
  // room 4: at most 3 bytes before the NUL
  EXPECT_EQ(backslashes(sjis, "ab'", 4, &n), "ab");
  EXPECT_EQ(n, ESCAPE_OVERFLOW);
  EXPECT_EQ(backslashes(sjis, "ab'", 5, &n), "ab\\'");
  EXPECT_EQ(n, 4u);
  // a multi-byte character is never cut
  EXPECT_EQ(backslashes(sjis, b({'a', 0x95, 0x5C}), 3, &n), "a");
  EXPECT_EQ(n, ESCAPE_OVERFLOW);
  EXPECT_EQ(doubling(sjis, "''", 4, &n), "''");
  EXPECT_EQ(n, ESCAPE_OVERFLOW);
  // room 1: only the NUL
  EXPECT_EQ(backslashes(&single_byte, "x", 1, &n), "");
  EXPECT_EQ(n, ESCAPE_OVERFLOW);
  EXPECT_EQ(backslashes(&single_byte, "", 1, &n), "");
  EXPECT_EQ(n, 0u);
}

// Long inputs take the word-at-a-time path: a special byte at every position of a word, and a
// multi-byte character across a word boundary, give what the byte-wise rule gives.
TEST(Escape, LongTextMatchesTheByteWiseRule) {
  const CHARSET_INFO *sets[] = {&single_byte, cs(33), cs(13), cs(28), cs(1)};
  const std::string specials[] = {b({0}),          "\n",       "\r",      "\x1A",   "\"", "'", "\\",
                                  b({0x95, 0x5C}), "\xC3\xA9", b({0x7F}), b({0x1F})};
  for (const CHARSET_INFO *d : sets) {
    for (const std::string &sp : specials) {
      for (size_t pos = 0; pos < 24; pos++) {
        std::string in = std::string(pos, 'a') + sp + std::string(40, 'z');
        // the reference: escape each piece alone and join
        std::string expect = std::string(pos, 'a') + backslashes(d, sp) + std::string(40, 'z');
        ASSERT_EQ(backslashes(d, in), expect) << d->collation_name << " at " << pos;
        std::string expect_d = std::string(pos, 'a') + doubling(d, sp) + std::string(40, 'z');
        ASSERT_EQ(doubling(d, in), expect_d) << d->collation_name << " at " << pos;
      }
    }
  }
}

// Texts of many pieces, plain runs of every length between specials and multi-byte
// characters, so that words are cut at every offset and several specials share a word: the
// result is the pieces escaped alone and joined; with less room, a prefix of it that ends
// between characters, and nothing is written past the room.
TEST(Escape, ManySpecialsPerWordAndEveryRoom) {
  const CHARSET_INFO *sets[] = {&single_byte, cs(33), cs(13), cs(28), cs(1)};
  const std::string specials[] = {
      "'",        "\\",           b({0}),         "\n", b({0x95, 0x5C}), b({0x82, 0x27}),
      "\xC3\xA9", "\xE4\xB8\x80", b({0xA4, 0x5C})};
  std::mt19937 rng(13);
  for (const CHARSET_INFO *d : sets) {
    for (int round = 0; round < 60; round++) {
      std::vector<std::string> pieces;
      std::string in;
      while (in.size() < 48) {
        pieces.push_back(std::string(rng() % 13, char('a' + rng() % 26)));
        pieces.push_back(specials[rng() % std::size(specials)]);
        in += pieces[pieces.size() - 2] + pieces.back();
      }
      for (bool backslash : {true, false}) {
        auto run = [&](const std::string &text, size_t room, size_t *n) {
          return backslash ? backslashes(d, text, room, n) : doubling(d, text, room, n);
        };
        std::string expect;
        std::vector<size_t> boundaries = {0};
        for (const std::string &piece : pieces) {
          size_t n = 0;
          std::string escaped = run(piece, 0, &n);
          // a piece of several characters may be cut between them: allow every cut within it
          for (size_t i = 1; i <= escaped.size(); i++) boundaries.push_back(expect.size() + i);
          expect += escaped;
        }
        size_t n = 0;
        ASSERT_EQ(run(in, 0, &n), expect) << d->collation_name;
        for (size_t room = 1; room <= expect.size() + 1; room++) {
          std::string out(2 * in.size() + 1 + 16, '\x7E');
          n = backslash ? escape_with_backslashes(d, out.data(), room, in.data(), in.size())
                        : escape_quotes_by_doubling(d, out.data(), room, in.data(), in.size());
          const std::string got = written(out, n);
          ASSERT_EQ(expect.compare(0, got.size(), got), 0) << d->collation_name << " room " << room;
          ASSERT_LT(got.size(), room);
          ASSERT_EQ(n == ESCAPE_OVERFLOW, room <= expect.size()) << room;
          for (size_t i = room; i < out.size(); i++) ASSERT_EQ(out[i], '\x7E') << "room " << room;
        }
      }
    }
  }
}

TEST(Escape, Ucs2NeverReadsPastAnOddEnd) {
  const CHARSET_INFO *ucs2 = cs(35);
  size_t n = 0;
  std::string in = b({0x00, '\'', 0x27});  // a character, then a lone byte
  std::string out = backslashes(ucs2, in, 0, &n);
  EXPECT_EQ(out, b({0x00, '\'', '\\', 0x27}));  // the pair is copied whole, the lone byte escaped
  EXPECT_EQ(n, 4u);
}

}  // namespace
