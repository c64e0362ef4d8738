// The tailoring rule parser, and readying collations from rule texts (compiled and loaded).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "charsets/uca_tables.h"
#include "uca_test_support.h"

using namespace ucatest;

namespace {

std::string parse_error(const std::string &text, size_t room = 128) {
  TAILORING_RULE rules[TAILORING_MAX_RULES];
  std::vector<char> error(room + 1, '\x7F');
  int n = quarn::uca::parse_tailoring(text.data(), text.size(), rules, TAILORING_MAX_RULES,
                                      error.data(), room);
  EXPECT_EQ(error[room], '\x7F') << "wrote past the room";
  return n < 0 ? std::string(error.data()) : "ok " + std::to_string(n);
}

TEST(UcaRules, ParseErrorsNameTheOffendingItem) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"", "ok 0"},
      {"  \t\r\n", "ok 0"},
      {"& A", "ok 0"},
      {"&A<b<<c<<<d", "ok 3"},
      {"& \\u00e9 < \\u00C9\\u00c8", "ok 1"},  // upper and lower case digits, a contraction
      {"N < a", "& expected at 'N < a'"},
      {"< a", "& expected at '< a'"},
      {"& < a", "character expected at '< a'"},
      {"& A <", "character expected at ''"},
      {"& A & < b", "character expected at '< b'"},
      {"& A <<<< b", "character expected at '< b'"},  // a fourth '<' starts a new item
      {"& A < b c d", "& or < expected at 'd'"},
      {"& A b", "& or < expected at 'b'"},
      {"& A < 1", "Unknown character at '1'"},
      {"1 & A", "Unknown character at '1 & A'"},
      {"& A < \\x41", "Unknown character at '\\x41'"},
      {"& A < \\u", "Unknown character at '\\u'"},
      {"& A < \\uZZ", "Unknown character at '\\uZZ'"},
      {"& A < b = c", "Unknown character at '= c'"},
      {"& A < 12345678901234567890123456789012345",
       "Unknown character at '12345678901234567890123456789'"},
  };
  for (const Case &c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.text;
  // the message is cut to the caller's room
  EXPECT_EQ(parse_error("& A < 1", 10), "Unknown c");
  EXPECT_EQ(parse_error("& A < 1", 1), "");
}

TEST(UcaRules, RecordsBaseCharactersAndLevelCounters) {
  const std::string text = "& N < \\u00F1 <<< \\u00D1 & H < ch <<< Ch << x <<< y < z &a<<<b";
  TAILORING_RULE r[TAILORING_MAX_RULES];
  char error[128];
  ASSERT_EQ(quarn::uca::parse_tailoring(text.data(), text.size(), r, TAILORING_MAX_RULES, error,
                                        sizeof error),
            8);
  struct Want {
    uint32_t base, character, second;
    int32_t l1, l2, l3;
  } want[] = {{'N', 0xF1, 0, 1, 0, 0},  {'N', 0xD1, 0, 1, 0, 1}, {'H', 'c', 'h', 1, 0, 0},
              {'H', 'C', 'h', 1, 0, 1}, {'H', 'x', 0, 1, 1, 0},  {'H', 'y', 0, 1, 1, 1},
              {'H', 'z', 0, 2, 0, 0},   {'a', 'b', 0, 0, 0, 1}};
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].base, want[i].base);
    EXPECT_EQ(r[i].character, want[i].character);
    EXPECT_EQ(r[i].second_character, want[i].second);
    EXPECT_EQ(r[i].level1_difference, want[i].l1);
    EXPECT_EQ(r[i].level2_difference, want[i].l2);
    EXPECT_EQ(r[i].level3_difference, want[i].l3);
  }
}

TEST(UcaRules, AcceptsAtMost128Rules) {
  std::string text = "& A";
  for (int i = 0; i < 128; i++) text += " < b";
  EXPECT_EQ(parse_error(text), "ok 128");
  EXPECT_EQ(parse_error(text + " < c"), "Too many rules at 'c'");
}

// ---------------------------------------------------------------- readying

// Memory of the readyings below, from malloc, released with each test's fixture.
std::vector<void *> blocks;
void *tracked_alloc(size_t size) {
  void *p = malloc(size);
  blocks.push_back(p);
  return p;
}

// Readies a private copy of a compiled descriptor with another rule text.
class UcaReadying : public testing::Test {
 protected:
  ~UcaReadying() override {
    for (void *p : blocks) free(p);
    blocks.clear();
  }
  bool ready(CHARSET_INFO *copy, const char *model, const char *rules) {
    *copy = *collation(model);
    copy->state &= ~CHARSET_READY;
    copy->sort_order = nullptr;
    copy->weight_pages = nullptr;
    copy->contractions = nullptr;
    copy->tailoring = rules;
    return copy->collation_ops->init(copy, tracked_alloc) == 0;
  }
};

TEST_F(UcaReadying, FailsOnRulesTheTablesCannotHold) {
  const char *bad[] = {
      "& A < 1",         // a digit is no character
      "& \\u00DF < ch",  // a two-character unit needs a base with a single weight
      "& A < \\u00E9h",  // both characters of a unit lie in 0x40..0x7F
      "& A < \\u1F600",  // beyond the Basic Multilingual Plane
      "& \\u10000 < b",
      "& A < \\uFFFFFFFFFFFF",  // a long digit run does not wrap around
  };
  for (const char *model : {"utf8_unicode_ci", "ucs2_unicode_ci"}) {
    for (const char *rules : bad) {
      CHARSET_INFO copy;
      EXPECT_FALSE(ready(&copy, model, rules)) << model << ": " << rules;
    }
    CHARSET_INFO copy;
    EXPECT_FALSE(ready(&copy, model, nullptr)) << "no rule text at all";
  }
}

TEST_F(UcaReadying, BuildsWeightsFromRules) {
  CHARSET_INFO cs;
  // 'b' right after 'a', a unit "xy" at 'a' + 2, a CJK ideograph moved before 'a', and a
  // letter moved onto a page without stored weights
  ASSERT_TRUE(ready(&cs, "utf8_unicode_ci", "& A < b < xy & \\u0009 < \\u4E00 & Z < \\uE001"));
  struct Order {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"a", "b", -1},
      {"az", "b", -1},
      {"b", "xy", -1},
      {"xy", "c", -1},
      {"xy", "XY", -1},
      {"x", "c", 1},
      {"\xE4\xB8\x80", "a", -1},
      {"\t", "\xE4\xB8\x80", -1},
      {"z", "\xEE\x80\x81", -1},
      {"\xEE\x80\x81", "\xC3\xBE", -1},      // U+E001 = Z + 1 < thorn
      {"\xEE\x80\x80", "\xEE\x80\x82", -1},  // its page neighbours keep implicit weights
      {"\xC3\xBE", "\xEE\x80\x80", -1},
  };
  for (const Order &c : cases) {
    EXPECT_EQ(compare(&cs, c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
  EXPECT_NE(cs.contractions, nullptr);
  EXPECT_EQ(cs.pad_char, 0x20);
}

// Every allocation of the readying failing in turn: the readying fails cleanly, and once
// nothing fails it succeeds with the same order as the compiled collation.
int allocations_left = 0;
void *failing_alloc(size_t size) {
  if (allocations_left-- <= 0) return nullptr;
  return tracked_alloc(size);
}

TEST_F(UcaReadying, SurvivesEachAllocationFailing) {
  for (const char *model : {"utf8_czech_ci", "ucs2_danish_ci", "utf8_persian_ci"}) {
    bool readied = false;
    for (int budget = 0; budget < 64 && !readied; budget++) {
      CHARSET_INFO copy = *collation(model);
      copy.sort_order = nullptr;
      copy.weight_pages = nullptr;
      copy.contractions = nullptr;
      allocations_left = budget;
      readied = copy.collation_ops->init(&copy, failing_alloc) == 0;
      if (readied) {
        EXPECT_GT(budget, 2) << model;
        const CHARSET_INFO *compiled = collation(model);
        for (const char *s : {"ch", "aa", "h", "z", "\xC3\xA5", "\xD9\x82"}) {
          EXPECT_EQ(sort_key(&copy, s, 12), sort_key(compiled, s, 12)) << model << " " << s;
        }
      }
    }
    EXPECT_TRUE(readied) << model;
  }
}

TEST(UcaLoaded, CollationFromADefinitionFileReadiesFromItsRules) {
  ASSERT_NE(collation("utf8_unicode_ci"), nullptr);  // registry initialised
  CHARSET_INFO bad{}, good{};
  bad.number = 250;
  bad.charset_name = "utf8";
  bad.collation_name = "utf8_digits_ci";
  bad.tailoring = "& A < 1";
  ASSERT_EQ(add_loaded_collation(&bad), 0);
  EXPECT_EQ(charset_by_number(250, 0), nullptr);
  EXPECT_EQ(charset_by_number(250, 0), nullptr);  // stays unready on every lookup

  good.number = 251;
  good.charset_name = "ucs2";
  good.collation_name = "ucs2_b_first_ci";
  good.tailoring = "& \\u0009 < b";
  ASSERT_EQ(add_loaded_collation(&good), 0);
  const CHARSET_INFO *cs = charset_by_number(251, 0);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(compare(cs, "b", "a"), -1);
  EXPECT_EQ(compare(cs, "b", "B"), -1);  // only the rule's character moved
  EXPECT_EQ(cs->case_pages != nullptr, true);
}

}  // namespace
