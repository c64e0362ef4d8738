// The registry: every compiled single-byte collation, lookups, directory names, tokenizer maps
// and collations registered from definition files.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>

#include "charset_test_support.h"
#include "runtime/alloc_failure.h"
#include "quarn/memory.h"
#include "quarn/runtime.h"
#include "runtime/runtime.h"

using charset_test::collation;

namespace {

// Checks the charset registry against a table of expected single-byte collations, then its failed
// lookups, directory names and tokenizer maps. Later tests register collations from a Template
// through add_loaded_collation and look them up again, which is when a collation is readied. The
// tests share process-wide state: the all_charsets array, charset_directory and error_hook. A test
// that changes it must put it back, so those that load a collation reset the registry or restart
// the runtime before they finish. The one-letter constants shorten the flag column of the table.
constexpr uint32_t P = CHARSET_PRIMARY, B = CHARSET_BINSORT, X = CHARSET_STRNXFRM,
                   C = CHARSET_CASE_SENSITIVE, A = CHARSET_PURE_ASCII;

// The bits hold only what sets a collation apart; the flags common to all rows are added by the
// test that reads them. A row with 0 is neither the primary nor the binary collation of its set.
struct CompiledCollation {
  uint32_t number;
  const char *name;
  const char *charset;
  uint32_t bits;
  uint32_t xfrm_multiply;
};

// A set has exactly one row with P and one with B, and for "binary" they are the same row. Lookups
// by set name and flag depend on this, since they must return that very row. The rows with X are
// also the ones whose xfrm_multiply is above 1.
const CompiledCollation kSingleByte[] = {
    {32, "armscii8_general_ci", "armscii8", P, 1},
    {64, "armscii8_bin", "armscii8", B, 1},
    {11, "ascii_general_ci", "ascii", P | A, 1},
    {65, "ascii_bin", "ascii", B | A, 1},
    {63, "binary", "binary", P | B, 1},
    {26, "cp1250_general_ci", "cp1250", P, 1},
    {34, "cp1250_czech_cs", "cp1250", X | C, 2},
    {44, "cp1250_croatian_ci", "cp1250", 0, 1},
    {66, "cp1250_bin", "cp1250", B, 1},
    {99, "cp1250_polish_ci", "cp1250", 0, 1},
    {51, "cp1251_general_ci", "cp1251", P, 1},
    {14, "cp1251_bulgarian_ci", "cp1251", 0, 1},
    {23, "cp1251_ukrainian_ci", "cp1251", 0, 1},
    {50, "cp1251_bin", "cp1251", B, 1},
    {52, "cp1251_general_cs", "cp1251", C, 1},
    {57, "cp1256_general_ci", "cp1256", P, 1},
    {67, "cp1256_bin", "cp1256", B, 1},
    {59, "cp1257_general_ci", "cp1257", P, 1},
    {29, "cp1257_lithuanian_ci", "cp1257", 0, 1},
    {58, "cp1257_bin", "cp1257", B, 1},
    {4, "cp850_general_ci", "cp850", P, 1},
    {80, "cp850_bin", "cp850", B, 1},
    {40, "cp852_general_ci", "cp852", P, 1},
    {81, "cp852_bin", "cp852", B, 1},
    {36, "cp866_general_ci", "cp866", P, 1},
    {68, "cp866_bin", "cp866", B, 1},
    {3, "dec8_swedish_ci", "dec8", P, 1},
    {69, "dec8_bin", "dec8", B, 1},
    {92, "geostd8_general_ci", "geostd8", P, 1},
    {93, "geostd8_bin", "geostd8", B, 1},
    {25, "greek_general_ci", "greek", P, 1},
    {70, "greek_bin", "greek", B, 1},
    {16, "hebrew_general_ci", "hebrew", P, 1},
    {71, "hebrew_bin", "hebrew", B, 1},
    {6, "hp8_english_ci", "hp8", P, 1},
    {72, "hp8_bin", "hp8", B, 1},
    {37, "keybcs2_general_ci", "keybcs2", P, 1},
    {73, "keybcs2_bin", "keybcs2", B, 1},
    {7, "koi8r_general_ci", "koi8r", P, 1},
    {74, "koi8r_bin", "koi8r", B, 1},
    {22, "koi8u_general_ci", "koi8u", P, 1},
    {75, "koi8u_bin", "koi8u", B, 1},
    {8, "latin1_swedish_ci", "latin1", P, 1},
    {5, "latin1_german1_ci", "latin1", 0, 1},
    {15, "latin1_danish_ci", "latin1", 0, 1},
    {31, "latin1_german2_ci", "latin1", X, 2},
    {47, "latin1_bin", "latin1", B, 1},
    {48, "latin1_general_ci", "latin1", 0, 1},
    {49, "latin1_general_cs", "latin1", C, 1},
    {94, "latin1_spanish_ci", "latin1", 0, 1},
    {9, "latin2_general_ci", "latin2", P, 1},
    {2, "latin2_czech_cs", "latin2", X | C, 4},
    {21, "latin2_hungarian_ci", "latin2", 0, 1},
    {27, "latin2_croatian_ci", "latin2", 0, 1},
    {77, "latin2_bin", "latin2", B, 1},
    {30, "latin5_turkish_ci", "latin5", P, 1},
    {78, "latin5_bin", "latin5", B, 1},
    {41, "latin7_general_ci", "latin7", P, 1},
    {20, "latin7_estonian_cs", "latin7", C, 1},
    {42, "latin7_general_cs", "latin7", C, 1},
    {79, "latin7_bin", "latin7", B, 1},
    {38, "macce_general_ci", "macce", P, 1},
    {43, "macce_bin", "macce", B, 1},
    {39, "macroman_general_ci", "macroman", P, 1},
    {53, "macroman_bin", "macroman", B, 1},
    {10, "swe7_swedish_ci", "swe7", P, 1},
    {82, "swe7_bin", "swe7", B, 1},
    {18, "tis620_thai_ci", "tis620", P | X, 4},
    {89, "tis620_bin", "tis620", B, 1},
};

std::string upper(const char *s) {
  std::string out(s);
  // The inner cast is needed because toupper is undefined for negative values other than EOF,
  // which a plain char may hold.
  for (char &c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

// Records the runtime messages raised while it lives.
class ErrorCapture {
 public:
  // The lists are static and outlive the object, so they are emptied here, or messages of an
  // earlier test would be counted. For the same reason a second capture created inside the first
  // would erase what the first had recorded.
  ErrorCapture() : saved_(error_hook) {
    numbers().clear();
    messages().clear();
    error_hook = &ErrorCapture::hook;
  }
  // Puts back whatever hook was installed before, so captures must end in the reverse order of
  // their creation.
  ~ErrorCapture() { error_hook = saved_; }
  // The lists are reached through static functions because the hook is a plain function pointer
  // and receives no object to store into.
  static std::vector<int> &numbers() {
    static std::vector<int> n;
    return n;
  }
  static std::vector<std::string> &messages() {
    static std::vector<std::string> m;
    return m;
  }

 private:
  static int hook(int number, const char *message, uint32_t) {
    numbers().push_back(number);
    // The text is copied into a std::string, so it stays readable after the caller's buffer is
    // gone.
    messages().push_back(message);
    return 0;
  }
  xo_error_hook_t saved_;
};

}  // namespace

// The descriptor found by upper-case name is the reference; lookups by number and by set name must
// return the same pointer, not merely equal contents.
TEST(CharsetRegistry, EverySingleByteCollationIsRegisteredWithItsNumberNamesAndFlags) {
  for (const CompiledCollation &c : kSingleByte) {
    SCOPED_TRACE(c.name);
    CHARSET_INFO *cs = charset_by_collation_name(upper(c.name).c_str(), 0);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(charset_by_number(c.number, 0), cs);
    EXPECT_EQ(cs->number, c.number);
    EXPECT_STREQ(cs->collation_name, c.name);
    EXPECT_STREQ(cs->charset_name, c.charset);
    EXPECT_STREQ(cs->comment, "");
    EXPECT_EQ(cs->tailoring, nullptr);
    uint32_t expected = CHARSET_COMPILED | CHARSET_AVAILABLE | CHARSET_READY | c.bits;
    // The whole state is compared, so an unexpected extra flag fails as well as a missing one. For
    // latin1_german2_ci it is the three common flags plus CHARSET_STRNXFRM.
    EXPECT_EQ(cs->state, expected);
    EXPECT_EQ(cs->xfrm_multiply, c.xfrm_multiply);
    EXPECT_EQ(cs->min_char_len, 1u);
    EXPECT_EQ(cs->max_char_len, 1u);
    // Number 63, "binary", pads with a zero byte; the other rows pad with a space.
    EXPECT_EQ(cs->pad_char, c.number == 63 ? 0 : 0x20);
    EXPECT_NE(cs->ctype_map, nullptr);
    EXPECT_NE(cs->lex_state_map, nullptr);
    EXPECT_EQ(cs->charset_ops->valid_mbchar_len, nullptr);
    EXPECT_EQ(collation_number(c.name), c.number);
    // The primary lookup uses the set name in upper case and the binary one below uses it as
    // written, so both spellings are covered. Row 63 passes through both branches.
    if (c.bits & P) {
      EXPECT_EQ(charset_by_charset_name(upper(c.charset).c_str(), P, 0), cs);
    }
    if (c.bits & B) {
      EXPECT_EQ(charset_by_charset_name(c.charset, B, 0), cs);
    }
  }
}

TEST(CharsetRegistry, DefaultDescriptorIsLatin1SwedishAndNeedsNoInitialisation) {
  reset_charset_registry();
  // Emptying the array by hand makes any later filling visible. Slot 47 must still be null after
  // the lookup of number 8 and is set only once number 47 is asked for, which also brings the
  // default descriptor into slot 8.
  memset(all_charsets, 0, sizeof all_charsets);
  EXPECT_EQ(charset_by_number(8, 0), default_charset);
  EXPECT_STREQ(default_charset->collation_name, "latin1_swedish_ci");
  EXPECT_EQ(all_charsets[47], nullptr) << "number 8 must not fill the registry";
  EXPECT_NE(charset_by_number(47, 0), nullptr);
  EXPECT_EQ(all_charsets[8], default_charset);
}

// These numbers give null and stay silent even with XO_WARN_ON_ERROR. An unused number within
// range, such as 254 in the next test, does raise a message.
TEST(CharsetRegistry, OutOfRangeNumbersFailWithoutReport) {
  ErrorCapture errors;
  for (uint32_t n : {0u, 255u, 256u, 300u})
    EXPECT_EQ(charset_by_number(n, XO_WARN_ON_ERROR), nullptr);
  EXPECT_TRUE(ErrorCapture::numbers().empty());
}

TEST(CharsetRegistry, FailedLookupsReportWithTheIndexFileOnlyWhenAsked) {
  ErrorCapture errors;
  // With flags 0 the same failures must leave the list empty; it is checked before the reporting
  // calls add to it.
  EXPECT_EQ(charset_by_charset_name("klingon", P, 0), nullptr);
  EXPECT_EQ(charset_by_collation_name("latin1_klingon_ci", 0), nullptr);
  EXPECT_TRUE(ErrorCapture::numbers().empty());

  EXPECT_EQ(charset_by_charset_name("klingon", P, XO_WARN_ON_ERROR), nullptr);
  EXPECT_EQ(charset_by_collation_name("latin1_klingon_ci", XO_WARN_ON_ERROR), nullptr);
  EXPECT_EQ(charset_by_number(254, XO_WARN_ON_ERROR), nullptr);
  // a set that has no collation with the requested bit fails as an unknown set
  EXPECT_EQ(charset_by_charset_name("latin1", CHARSET_UNICODE, XO_WARN_ON_ERROR), nullptr);
  // The order follows the four calls: 22 for the unknown set, 28 for the unknown collation, 22 for
  // the number and 22 for the missing flag. It is an assertion because the lines below index into
  // the messages.
  ASSERT_EQ(ErrorCapture::numbers(), (std::vector<int>{22, 28, 22, 22}));
  // The doubled backslash before "share" belongs to the expected path; the default directory in
  // the directory test has it too.
  const char *index = "c:\\Program Files\\Quarn\\Quarn Server 5.1\\\\share\\charsets\\Index.xml";
  EXPECT_EQ(ErrorCapture::messages()[0],
            std::string("Character set 'klingon' is not a compiled character set and is not "
                        "specified in the '") +
                index + "' file");
  EXPECT_EQ(ErrorCapture::messages()[1],
            std::string("Collation 'latin1_klingon_ci' is not a compiled collation and is not "
                        "specified in the '") +
                index + "' file");
  // A failed lookup by number has no name to show, so the message carries '#' and the number in
  // its place.
  EXPECT_NE(ErrorCapture::messages()[2].find("Character set '#254'"), std::string::npos);
}

TEST(CharsetRegistry, SameCharsetComparesSetNamesExactly) {
  EXPECT_TRUE(same_charset(collation("latin1_bin"), collation("latin1_german2_ci")));
  EXPECT_FALSE(same_charset(collation("latin1_bin"), collation("latin2_bin")));
  EXPECT_TRUE(same_charset(default_charset, default_charset));
}

TEST(CharsetRegistry, CharsetsDirectoryUsesBackslashesAndEndsWithOne) {
  char buffer[CHARSETS_DIRECTORY_SIZE];
  struct Case {
    const char *setting;
    const char *expected;
  };
  // A null setting selects the default path. Otherwise slashes become backslashes and one is
  // appended, unless the text is empty or already ends in a separator or a colon: "d:/sets/" gains
  // nothing and "d:" stays as it is.
  const Case cases[] = {
      {nullptr, "c:\\Program Files\\Quarn\\Quarn Server 5.1\\\\share\\charsets\\"},
      {"/opt/quarn/charsets", "\\opt\\quarn\\charsets\\"},
      {"d:/sets/", "d:\\sets\\"},
      {"d:", "d:"},
      {"", ""},
  };
  for (const Case &c : cases) {
    charset_directory = c.setting;
    char *end = charsets_directory(buffer);
    EXPECT_STREQ(buffer, c.expected);
    // The returned pointer stands on the terminator, so callers can append a file name there.
    EXPECT_EQ(end, buffer + strlen(c.expected));
  }
  // However long the setting is, the end must lie inside the buffer. The global points into this
  // string, so it has to be cleared before the string is destroyed.
  std::string long_setting(700, 'a');
  charset_directory = long_setting.c_str();
  char *end = charsets_directory(buffer);
  EXPECT_LT(static_cast<size_t>(end - buffer), sizeof buffer);
  charset_directory = nullptr;
}

TEST(CharsetRegistry, TokenizerMapsClassifyBytes) {
  const CHARSET_INFO *cs = collation("latin1_swedish_ci");
  struct Case {
    unsigned char byte;
    unsigned char state;
    unsigned char ident;
  };
  // The state is what the tokenizer map gives for the byte, and ident tells whether it may be part
  // of an identifier. The two are independent: 'x', 'b' and 'N' have states of their own, and '0'
  // has another, yet all have ident 1. 0xC5, a letter in latin1, is classed like 'a'.
  const Case cases[] = {
      {'a', 2, 1},  {0xC5, 2, 1}, {'0', 14, 1},  {' ', 26, 0}, {'\t', 26, 0}, {'+', 1, 0},
      {'$', 2, 1},  {'_', 2, 1},  {'\'', 10, 0}, {'.', 16, 0}, {'<', 9, 0},   {'=', 8, 0},
      {'|', 17, 0}, {0, 18, 0},   {'\\', 19, 0}, {'/', 20, 0}, {'*', 21, 0},  {'@', 24, 0},
      {'`', 27, 0}, {'"', 33, 0}, {'X', 30, 1},  {'x', 30, 1}, {'b', 31, 1},  {'N', 32, 1},
      {';', 22, 0}, {':', 23, 0}, {'#', 11, 0},
  };
  for (const Case &c : cases) {
    // The cast makes a failure print the byte as a number instead of a character.
    EXPECT_EQ(cs->lex_state_map[c.byte], c.state) << int(c.byte);
    EXPECT_EQ(cs->lex_ident_map[c.byte], c.ident) << int(c.byte);
  }
}

namespace {

// A definition-file template as the reader fills it, with its own tables.
struct Template {
  // The braces clear the fields the constructor does not set, such as state and comment, so a test
  // sets just those it needs.
  CHARSET_INFO cs{};
  // This table has one entry more than the byte tables, and the sizeof in the constructor copies
  // all 257.
  unsigned char ctype[257];
  unsigned char lower[256], upper[256], sort[256];
  uint16_t unicode[256];
  // Takes usable tables from a compiled collation, so the tests need not spell out any. The two
  // names are kept as pointers and must outlive the template.
  Template(const char *set, const char *name, uint32_t number) {
    const CHARSET_INFO *latin1 = collation("latin1_general_cs");
    memcpy(ctype, latin1->ctype_map, sizeof ctype);
    memcpy(lower, latin1->lower_map, sizeof lower);
    memcpy(upper, latin1->upper_map, sizeof upper);
    memcpy(sort, latin1->sort_order, sizeof sort);
    // Only bytes below 128 get a character; the rest map to 0. This is why the loaded set is
    // expected to be pure ASCII and unable to encode 0xE9.
    for (int b = 0; b < 256; b++) unicode[b] = static_cast<uint16_t>(b < 128 ? b : 0);
    cs.number = number;
    cs.charset_name = set;
    cs.collation_name = name;
    // From here the descriptor points into this object's own arrays. A copied Template would still
    // point at the tables of the original.
    cs.ctype_map = ctype;
    cs.lower_map = lower;
    cs.upper_map = upper;
    cs.sort_order = sort;
    cs.to_unicode = unicode;
  }
};

}  // namespace

TEST(CharsetRegistryLoading, LoadedSingleByteCollationIsUsableAndClassified) {
  Template t("ascii7", "ascii7_test_cs", 250);
  // The template has state 0, so the flags checked below must all come from loading and readying.
  ASSERT_EQ(add_loaded_collation(&t.cs), 0);
  // the template is reset for the next collation of the set
  EXPECT_EQ(t.cs.number, 0u);
  EXPECT_EQ(t.cs.collation_name, nullptr);
  EXPECT_EQ(t.cs.sort_order, nullptr);
  EXPECT_STREQ(t.cs.charset_name, "ascii7");

  CHARSET_INFO *cs = charset_by_number(250, 0);
  ASSERT_NE(cs, nullptr);
  EXPECT_STREQ(cs->collation_name, "ascii7_test_cs");
  EXPECT_NE(cs->collation_name, reinterpret_cast<const char *>("ascii7_test_cs"));
  EXPECT_EQ(cs->state & (CHARSET_LOADED | CHARSET_AVAILABLE | CHARSET_READY |
                         CHARSET_CASE_SENSITIVE | CHARSET_PURE_ASCII),
            CHARSET_LOADED | CHARSET_AVAILABLE | CHARSET_READY | CHARSET_CASE_SENSITIVE |
                CHARSET_PURE_ASCII);
  EXPECT_NE(cs->sort_order, t.sort) << "tables are copied";
  EXPECT_NE(cs->lex_state_map, nullptr);
  unsigned char out[4];
  EXPECT_EQ(cs->charset_ops->encode_char(cs, 'q', out, out + 4), 1);
  EXPECT_EQ(out[0], 'q');
  // encode_char returns the number of bytes written; 0 means that no byte of the set stands for
  // the character.
  EXPECT_EQ(cs->charset_ops->encode_char(cs, 0xE9, out, out + 4), 0);
  reset_charset_registry();
}

TEST(CharsetRegistryLoading, CollationWithoutUnicodeMapCannotBeReadied) {
  Template t("nomap", "nomap_bin", 251);
  t.cs.to_unicode = nullptr;
  t.cs.state = CHARSET_BINSORT;
  // Registering succeeds without the map. The failure shows only in the lookups, which have to
  // ready the collation and return null.
  ASSERT_EQ(add_loaded_collation(&t.cs), 0);
  EXPECT_EQ(charset_by_number(251, 0), nullptr);
  EXPECT_EQ(charset_by_collation_name("nomap_bin", 0), nullptr);
  reset_charset_registry();
}

TEST(CharsetRegistryLoading, CompiledCollationIsOnlyRenamedAndItsTablesStay) {
  CHARSET_INFO *compiled = collation("latin1_danish_ci");
  const unsigned char *sort = compiled->sort_order;
  Template t("latin1", "latin1_danish_ci", 0);  // number 0: found by name
  t.cs.comment = "Danish";
  t.cs.state = CHARSET_COMPILED;
  ASSERT_EQ(add_loaded_collation(&t.cs), 0);
  // The template brings its own sort table, but the compiled descriptor must keep the old pointer.
  // Only the comment is taken over.
  EXPECT_EQ(compiled->sort_order, sort);
  EXPECT_STREQ(compiled->comment, "Danish");
  EXPECT_EQ(charset_by_number(15, 0), compiled);

  // re-registration after a reset forgets what was loaded
  reset_charset_registry();
  CHARSET_INFO *again = charset_by_number(15, 0);
  // Compiled descriptors keep their address across a reset, so what was loaded has to be undone in
  // place: the comment is empty again.
  EXPECT_EQ(again, compiled);
  EXPECT_STREQ(again->comment, "");
  EXPECT_NE(again->state & CHARSET_READY, 0u);
}

TEST(CharsetRegistryLoading, TemplatesWithoutUsableNameOrNumberAreIgnored) {
  Template nameless("x", nullptr, 252);
  nameless.cs.collation_name = nullptr;
  EXPECT_EQ(add_loaded_collation(&nameless.cs), 0);
  EXPECT_EQ(nameless.cs.number, 252u) << "left unchanged";
  Template unknown("x", "x_unknown_ci", 0);
  // Number 0 asks for the number to be found by name, and no collation has this name. The call
  // still returns 0, so the proof that nothing was added is collation_number, which gives 0 for
  // unknown names.
  EXPECT_EQ(add_loaded_collation(&unknown.cs), 0);
  EXPECT_EQ(collation_number("x_unknown_ci"), 0u);
  // 256 is past the usable range, and the template is ignored in the same way, without an error.
  Template too_big("x", "x_big_ci", 256);
  EXPECT_EQ(add_loaded_collation(&too_big.cs), 0);
  EXPECT_EQ(collation_number("x_big_ci"), 0u);
}

TEST(CharsetRegistryLoading, PrimaryAndBinaryNumbersMarkTheCollation) {
  Template t("twoway", "twoway_bin", 253);
  // The collation's own number is 253. It equals binary_number, so the binary flag is set; it
  // differs from primary_number, so the set has no primary collation and the last lookup gives
  // null.
  t.cs.primary_number = 240;
  t.cs.binary_number = 253;
  ASSERT_EQ(add_loaded_collation(&t.cs), 0);
  CHARSET_INFO *cs = charset_by_charset_name("TWOWAY", CHARSET_BINSORT, 0);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->number, 253u);
  // By byte value 'a' is 0x61 and 'B' is 0x42, so the result is positive, while alphabetical order
  // would give the opposite sign.
  EXPECT_EQ(cs->collation_ops->compare(cs, reinterpret_cast<const unsigned char *>("a"), 1,
                                       reinterpret_cast<const unsigned char *>("B"), 1, 0) > 0,
            true)
      << "binary order: 'a' after 'B'";
  EXPECT_EQ(charset_by_charset_name("twoway", CHARSET_PRIMARY, 0), nullptr);
  reset_charset_registry();
}

// What the registry loaded lives in process-lifetime memory, which the runtime's end frees: the
// end re-arms the registry, and the next lookup fills it again without the loaded collation.
TEST(CharsetRegistryLifetime, RuntimeEndReArmsTheRegistry) {
  // The registry must be filled before the runtime ends, or the restart would have nothing to
  // discard.
  ASSERT_EQ(collation_number("latin1_bin"), 47u);  // filled
  Template t("ascii7", "ascii7_end_cs", 251);
  ASSERT_EQ(add_loaded_collation(&t.cs), 0);
  ASSERT_EQ(collation_number("ascii7_end_cs"), 251u);
  xo_end(0);
  // xo_init returns false on success.
  ASSERT_FALSE(xo_init());
  EXPECT_EQ(collation_number("ascii7_end_cs"), 0u);
  EXPECT_EQ(charset_by_number(251, 0), nullptr);
  EXPECT_EQ(collation_number("latin1_bin"), 47u);
}

TEST(CharsetRegistryConcurrency, ThreadsFillAndReadyTheRegistryOnce) {
  std::vector<CHARSET_INFO *> expected;
  // The pointers are collected before the reset and stay valid as expected values, because a reset
  // does not move the compiled descriptors.
  for (const CompiledCollation &c : kSingleByte) expected.push_back(collation(c.name));
  // The threads must start from an empty registry, so that filling it and readying the collations
  // happen under contention.
  reset_charset_registry();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; t++) {
    // The thread index is captured by value because the loop goes on changing it. The rest is
    // captured by reference, which holds because the threads are joined before those variables go
    // away.
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < std::size(kSingleByte); i++) {
        // Each thread starts seven rows further on and wraps around, so thread 3 begins at row 21.
        // Threads thus ready different collations at the same time and still visit the whole
        // table.
        size_t k = (i + static_cast<size_t>(t) * 7) % std::size(kSingleByte);
        CHARSET_INFO *cs = charset_by_collation_name(kSingleByte[k].name, 0);
        if (cs != expected[k]) wrong++;
        unsigned char out = 0;
        // Encoding a character also exercises the tables behind the descriptor, which a pointer
        // comparison alone would not. The order of the tests matters: the null check comes before
        // the call, and out is read only after it.
        if (cs == nullptr || cs->charset_ops->encode_char(cs, 'Q', &out, &out + 1) != 1 ||
            out != 'Q') {
          wrong++;
        }
      }
    });
  }
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CharsetRegistryAllocation, FailuresWhileFillingOrReadyingAreReportedNotFatal) {
  uint64_t allocations = quarn::torture_allocations([] {
    // The reset belongs inside the callback, so that a run has to fill and ready again and reaches
    // the allocations under test.
    reset_charset_registry();
    CHARSET_INFO *cs = charset_by_collation_name("armscii8_general_ci", 0);
    // Null is an accepted outcome when memory runs out. A descriptor that is returned, however,
    // must be complete enough to encode.
    if (cs != nullptr) {
      unsigned char out = 0;
      EXPECT_EQ(cs->charset_ops->encode_char(cs, '(', &out, &out + 1), 1);
      EXPECT_EQ(out, '(');
    }
  });
  // A count of zero would mean that the callback allocated nothing and the test had proved
  // nothing.
  EXPECT_GT(allocations, 0u);
  // Failure injection is switched off before the rebuild, which shows that earlier failures left
  // no collation permanently unusable.
  quarn::alloc_failure_reset();
  reset_charset_registry();
  for (const CompiledCollation &c : kSingleByte) EXPECT_NE(collation(c.name), nullptr);
}

TEST(CharsetRegistryLoading, CollationMarkedCompiledButNotCompiledIsNeverAvailable) {
  Template t("ghost", "ghost_general_ci", 246);
  // The flag claims a compiled collation, but none has this name. The slot is filled with the name
  // while the template's tables are not taken, so ctype_map stays null and both lookups must
  // refuse it.
  t.cs.state = CHARSET_COMPILED;
  ASSERT_EQ(add_loaded_collation(&t.cs), 0);
  ASSERT_NE(all_charsets[246], nullptr);
  EXPECT_STREQ(all_charsets[246]->collation_name, "ghost_general_ci");
  EXPECT_EQ(all_charsets[246]->ctype_map, nullptr);
  EXPECT_EQ(charset_by_number(246, 0), nullptr);
  EXPECT_EQ(charset_by_collation_name("ghost_general_ci", 0), nullptr);
  reset_charset_registry();
}

TEST(CharsetRegistryLifecycle, RestartingTheRuntimeRebuildsWhatShutdownReleased) {
  // Tables built when a descriptor is readied live in process-lifetime memory, which the
  // runtime's shutdown releases: after a restart they must be built again, not reused.
  CHARSET_INFO *cs = collation("koi8r_general_ci");
  ASSERT_NE(cs->from_unicode, nullptr);
  xo_end(0);
  ASSERT_FALSE(xo_init());
  CHARSET_INFO *again = collation("koi8r_general_ci");
  // The descriptor itself survives the restart at the same address, so its table pointers have to
  // be replaced by newly built ones; the encoding below reads through them.
  ASSERT_EQ(again, cs);
  unsigned char out = 0;
  EXPECT_EQ(cs->charset_ops->encode_char(cs, 0x0416, &out, &out + 1), 1);
  EXPECT_EQ(out, 0xF6);  // Ж
  EXPECT_NE(cs->lex_state_map, nullptr);
  EXPECT_EQ(cs->lex_state_map['a'], 2);
}

TEST(CharsetRegistry, FileNamesAreReadAsBinaryOutsideCodePage932) {
  const char *code_page = getenv("QUARN_ANSI_CODE_PAGE");
  // Under code page 932 file names are read with a different character set, so the expectations
  // below would not apply.
  if (code_page != nullptr && strcmp(code_page, "932") == 0) GTEST_SKIP();
  CHARSET_INFO *fs = filesystem_charset();
  ASSERT_NE(fs, nullptr);
  EXPECT_STREQ(fs->collation_name, "binary");
  EXPECT_EQ(filesystem_charset(), fs) << "cached";
  // a 0x5C byte is then always a separator
  char buffer[CHARSETS_DIRECTORY_SIZE];
  // 0x81 is a lead byte in code page 932. Read as binary it stands alone, so the slash after it is
  // still turned into a backslash.
  charset_directory = "a\x81/b";
  charsets_directory(buffer);
  charset_directory = nullptr;
  EXPECT_STREQ(buffer, "a\x81\\b\\");
}
