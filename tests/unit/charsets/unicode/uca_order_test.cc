// Ordering under the Unicode collations: default weights, expansions, ignorable characters,
// implicit weights, tailored letters of several languages, padding, sort keys and hashes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "charsets/uca_scanner.h"
#include "uca_test_support.h"

using namespace ucatest;

namespace {

// ---------------------------------------------------------------- default table

struct SampleWeights {
  uint32_t code;
  // Expected weights in stored order, without the closing zero. An empty list means the character
  // stores nothing before its first zero.
  std::vector<uint16_t> weights;
};

// The pairs 0x41/0x61 and 0xE9/0xC9 expect equal weights, which is what makes the collation blind
// to case. U+00DF expects two weights, the expansion that the comparisons below rely on.
TEST(UcaDefaultTable, HoldsThePublishedPrimaryWeights) {
  const SampleWeights cases[] = {
      {0x0020, {0x0209}}, {0x0030, {0x0E29}}, {0x0041, {0x0E33}}, {0x0061, {0x0E33}},
      {0x0042, {0x0E4A}}, {0x00E9, {0x0E8B}}, {0x00C9, {0x0E8B}}, {0x00DF, {0x0FEA, 0x0FEA}},
      {0x0009, {0x0201}}, {0x002D, {0x0221}}, {0x0000, {}},       {0x0301, {}},  // ignorable
  };
  quarn::uca::Weights w(collation("utf8_unicode_ci"));
  for (const SampleWeights &c : cases) {
    unsigned count;
    const uint16_t *stored = w.of(c.code, &count);
    // Fatal because the loop below dereferences the pointer. Pages without stored weights are null
    // in the table, so the samples stay on pages that have them.
    ASSERT_NE(stored, nullptr) << std::hex << c.code;
    std::vector<uint16_t> got;
    // Both limits are needed: a zero ends a run shorter than the page's slot, while a run that
    // fills its slot has no zero and is ended by count alone. For U+00DF this collects 0x0FEA
    // twice.
    for (unsigned i = 0; i < count && stored[i] != 0; i++) got.push_back(stored[i]);
    EXPECT_EQ(got, c.weights) << "U+" << std::hex << c.code;
  }
}

TEST(UcaDefaultTable, PageShapes) {
  using quarn::uca::weight_lengths;
  using quarn::uca::weight_table;
  // The page is the high byte of a 16-bit code, so 256 pages cover U+0000 to U+FFFF.
  for (unsigned page = 0; page < 256; page++) {
    EXPECT_LE(weight_lengths[page], 8u) << page;
    // A length of zero and a null page must go together. A length without a page would lead to a
    // null read, and a page without a length could not be indexed.
    EXPECT_EQ(weight_lengths[page] == 0, weight_table[page] == nullptr) << page;
  }
  // the unified ideographs store no weights
  EXPECT_EQ(weight_table[0x4E], nullptr);
  EXPECT_EQ(weight_table[0x9F], nullptr);
  // Page 0x34 begins the extension ideographs at U+3400, which get computed weights just as the
  // unified ones do.
  EXPECT_EQ(weight_table[0x34], nullptr);
  // U+FDFA (18 weights in the published table) keeps the page's length
  EXPECT_EQ(weight_lengths[0xFD], 8);
  // Each character of a page takes as many slots as the page's length, here 8, so U+FDFA starts at
  // 0xFA * 8 = 2000.
  const uint16_t *fdfa = weight_table[0xFD] + 0xFA * 8;
  EXPECT_EQ(fdfa[0], 0x1387);
  // A nonzero eighth weight means that this run fills its slot and has no closing zero, so a
  // reader has to stop at the page's length.
  EXPECT_NE(fdfa[7], 0);
}

// ---------------------------------------------------------------- comparisons

struct Order {
  const char *a;
  const char *b;
  int expected;  // sign of compare(a, b)
};

// Checks each pair three ways: as given, swapped with the sign negated, and under padding. A pair
// belongs in such a list only if padding does not change its result. "a" against "a\t" would not
// fit, since the tab weighs less than the space that pads the shorter string.
void expect_orders(const std::vector<std::string> &names, const std::vector<Order> &cases) {
  for (const std::string &name : names) {
    const CHARSET_INFO *cs = collation(name);
    // A fatal assertion leaves only this helper, so the remaining names are skipped while the
    // calling test goes on to its next list.
    ASSERT_NE(cs, nullptr) << name;
    for (const Order &c : cases) {
      // Compared for equality with the expected sign, so the lists must use exactly -1, 0 or 1.
      EXPECT_EQ(compare(cs, c.a, c.b), c.expected)
          << name << ": '" << c.a << "' vs '" << c.b << "'";
      EXPECT_EQ(compare(cs, c.b, c.a), -c.expected)
          << name << ": '" << c.b << "' vs '" << c.a << "'";
      EXPECT_EQ(compare_padded(cs, c.a, c.b), c.expected) << name << " padded: '" << c.a << "'";
    }
  }
}

// Equality here means equal weight sequences, not equal lengths: "ßa" and "ssa" both give 0x0FEA
// 0x0FEA 0x0E33. Ignorable characters add no weight, so they vanish from the middle of a string as
// well as from its end.
TEST(UcaCompare, DefaultOrderIgnoresCaseAndAccents) {
  // The literal with \x01 is split before its "b" because b is a hex digit and would otherwise be
  // read as part of the escape.
  expect_orders(both("unicode_ci"),
                {
                    {"a", "A", 0},
                    {"a", "á", 0},
                    {"Résumé", "resume", 0},
                    {"ß", "ss", 0},  // expansion: two weights
                    {"ßa", "ssa", 0},
                    {"ß", "s", 1},
                    {"æ", "ae", 1},  // its own letter in the default table
                    {"a", "b", -1},
                    {"ab", "b", -1},
                    {"abc", "abd", -1},
                    {"ab", "abc", -1},  // shorter sorts first
                    {"", "a", -1},
                    {"9", "a", -1},   // digits before letters
                    {"\t", " ", -1},  // tab weighs less than space
                    {"-", "a", -1},
                    {"a\x01"
                     "b",
                     "ab", 0},                  // control characters are ignorable
                    {"e\xCC\x81", "e", 0},      // so are combining marks
                    {"z", "\xE4\xB8\x80", -1},  // letters before ideographs (implicit weights)
                    {"\xE4\xB8\x80", "\xE4\xB8\x81", -1},  // U+4E00 < U+4E01
                    {"\xE4\xB8\x80", "\xE3\x90\x80", -1},  // unified U+4E00 before extension U+3400
                    {"\xE3\x90\x80", "\xEE\x80\x80", -1},  // extension before private use
                    {"Ω", "ω", 0},
                    {"я", "Я", 0},
                    {"z", "α", -1},
                });
}

TEST(UcaCompare, TrailingSpacesMatterOnlyWithoutPadding) {
  for (const std::string &name : both("unicode_ci")) {
    const CHARSET_INFO *cs = collation(name);
    // Without padding, the two spaces add two weights of 0x0209 that the shorter string cannot
    // match.
    EXPECT_NE(compare(cs, "abc", "abc  "), 0) << name;
    // Padding extends the shorter string with the space weight 0x0209, which cancels the trailing
    // spaces of the other.
    EXPECT_EQ(compare_padded(cs, "abc", "abc  "), 0) << name;
    EXPECT_EQ(compare_padded(cs, "abc  ", "ABC"), 0) << name;
    // The first space matches the padding, then padding 0x0209 meets tab 0x0201, so the shorter
    // string is the greater one.
    EXPECT_EQ(compare_padded(cs, "abc", "abc \t"), 1) << name;  // tab weighs below space
    // The opposite case: padding 0x0209 meets "a" with 0x0E33, so the shorter string is the lesser
    // one.
    EXPECT_EQ(compare_padded(cs, "abc", "abc a"), -1) << name;
    EXPECT_EQ(compare_padded(cs, "abc x", "abc"), 1) << name;
    EXPECT_EQ(compare_padded(cs, "", "   "), 0) << name;
  }
}

// The last argument of compare, 1 here, treats the second string as a prefix to be matched. The
// three checks show where that tolerance ends.
TEST(UcaCompare, PrefixFlagAcceptsALongerFirstString) {
  for (const std::string &name : both("unicode_ci")) {
    const CHARSET_INFO *cs = collation(name);
    std::string a = in(cs, "Abcdef"), b = in(cs, "abc"), c = in(cs, "abd");
    // The second string runs out after three equal weights, so the remaining "def" is not counted.
    EXPECT_EQ(cs->collation_ops->compare(cs, u(a), a.size(), u(b), b.size(), 1), 0) << name;
    // A difference before the second string ends still decides: "c" against "d" in third place.
    EXPECT_LT(cs->collation_ops->compare(cs, u(a), a.size(), u(c), c.size(), 1), 0) << name;
    // The flag works one way only. When the first string is the one that ends early, it still
    // sorts lower.
    EXPECT_LT(cs->collation_ops->compare(cs, u(b), b.size(), u(a), a.size(), 1), 0) << name;
  }
}

TEST(UcaCompare, Ucs2IgnoresAFinalOddByte) {
  const CHARSET_INFO *cs = collation("ucs2_unicode_ci");
  // Explicit lengths are needed because the literals contain zero bytes, which would end a plain C
  // string at once. The fifth byte is half of a two-byte character.
  std::string a("\0a\0b", 4), odd("\0a\0b\0", 5), odd2("\0A\0B\x7F", 5);
  EXPECT_EQ(cs->collation_ops->compare(cs, u(a), a.size(), u(odd), odd.size(), 0), 0);
  // The stray bytes differ, 0x7F against 0x00, and the strings still compare equal, so the odd
  // byte carries no weight.
  EXPECT_EQ(cs->collation_ops->compare(cs, u(odd2), odd2.size(), u(odd), odd.size(), 0), 0);
  unsigned char k1[8], k2[8];
  // Eight bytes hold four weights: 0x0E33 and 0x0E4A for the letters, then the space weight twice.
  // A stray byte that was weighed would show up in the third place.
  cs->collation_ops->sort_key(cs, k1, 8, u(odd), odd.size());
  cs->collation_ops->sort_key(cs, k2, 8, u(a), a.size());
  EXPECT_EQ(memcmp(k1, k2, 8), 0);
}

TEST(UcaCompare, Utf8StopsAtABadSequence) {
  const CHARSET_INFO *cs = collation("utf8_unicode_ci");
  // The literal is split after \xFF because "c" is a hex digit and would be taken into the escape.
  std::string good = "ab",
              bad =
                  "ab\xFF"
                  "c",
              cut = "ab\xE4\xB8";
  // Scanning ends at 0xFF, so the "c" behind it is never weighed and both strings amount to "ab".
  EXPECT_EQ(cs->collation_ops->compare(cs, u(good), good.size(), u(bad), bad.size(), 0), 0);
  // The last two bytes begin a three-byte character that never finishes. They end the string in
  // the same way as an invalid byte.
  EXPECT_EQ(cs->collation_ops->compare(cs, u(good), good.size(), u(cut), cut.size(), 0), 0);
}

// ---------------------------------------------------------------- tailorings

TEST(UcaTailoring, OrdersTheLettersOfEachLanguage) {
  // Only ñ is a separate letter here. "ch" and "ll" are ordinary pairs, so "ch" comes before "cz"
  // because h is below z.
  expect_orders(both("spanish_ci"), {{"n", "ñ", -1},
                                     {"ñ", "o", -1},
                                     {"ñ", "Ñ", 0},
                                     {"nz", "ña", -1},
                                     {"ch", "cz", -1},
                                     {"ll", "lz", -1}});
  // Here "ch" and "ll" are units with weights of their own, after any c or l followed by another
  // letter: "cz" now precedes "ch", the reverse of the list above. A unit exists only in the case
  // forms the rules give, so "cH" starts with the plain weight of c and sorts below "Ch".
  expect_orders(both("spanish2_ci"), {{"cz", "ch", -1},
                                      {"ch", "d", -1},
                                      {"ch", "CH", 0},
                                      {"Ch", "cH", 1},  // "cH" is no unit: c then h
                                      {"lz", "ll", -1},
                                      {"ll", "m", -1},
                                      {"LL", "ll", 0},
                                      {"n", "ñ", -1},
                                      {"ñ", "o", -1}});
  // The unit "ch" sits between h and i, so even "hz" precedes it, although "ch" begins with a c.
  expect_orders(both("czech_ci"), {{"h", "ch", -1},
                                   {"hz", "ch", -1},
                                   {"ch", "i", -1},
                                   {"CH", "ch", 0},
                                   {"c", "č", -1},
                                   {"č", "d", -1},
                                   {"r", "ř", -1},
                                   {"ř", "s", -1},
                                   {"z", "ž", -1},
                                   {"cz", "ch", -1}});  // "cz" is c, z: below h
  expect_orders(both("slovak_ci"), {{"h", "ch", -1},
                                    {"ch", "i", -1},
                                    {"a", "ä", -1},
                                    {"ä", "b", -1},
                                    {"o", "ô", -1},
                                    {"ô", "p", -1}});
  // "aa" is a unit with the weight of å, the last letter here, which is why "ab" sorts before
  // "aa". The letter ü shares the weight of y.
  expect_orders(both("danish_ci"), {{"z", "æ", -1},
                                    {"æ", "ä", 0},
                                    {"æ", "ø", -1},
                                    {"ø", "ö", 0},
                                    {"ø", "å", -1},
                                    {"å", "aa", 0},
                                    {"AA", "å", 0},
                                    {"ab", "aa", -1},
                                    {"y", "ü", 0}});
  // The same extra letters as in Danish but with å first, and "aa" is just two letters, so it
  // stays below å.
  expect_orders(both("swedish_ci"), {{"z", "å", -1},
                                     {"å", "ä", -1},
                                     {"ä", "æ", 0},
                                     {"ä", "ö", -1},
                                     {"ö", "ø", 0},
                                     {"y", "ü", 0},
                                     {"aa", "å", -1}});
  expect_orders(both("polish_ci"), {{"a", "ą", -1},
                                    {"ą", "b", -1},
                                    {"l", "ł", -1},
                                    {"ł", "m", -1},
                                    {"z", "ź", -1},
                                    {"ź", "ż", -1},
                                    {"Ż", "ż", 0},
                                    {"o", "ó", -1},
                                    {"ó", "p", -1}});
  // Dotless ı pairs with I, and dotted i is a later letter of its own: h, then ı = I, then i.
  expect_orders(both("turkish_ci"), {{"h", "ı", -1},
                                     {"ı", "I", 0},
                                     {"I", "i", -1},
                                     {"c", "ç", -1},
                                     {"ç", "d", -1},
                                     {"g", "ğ", -1},
                                     {"s", "ş", -1},
                                     {"u", "ü", -1},
                                     {"ü", "v", -1}});
  // Both z and ž are moved in front of t, and õ, ä, ö, ü lie between w and x.
  expect_orders(both("estonian_ci"), {{"s", "š", -1},
                                      {"š", "z", -1},
                                      {"z", "ž", -1},
                                      {"ž", "t", -1},
                                      {"w", "õ", -1},
                                      {"õ", "ä", -1},
                                      {"ä", "ö", -1},
                                      {"ö", "ü", -1},
                                      {"ü", "x", -1}});
  // A tailored letter may share a weight instead of getting a new place: y equals i, and ę stays
  // equal to e.
  expect_orders(both("lithuanian_ci"),
                {{"i", "y", 0}, {"c", "č", -1}, {"č", "d", -1}, {"e", "ę", 0}});
  expect_orders(both("roman_ci"), {{"i", "j", 0}, {"u", "v", 0}, {"J", "i", 0}});
  expect_orders(both("hungarian_ci"),
                {{"o", "ö", -1}, {"ö", "ő", 0}, {"ö", "p", -1}, {"u", "ü", -1}, {"ű", "ü", 0}});
  expect_orders(both("icelandic_ci"), {{"a", "á", -1},
                                       {"á", "b", -1},
                                       {"z", "þ", -1},
                                       {"þ", "æ", -1},
                                       {"æ", "ä", 0},
                                       {"æ", "ö", -1},
                                       {"ö", "å", -1}});
  expect_orders(both("esperanto_ci"), {{"c", "ĉ", -1}, {"ĉ", "d", -1}, {"u", "ŭ", -1}});
  expect_orders(both("latvian_ci"), {{"i", "y", -1}, {"y", "j", -1}, {"c", "č", -1}});
  expect_orders(both("romanian_ci"),
                {{"a", "ă", -1}, {"ă", "â", -1}, {"â", "b", -1}, {"ș", "ş", 0}, {"ș", "t", -1}});
  expect_orders(both("slovenian_ci"), {{"c", "č", -1}, {"č", "d", -1}, {"z", "ž", -1}});
  // Persian: letters move after their reset character
  expect_orders(both("persian_ci"), {{"\u0642", "\u06A9", -1}, {"\u06A9", "\u0643", -1}});
}

// Sort keys hold weights, not encoded characters, so a ucs2 key can be compared directly with a
// utf8 one. The samples cover plain letters, an expansion, an ideograph with implicit weights and
// the eight-weight U+FDFA.
TEST(UcaTailoring, LeavesOtherLettersAtTheirDefaultWeights) {
  const CHARSET_INFO *def = collation("utf8_unicode_ci");
  for (const char *name : {"utf8_spanish_ci", "ucs2_czech_ci", "utf8_persian_ci"}) {
    const CHARSET_INFO *cs = collation(name);
    for (const char *s : {"a", "Zebra", "é", "ß", "\xE4\xB8\x80", "\xEF\xB7\xBA"}) {
      // Forty bytes hold 20 weights, more than any sample needs, so the keys are not cut short and
      // end in padding.
      std::string key = sort_key(cs, s, 40), want = sort_key(def, s, 40);
      EXPECT_EQ(key, want) << name << " '" << s << "'";
    }
  }
}

TEST(UcaTailoring, DescriptorsCarryTheirNumbersAndTables) {
  // The upper-case name shows that the lookup ignores case.
  const CHARSET_INFO *es = collation("UTF8_SPANISH_CI");
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(es->number, 199u);
  EXPECT_EQ(collation("ucs2_spanish_ci")->number, 135u);
  EXPECT_EQ(collation("utf8_hungarian_ci")->number, 210u);
  EXPECT_EQ(collation("ucs2_unicode_ci")->number, 128u);
  // Four flags are masked but only three expected: the check also demands that CHARSET_PRIMARY is
  // clear.
  EXPECT_EQ(es->state & (CHARSET_STRNXFRM | CHARSET_UNICODE | CHARSET_READY | CHARSET_PRIMARY),
            CHARSET_STRNXFRM | CHARSET_UNICODE | CHARSET_READY);
  // Spanish has no two-letter units, so no contraction table exists. Code that uses the table has
  // to allow for null.
  EXPECT_EQ(es->contractions, nullptr);
  // Tailoring gives the collation its own array of page pointers, so the default table stays
  // unchanged for the others.
  EXPECT_NE(es->weight_pages, quarn::uca::weight_table);
  EXPECT_EQ(es->weight_pages[0x4E], nullptr);  // untouched pages are shared
  EXPECT_EQ(es->collation_ops->casecmp, nullptr);
  const CHARSET_INFO *cz = collation("utf8_czech_ci");
  ASSERT_NE(cz->contractions, nullptr);
  // The flags are indexed by character and mark those that take part in a unit, in both cases here
  // because "ch" and "CH" are both units.
  EXPECT_TRUE(cz->contractions->flags['c'] && cz->contractions->flags['h'] &&
              cz->contractions->flags['C'] && cz->contractions->flags['H']);
  EXPECT_FALSE(cz->contractions->flags['a']);
  // The two encodings run in parallel, 64 numbers apart: 135 and 199 are Spanish, 146 and 210
  // Hungarian. Inserting a collation in one range alone would break the pairing.
  for (uint32_t n = 129; n <= 146; n++) {
    const CHARSET_INFO *ucs2 = charset_by_number(n, 0), *utf8 = charset_by_number(n + 64, 0);
    ASSERT_NE(ucs2, nullptr) << n;
    ASSERT_NE(utf8, nullptr) << n + 64;
    EXPECT_STREQ(ucs2->tailoring, utf8->tailoring);
    // Skips the four letters "ucs2" or "utf8", so that the rest of the names must agree.
    EXPECT_STREQ(ucs2->collation_name + 4, utf8->collation_name + 4);
    EXPECT_EQ(ucs2->min_sort_char, 9);
    EXPECT_EQ(utf8->max_sort_char, 0xFFFF);
    EXPECT_EQ(utf8->xfrm_multiply, 8u);
  }
}

TEST(UcaTailoring, TurkishCasesTheDottedAndDotlessI) {
  const CHARSET_INFO *tr = collation("utf8_turkish_ci");
  ASSERT_NE(tr, nullptr);
  // In UTF-8, i is one byte and its upper case İ is two, so a result can be twice as long as its
  // source. In ucs2 both take two bytes, hence the factor 1 below.
  EXPECT_EQ(tr->caseup_multiply, 2);
  EXPECT_EQ(collation("ucs2_turkish_ci")->caseup_multiply, 1);
  char text[] = "istanbul IRMAK";
  char out[64];
  // The return value is the length of the result in bytes. The 14 bytes of text become 15 here, so
  // the output needs more room than the input.
  size_t n = tr->charset_ops->upper(tr, text, strlen(text), out, sizeof out);
  EXPECT_EQ(std::string(out, n), "\xC4\xB0STANBUL IRMAK");
  n = tr->charset_ops->lower(tr, text, strlen(text), out, sizeof out);
  EXPECT_EQ(std::string(out, n), "istanbul \xC4\xB1rmak");
  // other collations keep the plain case pairs
  const CHARSET_INFO *def = collation("utf8_unicode_ci");
  n = def->charset_ops->upper(def, text, strlen(text), out, sizeof out);
  EXPECT_EQ(std::string(out, n), "ISTANBUL IRMAK");
}

// ---------------------------------------------------------------- sort keys and hashes

TEST(UcaSortKey, ByteOrderAgreesWithPaddedCompare) {
  // The words include trailing spaces and a tab, letters that form units in some of the
  // collations, expansions, ideographs and a string of one ignorable character, whose key is the
  // same as that of the empty string.
  const std::vector<std::string> words = {"",
                                          " ",
                                          "a",
                                          "A",
                                          "á",
                                          "ab",
                                          "ab ",
                                          "ab\t",
                                          "abc",
                                          "b",
                                          "ch",
                                          "cz",
                                          "c",
                                          "h",
                                          "hz",
                                          "i",
                                          "ll",
                                          "lz",
                                          "m",
                                          "n",
                                          "ñ",
                                          "o",
                                          "ß",
                                          "ss",
                                          "st",
                                          "z",
                                          "å",
                                          "ä",
                                          "æ",
                                          "ö",
                                          "ø",
                                          "aa",
                                          "\xE4\xB8\x80",
                                          "\xE3\x90\x80",
                                          "9",
                                          "-",
                                          "\xEF\xB7\xBA",
                                          "\x01",
                                          "Ω"};
  for (const char *name : {"utf8_unicode_ci", "ucs2_unicode_ci", "utf8_spanish2_ci",
                           "ucs2_czech_ci", "utf8_danish_ci", "ucs2_swedish_ci"}) {
    const CHARSET_INFO *cs = collation(name);
    for (const std::string &a : words) {
      for (const std::string &b : words) {
        // 64 bytes hold 32 weights, enough for the longest word, so no difference is lost by
        // cutting the key.
        std::string ka = sort_key(cs, a, 64), kb = sort_key(cs, b, 64);
        // The keys store each weight high byte first, and std::string compares chars as unsigned,
        // so byte order follows weight order. The padded compare is the right partner because keys
        // are filled with the space weight: "ab" and "ab " give the same key.
        EXPECT_EQ(sign(ka.compare(kb)), compare_padded(cs, a, b))
            << name << ": '" << a << "' vs '" << b << "'";
      }
    }
  }
}

TEST(UcaSortKey, PadsWithTheSpaceWeightAndFillsAnOddRoom) {
  const CHARSET_INFO *cs = collation("utf8_unicode_ci");
  // Three weights take 6 bytes, one space weight brings it to 8, and the ninth byte, too small for
  // a weight, is set to zero.
  EXPECT_EQ(sort_key(cs, "aß", 9), std::string("\x0E\x33\x0F\xEA\x0F\xEA\x02\x09\x00", 9));
  // Only the weight of "a" fits. The odd byte becomes zero and does not take the high byte 0x0E of
  // the weight of "b".
  EXPECT_EQ(sort_key(cs, "abc", 3), std::string("\x0E\x33\x00", 3));
  EXPECT_EQ(sort_key(cs, "", 4), std::string("\x02\x09\x02\x09", 4));
  // the whole weight string of the longest character fits the computed room
  const CHARSET_INFO *ucs2 = collation("ucs2_unicode_ci");
  std::string fdfa = in(ucs2, "\xEF\xB7\xBA");
  size_t room = ucs2->collation_ops->sort_key_length(ucs2, fdfa.size());
  // One two-byte character can yield eight weights of two bytes each, so two bytes of source need
  // 16 bytes of key.
  EXPECT_EQ(room, 16u);
  std::string key = sort_key(ucs2, "\xEF\xB7\xBA", room);
  EXPECT_EQ(key.substr(14), "\x13\xB7");  // the eighth weight, not cut off
}

// Strings that compare equal under padding must hash alike, or a hash lookup would miss them. Each
// group therefore mixes case with accents, expansions or trailing spaces.
TEST(UcaHash, EqualStringsHashEqual) {
  const std::vector<std::vector<std::string>> groups = {
      {"abc", "ABC", "ábc", "abc   "}, {"strasse", "straße", "STRASSE "}, {"ch", "CH", "Ch"}};
  for (const char *name : {"utf8_unicode_ci", "ucs2_unicode_ci", "utf8_czech_ci"}) {
    const CHARSET_INFO *cs = collation(name);
    for (const auto &group : groups) {
      uint32_t first1 = 1, first2 = 4;
      for (size_t i = 0; i < group.size(); i++) {
        std::string x = in(cs, group[i]);
        // The hash updates both values in place, so each string must start again from the same
        // seeds. Otherwise the result would depend on the strings hashed before it.
        uint32_t nr1 = 1, nr2 = 4;
        cs->collation_ops->hash(cs, u(x), x.size(), &nr1, &nr2);
        // The first string of a group sets the reference values for the rest.
        if (i == 0) {
          first1 = nr1;
          first2 = nr2;
        } else {
          EXPECT_EQ(nr1, first1) << name << " " << group[i];
          EXPECT_EQ(nr2, first2) << name << " " << group[i];
        }
      }
    }
    std::string a = in(cs, "abc"), b = in(cs, "abd");
    uint32_t a1 = 1, a2 = 4, b1 = 1, b2 = 4;
    cs->collation_ops->hash(cs, u(a), a.size(), &a1, &a2);
    cs->collation_ops->hash(cs, u(b), b.size(), &b1, &b2);
    // Hashes may collide in general. This checks one pair that differs only in its last letter, to
    // show that the end of the string reaches the hash.
    EXPECT_NE(a1, b1) << name;
  }
}

}  // namespace
