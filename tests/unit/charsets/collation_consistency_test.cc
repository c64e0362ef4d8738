// The operations of a collation agree with each other: strings that compare equal hash equal
// and have equal sort keys, and sort keys of one room order strings as the padded comparison
// does. Checked over generated strings: every short string over a repertoire, random longer
// ones, and, for every single-byte collation, every byte alone and next to a few probes.
#include <string.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "charset_test_support.h"

using charset_test::collation;
using charset_test::sign;

namespace {

const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

std::string hex(const std::string &s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "'";
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + "'";
}

std::string without_trailing(std::string s, char c) {
  while (!s.empty() && s.back() == c) s.pop_back();
  return s;
}

// The strings of one collation with their keys (one room for all) and hashes.
class Consistency {
 public:
  // The Czech keys end each level with a value of its own: a few bytes more (slack) than
  // their sort_key_length hold them whole.
  Consistency(const CHARSET_INFO *cs, const std::vector<std::string> &texts, size_t max_length,
              size_t slack = 8)
      : cs_(cs),
        ops_(cs->collation_ops),
        room_(ops_->sort_key_length(cs, max_length) + slack),
        texts_(texts),
        keys_(texts.size(), std::string(room_, '\0')),
        hashes_(texts.size()) {
    for (size_t i = 0; i < texts_.size(); i++) {
      const std::string &t = texts_[i];
      EXPECT_EQ(ops_->sort_key(cs_, reinterpret_cast<unsigned char *>(keys_[i].data()), room_,
                               bytes(t), t.size()),
                room_);
      uint32_t nr1 = 1, nr2 = 4;
      ops_->hash(cs_, bytes(t), t.size(), &nr1, &nr2);
      hashes_[i] = (uint64_t{nr1} << 32) | nr2;
    }
  }

  int padded(const std::string &a, const std::string &b) const {
    return sign(ops_->compare_padded(cs_, bytes(a), a.size(), bytes(b), b.size(), 0));
  }
  int plain(const std::string &a, const std::string &b) const {
    return sign(ops_->compare(cs_, bytes(a), a.size(), bytes(b), b.size(), 0));
  }

  // Sorted by key, each string against the next one (which finds every pair of equal keys
  // with unequal hashes or comparisons), then random pairs.
  void check(std::mt19937 &random, size_t pairs) {
    std::vector<size_t> order(texts_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [this](size_t x, size_t y) {
      return memcmp(keys_[x].data(), keys_[y].data(), room_) < 0;
    });
    for (size_t i = 1; i < order.size(); i++) check_pair(order[i - 1], order[i]);
    std::uniform_int_distribution<size_t> pick(0, texts_.size() - 1);
    for (size_t i = 0; i < pairs; i++) check_pair(pick(random), pick(random));
  }

  void check_pair(size_t i, size_t j) {
    const std::string &a = texts_[i], &b = texts_[j];
    int p = padded(a, b), c = plain(a, b);
    int k = sign(memcmp(keys_[i].data(), keys_[j].data(), room_));
    const char *fault = nullptr;
    if (p != -padded(b, a) || c != -plain(b, a)) {
      fault = "comparison not antisymmetric";
    } else if (c == 0 && p != 0) {
      fault = "equal strings differ when padded";
    } else if (p == 0 && hashes_[i] != hashes_[j]) {
      fault = "strings equal when padded hash apart";
    } else if (p != k && !(k == 0 && keys_tie_on_trailing_nuls(a, b))) {
      fault = "sort keys order unlike the padded comparison";
    }
    if (fault != nullptr && failures_++ < 5) {
      ADD_FAILURE() << cs_->collation_name << ": " << fault << ": " << hex(a) << " vs " << hex(b)
                    << " (compare " << c << ", padded " << p << ", keys " << k << ")";
    }
  }

 private:
  // binary pads its keys with 0x00 and compares without padding: a key cannot tell trailing
  // NULs, so such strings may have equal keys while they compare unequal.
  bool keys_tie_on_trailing_nuls(const std::string &a, const std::string &b) const {
    return strcmp(cs_->collation_name, "binary") == 0 &&
           without_trailing(a, '\0') == without_trailing(b, '\0');
  }

  const CHARSET_INFO *cs_;
  const COLLATION_OPS *ops_;
  size_t room_;
  std::vector<std::string> texts_;
  std::vector<std::string> keys_;
  std::vector<uint64_t> hashes_;
  int failures_ = 0;
};

// Every string of up to `length` symbols of the alphabet.
void add_every_string(std::vector<std::string> &out, const std::string &alphabet, size_t length) {
  std::vector<std::string> level{""};
  out.push_back("");
  for (size_t n = 1; n <= length; n++) {
    std::vector<std::string> next;
    for (const std::string &s : level) {
      for (char c : alphabet) next.push_back(s + c);
    }
    out.insert(out.end(), next.begin(), next.end());
    level.swap(next);
  }
}

void add_random(std::vector<std::string> &out, const std::string &alphabet, size_t count,
                size_t max_length, std::mt19937 &random) {
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<size_t> symbol(0, alphabet.size() - 1);
  for (size_t i = 0; i < count; i++) {
    std::string s(length(random), ' ');
    for (char &c : s) c = alphabet[symbol(random)];
    out.push_back(s);
  }
}

// tis620: consonants, leading vowels, following, above and below vowels, tone marks and the
// other signs that count at the second level, Thai digits, ASCII of both cases, space and NUL.
const std::string kThai = std::string(
                              "\xA1\xA2\xA4\xB9\xCE"              // consonants
                              "\xE0\xE1\xE4"                      // leading vowels
                              "\xD0\xD2\xD3\xD4\xD8"              // other vowels
                              "\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE"  // second-level signs
                              "\xF0\xF1\xF2\xF8\xF9"              // Thai digits
                              "aA1 ") +
                          std::string(1, '\0');

TEST(CollationConsistency, ThaiEqualStringsHashAndSortEqual) {
  const CHARSET_INFO *cs = collation("tis620_thai_ci");
  ASSERT_NE(cs, nullptr);
  std::mt19937 random(620);
  std::vector<std::string> texts;
  add_every_string(texts, kThai, 3);
  add_random(texts, kThai, 20000, 12, random);
  // The weight of a moved sign depends on the letters before it and wraps after 31 of them.
  add_random(texts, "\xA1\xE0\xE8\xEE\xF1\xF8 a", 4000, 48, random);
  Consistency(cs, texts, 48, 0).check(random, 200000);
}

TEST(CollationConsistency, ThaiSignsDigitsAndSpaces) {
  const CHARSET_INFO *cs = collation("tis620_thai_ci");
  ASSERT_NE(cs, nullptr);
  struct Case {
    std::string a;
    std::string b;
    int order;  // sign of the padded comparison
  };
  const Case cases[] = {
      {"\xA1\xE8", "\xA1\xF2", 1},          // ก่ and ก๒: a tone mark is not a digit
      {"\xA1\xE8", "\xA1\xF2\xF0", -1},     // ก่ and ก๒๐: its weight sorts as that digit
      {"\xA1\xE8  ", "\xA1\xE8", 0},        // trailing spaces after a tone mark
      {"\xE0\xA1", "\xA1\xE0", 0},          // a leading vowel sorts after its consonant
      {"\xA1\xE8\xD2", "\xA1\xD2\xE8", 0},  // a tone mark counts after its consonant
      {"\xA1\xE8\xA1", "\xA1\xA1\xE8", 1},  // ... so the consonant it follows counts
      {"A\xA1", "a\xA1", 0},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1},  // NUL is a character
      {"\xEE", "", -1},  // a sign whose weight wraps to 0 (below a space) at the start
  };
  std::vector<std::string> texts;
  for (const Case &c : cases) {
    texts.push_back(c.a);
    texts.push_back(c.b);
  }
  Consistency consistency(cs, texts, 8, 0);
  for (size_t i = 0; i < texts.size(); i += 2) {
    const Case &c = cases[i / 2];
    SCOPED_TRACE(hex(c.a) + " vs " + hex(c.b));
    EXPECT_EQ(consistency.padded(c.a, c.b), c.order);
    consistency.check_pair(i, i + 1);
  }
}

// A key written over its own source is the key written elsewhere.
TEST(CollationConsistency, ThaiSortKeyInPlace) {
  const CHARSET_INFO *cs = collation("tis620_thai_ci");
  ASSERT_NE(cs, nullptr);
  std::vector<std::string> texts;
  add_every_string(texts, kThai, 3);
  for (const std::string &t : texts) {
    size_t room = cs->collation_ops->sort_key_length(cs, t.size() + 1);
    std::string apart(room, '\0'), in_place = t + std::string(room - t.size(), 'x');
    cs->collation_ops->sort_key(cs, reinterpret_cast<unsigned char *>(apart.data()), room, bytes(t),
                                t.size());
    unsigned char *buffer = reinterpret_cast<unsigned char *>(in_place.data());
    cs->collation_ops->sort_key(cs, buffer, room, buffer, t.size());
    ASSERT_EQ(in_place, apart) << hex(t);
  }
}

// Every byte alone, every byte before and after a few probes (space, tab, NUL, letters of both
// cases, a high byte), and random strings over a sample of bytes.
TEST(CollationConsistency, EverySingleByteCollation) {
  const std::string probes = std::string(" \t\0aA\xA0\xFF", 7);
  std::string sample = std::string(" \t\0aAbBzZ09_.", 13);
  for (int c = 0x80; c < 256; c += 9) sample += static_cast<char>(c);
  std::vector<std::string> texts;
  for (int c = 0; c < 256; c++) {
    std::string byte(1, static_cast<char>(c));
    texts.push_back(byte);
    for (char p : probes) {
      texts.push_back(byte + p);
      texts.push_back(p + byte);
    }
  }
  for (const CHARSET_INFO *cs : charset_test::single_byte_collations()) {
    SCOPED_TRACE(cs->collation_name);
    std::mt19937 random(cs->number);
    std::vector<std::string> own = texts;
    add_random(own, sample, 3000, 8, random);
    Consistency(cs, own, 8).check(random, 10000);
  }
}

}  // namespace
