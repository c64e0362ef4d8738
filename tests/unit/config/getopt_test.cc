// The option parser against tables of argument vectors: what ends up in the variables, which
// arguments stay, the result code and the messages reported.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "config/getopt_internal.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace {

// Reports collected since the last SetUp; parse() does not clear them, so a test that parses twice
// without SetUp between sees both sets.
std::vector<std::string> g_messages;

// Stands in for the reporter and takes printf-style arguments. Level 1 becomes the prefix "W:" and
// other levels "E:", so one string comparison checks severity and text together. vsnprintf cuts
// the text at 1023 characters rather than overrunning the buffer.
void capture(int level, const char *format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  g_messages.push_back(std::string(level == 1 ? "W:" : "E:") + buffer);
}

// Targets of the option table. The initializers matter because SetUp assigns a fresh Variables{}
// over v, which resets the values while their addresses, stored in kOptions, stay the same.
struct Variables {
  xo_bool compress = 0;
  xo_bool verbose = 0;
  xo_bool force = 0;
  char *password = nullptr;
  int32_t port = 0;
  char *host = nullptr;
  uint64_t buffer = 0;
  uint64_t buffer_max = 0;
  int32_t level = 0;
  uint32_t count = 0;
  int64_t offset = 0;
  uint32_t proto = 0;
  uint64_t flags = 0;
  double ratio = 0;
  // Owned memory that the fixture must free before v is overwritten.
  char *name_copy = nullptr;
  xo_bool help = 0;
};

// The library's count of 4 leaves out the closing nullptr. An enumeration option stores the
// zero-based position, so PIPE is 2.
const char *kProtocols[] = {"TCP", "SOCKET", "PIPE", "MEMORY", nullptr};
TYPELIB kProtocolLib = {4, "protocols", kProtocols, nullptr};
// In a set option each name is one bit by position: alpha is 1, beta 2 and gamma 4.
const char *kFlagNames[] = {"alpha", "beta", "gamma", nullptr};
TYPELIB kFlagLib = {3, "flags", kFlagNames, nullptr};

Variables v;
std::vector<std::pair<int, std::string>> g_calls;

// Records each callback in call order. A null argument is stored as "(null)", because building a
// std::string from a null pointer is undefined. Returning 0 lets parsing go on.
xo_bool record_call(int id, const OPTION_DEF *, char *argument) {
  g_calls.emplace_back(id, argument ? argument : "(null)");
  return 0;
}

// Order and names both matter here. Tests pick entries by position (1 is verbose, 4 is port, 7 is
// buffer), and the ambiguity tests depend on which names share a prefix, so inserting an entry can
// break them. The numbers after the argument kind start with default, minimum and maximum; a
// maximum of 0, as for level, sets no limit beyond the type's own. The entry with a null name ends
// the table.
OPTION_DEF kOptions[] = {
    {"compress", 'C', "Use compression", &v.compress, nullptr, nullptr, OPT_TYPE_BOOL, ARG_OPTIONAL,
     0, 0, 0, 0, 0, nullptr},
    {"verbose", 'v', "More output", &v.verbose, nullptr, nullptr, OPT_TYPE_BOOL, ARG_NONE, 0, 0, 0,
     0, 0, nullptr},
    {"force", 'f', "Continue on errors", &v.force, nullptr, nullptr, OPT_TYPE_BOOL, ARG_NONE, 0, 0,
     0, 0, 0, nullptr},
    {"password", 'p', "Password", &v.password, nullptr, nullptr, OPT_TYPE_STR, ARG_OPTIONAL, 0, 0,
     0, 0, 0, nullptr},
    {"port", 'P', "Port number", &v.port, nullptr, nullptr, OPT_TYPE_INT, ARG_REQUIRED, 3306, 0, 0,
     0, 0, nullptr},
    {"port-open-timeout", 300, "Wait", nullptr, nullptr, nullptr, OPT_TYPE_UINT, ARG_REQUIRED, 0, 0,
     0, 0, 0, nullptr},
    {"host", 'h', "Host", &v.host, nullptr, nullptr, OPT_TYPE_STR, ARG_REQUIRED, 0, 0, 0, 0, 0,
     nullptr},
    {"buffer", 301, "Buffer size", &v.buffer, &v.buffer_max, nullptr, OPT_TYPE_ULL, ARG_REQUIRED,
     1024, 1024, 1 << 30, 0, 1024, nullptr},
    {"level", 302, "Level", &v.level, nullptr, nullptr, OPT_TYPE_INT, ARG_REQUIRED, 5, 1, 0, 0, 0,
     nullptr},
    {"count", 303, "Count", &v.count, nullptr, nullptr, OPT_TYPE_UINT, ARG_REQUIRED, 10, 2, 100, 0,
     0, nullptr},
    {"offset", 304, "Offset", &v.offset, nullptr, nullptr, OPT_TYPE_LL, ARG_REQUIRED, 0, -1000,
     1000, 0, 0, nullptr},
    {"protocol", 305, "Protocol", &v.proto, nullptr, &kProtocolLib, OPT_TYPE_ENUM, ARG_REQUIRED, 0,
     0, 0, 0, 0, nullptr},
    {"flags", 306, "Flags", &v.flags, nullptr, &kFlagLib, OPT_TYPE_SET, ARG_REQUIRED, 0, 0, 0, 0, 0,
     nullptr},
    {"ratio", 307, "Ratio", &v.ratio, nullptr, nullptr, OPT_TYPE_DOUBLE, ARG_REQUIRED, 1, 0, 10, 0,
     0, nullptr},
    {"name-copy", 308, "Copied name", &v.name_copy, nullptr, nullptr, OPT_TYPE_STR_ALLOC,
     ARG_REQUIRED, 0, 0, 0, 0, 0, nullptr},
    {"old-feature", 309, "Gone", nullptr, nullptr, nullptr, OPT_TYPE_DISABLED, ARG_NONE, 0, 0, 0, 0,
     0, nullptr},
    {"help", '?', "Display this help", &v.help, nullptr, nullptr, OPT_TYPE_NO_ARG, ARG_NONE, 0, 0,
     0, 0, 0, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr},
};

// The arguments in rest are filled in only when code is 0; after an error an empty rest says
// nothing about what was left.
struct Outcome {
  int code;
  std::vector<std::string> rest;
};

// Resets the parser's global settings and v around each test. Table-driven tests also call SetUp
// themselves before each case, so it has to work repeatedly without a TearDown in between.
class Getopt : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    g_calls.clear();
    // Must come before v is replaced, or the pointer to the copied name would be lost and its
    // memory leaked.
    xo_free_strings();
    v = Variables{};
    getopt_error_reporter = capture;
    getopt_skip_unknown = 0;
    // Set here because ArgumentErrors switches it off and TearDown leaves it alone.
    xo_getopt_print_errors = 1;
  }
  void TearDown() override {
    xo_free_strings();
    // Puts the normal reporter back so that tests outside this fixture do not write into
    // g_messages.
    getopt_error_reporter = xo_report;
    getopt_skip_unknown = 0;
  }
  static void xo_free_strings() {
    xo_no_flags_free(v.name_copy);
    // Cleared so that the next call, from SetUp or TearDown, does not free the same block twice.
    v.name_copy = nullptr;
  }
  // Builds an argument vector like the one main() receives, runs handle_options on it and returns
  // the code with the arguments that stay. The strings live in members because tests read
  // v.password, v.host and storage_ after the call; the next parse() replaces them.
  Outcome parse(std::vector<std::string> args) {
    storage_ = args;
    // The program name is given with a path, while the expected messages show just "prog".
    storage_.insert(storage_.begin(), "/usr/bin/prog");
    pointers_.clear();
    // Pointers are taken after the insertion at the front, since that moves the strings and would
    // leave earlier pointers dangling.
    for (auto &s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    int argc = static_cast<int>(storage_.size());
    // handle_options may change both argc and argv, so it gets local copies and pointers_ itself
    // keeps pointing at the start of its array.
    char **argv = pointers_.data();
    Outcome run;
    run.code = handle_options(&argc, &argv, kOptions, record_call);
    if (run.code == 0) {
      // Starts at 0 because on success the program name is no longer in the vector:
      // {"--verbose=yes", "file"} leaves just "file".
      for (int i = 0; i < argc; i++) run.rest.push_back(argv[i]);
      // Removing arguments must keep the null terminator directly behind the last one left.
      EXPECT_EQ(argv[argc], nullptr);
    }
    return run;
  }
  std::vector<std::string> storage_;
  std::vector<char *> pointers_;
};

}  // namespace

TEST_F(Getopt, DefaultsAreStoredBeforeParsing) {
  ASSERT_EQ(parse({}).code, 0);
  EXPECT_EQ(v.port, 3306);
  EXPECT_EQ(v.buffer, 1024u);
  // The second variable of an option receives the table's maximum as its starting value.
  EXPECT_EQ(v.buffer_max, uint64_t{1} << 30);
  EXPECT_EQ(v.level, 5);
  EXPECT_EQ(v.count, 10u);
  EXPECT_DOUBLE_EQ(v.ratio, 1.0);
}

// A unique beginning of a name is enough, and an exact name beats longer ones. For '--p' four
// names match, and the message gives the first and last of them in table order. An unknown name is
// called an option without "=" and a variable with it; "--loose-" turns the error into a warning
// with code 0.
TEST_F(Getopt, AbbreviationsAndExactNames) {
  struct Case {
    std::vector<std::string> args;
    int code;
    // Null means that no message at all may be reported.
    const char *message;
  } cases[] = {
      {{"--p=1"},
       GETOPT_ERR_AMBIGUOUS_OPTION,
       "E:prog: ambiguous option '--p' (password, protocol)"},
      {{"--pa=secret"}, 0, nullptr},
      {{"--port=3307"}, 0, nullptr},  // exact although port-open-timeout begins with it
      {{"--po=3307"},
       GETOPT_ERR_AMBIGUOUS_OPTION,
       "E:prog: ambiguous option '--po' (port, port-open-timeout)"},
      {{"--nosuch"}, GETOPT_ERR_UNKNOWN_OPTION, "E:prog: unknown option '--nosuch'"},
      {{"--nosuch=3"}, GETOPT_ERR_UNKNOWN_VARIABLE, "E:prog: unknown variable 'nosuch=3'"},
      {{"--loose-nosuch"}, 0, "W:prog: unknown option '--loose-nosuch'"},
      {{"--name_copy=x"}, 0, nullptr},  // "_" and "-" are the same character
  };
  for (const Case &c : cases) {
    // Clears the previous case's messages, so the count of exactly one below belongs to this case.
    SetUp();
    Outcome run = parse(c.args);
    EXPECT_EQ(run.code, c.code) << c.args[0];
    if (c.message) {
      ASSERT_EQ(g_messages.size(), 1u) << c.args[0];
      EXPECT_EQ(g_messages[0], c.message);
    } else {
      EXPECT_TRUE(g_messages.empty())
          << c.args[0] << ": " << (g_messages.empty() ? "" : g_messages[0]);
    }
  }
  // The loop checks codes and messages only; this run checks that the values reach the right
  // variables.
  SetUp();
  ASSERT_EQ(parse({"--pa=secret", "--port=3307"}).code, 0);
  EXPECT_STREQ(v.password, "secret");
  EXPECT_EQ(v.port, 3307);
}

// A negating prefix inverts the value it is given: "--skip-compress" stores 0, but
// "--skip-compress=0" stores 1. "--enable-" keeps the value as it is, "--loose-" changes nothing
// for a known option, and when an option is repeated the last one wins.
TEST_F(Getopt, NegatingAndLooseningPrefixes) {
  struct Case {
    std::vector<std::string> args;
    xo_bool compress;
    xo_bool verbose;
  } cases[] = {
      {{"--compress"}, 1, 0},
      {{"--skip-compress"}, 0, 0},
      {{"--skip-compress=0"}, 1, 0},
      {{"--enable-compress=0"}, 0, 0},
      {{"--enable-compress"}, 1, 0},
      {{"--disable_compress"}, 0, 0},
      {{"--compress=0"}, 0, 0},
      {{"--compress", "--skip-compress"}, 0, 0},
      {{"--loose-compress"}, 1, 0},
      {{"--loose-skip-verbose"}, 0, 0},
      {{"--verbose=TRUE"}, 0, 1},
      {{"--verbose=false"}, 0, 0},
      {{"--verbose", "--skip-verbose"}, 0, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    EXPECT_EQ(parse(c.args).code, 0) << c.args[0];
    EXPECT_EQ(v.compress, c.compress) << c.args[0];
    EXPECT_EQ(v.verbose, c.verbose) << c.args[0];
  }
}

TEST_F(Getopt, AmbiguousAfterPrefixAndMaximumPrefix) {
  EXPECT_EQ(parse({"--skip-p"}).code, GETOPT_ERR_AMBIGUOUS_OPTION);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "E:prog: ambiguous option '--skip-p' (--skip-password)");

  SetUp();
  // "--maximum-" writes the option's second variable and leaves the first at its default of 1024.
  ASSERT_EQ(parse({"--maximum-buffer=4096"}).code, 0);
  EXPECT_EQ(v.buffer_max, 4096u);
  EXPECT_EQ(v.buffer, 1024u);

  SetUp();
  // The level entry has no second variable, so there is nowhere to store a maximum.
  EXPECT_EQ(parse({"--maximum-level=3"}).code, GETOPT_ERR_NO_VARIABLE);
}

// A bad boolean value is not an error: the code is 0, the variable keeps its default, and the
// option is still removed from the arguments.
TEST_F(Getopt, BooleanWithInvalidValueIsSkippedWithWarning) {
  Outcome run = parse({"--verbose=yes", "file"});
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(v.verbose, 0);
  EXPECT_EQ(run.rest, std::vector<std::string>{"file"});
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "W:prog: ignoring option '--verbose' due to invalid value 'yes'");
}

// Suffixes are applied first, then limits and block size. 2500 becomes 2 * 1024 = 2048 without a
// warning, since rounding down to a block is not reported, while 3G exceeds 1 << 30 and is lowered
// with one. The value of twenty nines does not fit in 64 bits and fails instead of being limited.
TEST_F(Getopt, NumbersWithLimitsAndSuffixes) {
  struct Case {
    const char *arg;
    int code;
    int64_t expected;  // the variable of the option named in arg
    const char *message;
  } cases[] = {
      {"--buffer=2K", 0, 2048, nullptr},
      {"--buffer=2500", 0, 2048, nullptr},  // reduced to a multiple of the block size
      {"--buffer=1m", 0, 1 << 20, nullptr},
      {"--buffer=3G", 0, 1 << 30, "W:option 'buffer': unsigned value 3G adjusted to 1073741824"},
      {"--buffer=2Q", GETOPT_ERR_UNKNOWN_SUFFIX, 0,
       "E:prog: Error while setting value '2Q' to 'buffer'"},
      {"--buffer=10", 0, 1024, "W:option 'buffer': unsigned value 10 adjusted to 1024"},
      {"--buffer=-5", 0, 1024, "W:option 'buffer': unsigned value -5 adjusted to 1024"},
      {"--buffer=99999999999999999999", GETOPT_ERR_UNKNOWN_SUFFIX, 0,
       "E:Incorrect integer value: '99999999999999999999'"},
      {"--level=3000000000", 0, INT32_MAX,
       "W:option 'level': signed value 3000000000 adjusted to 2147483647"},
      {"--level=-3000000000", 0, 1, "W:option 'level': signed value -3000000000 adjusted to 1"},
      {"--level=0", 0, 1, "W:option 'level': signed value 0 adjusted to 1"},
      {"--level=7", 0, 7, nullptr},
      {"--count=500", 0, 100, "W:option 'count': unsigned value 500 adjusted to 100"},
      {"--count=1", 0, 2, "W:option 'count': unsigned value 1 adjusted to 2"},
      {"--offset=-2000", 0, -1000, "W:option 'offset': signed value -2000 adjusted to -1000"},
      {"--offset=5000", 0, 1000, "W:option 'offset': signed value 5000 adjusted to 1000"},
      {"--offset=-7", 0, -7, nullptr},
  };
  for (const Case &c : cases) {
    SetUp();
    Outcome run = parse({c.arg});
    EXPECT_EQ(run.code, c.code) << c.arg;
    // After an error the variable is not examined, so the 0 in those rows is just a filler.
    if (c.code == 0) {
      int64_t got = 0;
      if (!strncmp(c.arg, "--buffer", 8)) got = static_cast<int64_t>(v.buffer);
      if (!strncmp(c.arg, "--level", 7)) got = v.level;
      if (!strncmp(c.arg, "--count", 7)) got = v.count;
      if (!strncmp(c.arg, "--offset", 8)) got = v.offset;
      EXPECT_EQ(got, c.expected) << c.arg;
    }
    if (c.message) {
      ASSERT_FALSE(g_messages.empty()) << c.arg;
      // Looks at the first message only; later ones do not fail the case.
      EXPECT_EQ(g_messages.front(), c.message) << c.arg;
    } else {
      EXPECT_TRUE(g_messages.empty()) << c.arg;
    }
  }
}

TEST_F(Getopt, LimitFunctionsReportAdjustmentThroughOutput) {
  // Picked by position; it must remain the entry with minimum and block size 1024.
  const OPTION_DEF &buffer = kOptions[7];
  // Neither 0 nor 1, which shows that the function writes the flag in both cases. 5000 is rounded
  // to 4 * 1024 = 4096 and counts as unadjusted; 5 is raised to the minimum and counts as
  // adjusted. With this output supplied, no warning is reported.
  xo_bool adjusted = 9;
  EXPECT_EQ(getopt_ull_limit_value(5000, &buffer, &adjusted), 4096u);
  EXPECT_EQ(adjusted, 0);
  EXPECT_EQ(getopt_ull_limit_value(5, &buffer, &adjusted), 1024u);
  EXPECT_EQ(adjusted, 1);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(Getopt, EnumerationsSetsDecimalsAndTexts) {
  ASSERT_EQ(
      parse({"--protocol=pipe", "--flags=gamma,alpha", "--ratio=2.5", "--name-copy=abc"}).code, 0);
  EXPECT_EQ(v.proto, 2u);
  // gamma is bit 2 and alpha bit 0, so 4 + 1 = 5 whatever order they are written in.
  EXPECT_EQ(v.flags, 5u);
  EXPECT_DOUBLE_EQ(v.ratio, 2.5);
  ASSERT_NE(v.name_copy, nullptr);
  EXPECT_STREQ(v.name_copy, "abc");
  // Index 4 is the fourth argument, as the program name holds index 0, and 12 is the length of
  // "--name-copy=".
  EXPECT_NE(v.name_copy, storage_[4].c_str() + 12);  // an owned copy

  // An enumeration accepts a unique prefix or a position from 0 to 3, so 4 is out of range. One
  // unknown name rejects a whole set. A decimal must be a complete number that a double can hold,
  // which 1e400 is not; 20 is merely above the limit and is accepted.
  struct Case {
    const char *arg;
    int code;
  } cases[] = {
      {"--protocol=mem", 0},
      {"--protocol=3", 0},
      {"--protocol=4", GETOPT_ERR_ARGUMENT_INVALID},
      {"--protocol=x", GETOPT_ERR_ARGUMENT_INVALID},
      {"--flags=alpha,delta", GETOPT_ERR_ARGUMENT_INVALID},
      {"--ratio=20", 0},
      {"--ratio=1.5x", GETOPT_ERR_ARGUMENT_INVALID},
      {"--ratio=", GETOPT_ERR_ARGUMENT_INVALID},
      {"--ratio=-", GETOPT_ERR_ARGUMENT_INVALID},
      {"--ratio=1e400", GETOPT_ERR_ARGUMENT_INVALID},
  };
  for (const Case &c : cases) {
    SetUp();
    EXPECT_EQ(parse({c.arg}).code, c.code) << c.arg;
  }
  SetUp();
  ASSERT_EQ(parse({"--protocol=mem", "--ratio=20"}).code, 0);
  EXPECT_EQ(v.proto, 3u);
  EXPECT_DOUBLE_EQ(v.ratio, 10.0);  // capped at the maximum
}

// A host program may set a locale whose decimal mark is ','; option values keep using '.'.
TEST_F(Getopt, DecimalsIgnoreTheHostLocale) {
  // Copied into a string because later setlocale calls may overwrite the text the returned pointer
  // refers to.
  const std::string previous = setlocale(LC_NUMERIC, nullptr);
  // Locale names differ between systems, so several spellings are tried.
  const char *comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"};
  bool set = false;
  for (const char *name : comma_locales) {
    // A locale may load and still use another decimal mark, so the mark itself is checked.
    if (setlocale(LC_NUMERIC, name) != nullptr && localeconv()->decimal_point[0] == ',') {
      set = true;
      break;
    }
  }
  if (!set) {
    // The loop may have switched to a locale without a comma, so the old one is restored before
    // skipping.
    setlocale(LC_NUMERIC, previous.c_str());
    GTEST_SKIP() << "no locale with ',' as decimal mark is installed";
  }
  const int code = parse({"--ratio=2.5"}).code;
  // Restored before the assertion, because a failing ASSERT_EQ leaves the function at once and
  // would pass the comma locale on to later tests.
  setlocale(LC_NUMERIC, previous.c_str());
  ASSERT_EQ(code, 0);
  EXPECT_DOUBLE_EQ(v.ratio, 2.5);
}

TEST_F(Getopt, ShortOptionClusters) {
  // v and f take no value, so the cluster goes on to P; nothing follows P in the word, so its
  // value comes from the next argument.
  Outcome run = parse({"-vfP", "3310", "rest"});
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(v.verbose, 1);
  EXPECT_EQ(v.force, 1);
  EXPECT_EQ(v.port, 3310);
  EXPECT_EQ(run.rest, std::vector<std::string>{"rest"});

  SetUp();
  // Here h takes the rest of the word as its value, and those letters are not read as options.
  run = parse({"-vhexample.org"});
  ASSERT_EQ(run.code, 0);
  EXPECT_STREQ(v.host, "example.org");

  SetUp();
  run = parse({"-p", "db"});  // an optional value is never taken from the next argument
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(v.password, nullptr);
  EXPECT_EQ(run.rest, std::vector<std::string>{"db"});
  // The callback still runs for an option without its optional value, with a null argument.
  EXPECT_EQ(g_calls.back(), (std::pair<int, std::string>('p', "(null)")));

  SetUp();
  EXPECT_EQ(parse({"-vx"}).code, GETOPT_ERR_UNKNOWN_OPTION);
  // Only the unknown letter is named, not the whole cluster.
  EXPECT_EQ(g_messages.back(), "E:prog: unknown option '-x'");
  SetUp();
  EXPECT_EQ(parse({"-P"}).code, GETOPT_ERR_ARGUMENT_REQUIRED);
  EXPECT_EQ(g_messages.back(), "E:prog: option '-P' requires an argument");
}

TEST_F(Getopt, NonOptionsEndOfOptionsAndSkipUnknown) {
  // A lone "-" is an ordinary argument. "--" is removed and ends option parsing, so "--force" and
  // "-v" stay in the list and v.force remains 0.
  Outcome run = parse({"a", "-", "--verbose", "b", "--", "--force", "-v"});
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(v.verbose, 1);
  EXPECT_EQ(v.force, 0);
  EXPECT_EQ(run.rest, (std::vector<std::string>{"a", "-", "b", "--force", "-v"}));

  SetUp();
  // Unknown options now stay in place without a message, while known ones after them are still
  // processed.
  getopt_skip_unknown = 1;
  run = parse({"--nosuch=1", "--verbose", "x"});
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(v.verbose, 1);
  EXPECT_EQ(run.rest, (std::vector<std::string>{"--nosuch=1", "x"}));
  EXPECT_TRUE(g_messages.empty());
}

// The wording follows how the option was written: "--help=1" is reported as '--help', but "-O
// help=1" as plain 'help'. A name that matches several options also gets its own code in the
// assignment form, unlike "--p=1".
TEST_F(Getopt, ArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char *message;
  } cases[] = {
      {{"--host"}, GETOPT_ERR_ARGUMENT_REQUIRED, "E:prog: option '--host' requires an argument"},
      {{"--help=1"},
       GETOPT_ERR_NO_ARGUMENT_ALLOWED,
       "E:prog: option '--help' cannot take an argument"},
      {{"-O", "help=1"},
       GETOPT_ERR_NO_ARGUMENT_ALLOWED,
       "E:prog: option 'help' cannot take an argument"},
      {{"-O"}, GETOPT_ERR_ARGUMENT_REQUIRED, "E:prog: Option '-O' requires an argument"},
      {{"--set-variable"},
       GETOPT_ERR_ARGUMENT_REQUIRED,
       "E:prog: Option '--set-variable' requires an argument"},
      {{"-O", "p=1"},
       GETOPT_ERR_VAR_PREFIX_NOT_UNIQUE,
       "E:prog: variable prefix 'p' is not unique"},
      {{"--set-variable=nosuch=1"},
       GETOPT_ERR_UNKNOWN_VARIABLE,
       "E:prog: unknown variable 'nosuch=1'"},
      {{"--old-feature"}, GETOPT_ERR_OPTION_DISABLED, nullptr},
  };
  for (const Case &c : cases) {
    SetUp();
    EXPECT_EQ(parse(c.args).code, c.code) << c.args[0];
    // Here a null message means the text is not checked, not that none is expected.
    if (c.message) {
      ASSERT_FALSE(g_messages.empty()) << c.args[0];
      // The last message is compared because the assignment forms can report a deprecation warning
      // before the error.
      EXPECT_EQ(g_messages.back(), c.message) << c.args[0];
    }
  }
  SetUp();
  // Silences the messages only; the result code must stay the same.
  xo_getopt_print_errors = 0;
  EXPECT_EQ(parse({"--host"}).code, GETOPT_ERR_ARGUMENT_REQUIRED);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(Getopt, DeprecatedAssignmentForms) {
  // Covers a value attached to -O, one in the next argument and one after "=", the last also with
  // "_" for "-". Each use gives its own warning, hence three messages.
  ASSERT_EQ(parse({"-Ocount=7", "--set-variable", "level=9", "--set_variable=offset=3"}).code, 0);
  EXPECT_EQ(v.count, 7u);
  EXPECT_EQ(v.level, 9);
  EXPECT_EQ(v.offset, 3);
  ASSERT_EQ(g_messages.size(), 3u);
  EXPECT_EQ(g_messages[0], "W:prog: Option '-O' is deprecated. Use --variable-name=value instead.");
  EXPECT_EQ(g_messages[1],
            "W:prog: Option '--set-variable' is deprecated. Use --variable-name=value instead.");
}

TEST_F(Getopt, CallbacksSeeEveryOptionAndCanFail) {
  ASSERT_EQ(parse({"--verbose", "--port=1", "--skip-compress"}).code, 0);
  ASSERT_EQ(g_calls.size(), 3u);
  // The callback gets the resulting value as text: "1" for a plain boolean and "0" for a negated
  // one.
  EXPECT_EQ(g_calls[0], (std::pair<int, std::string>('v', "1")));
  EXPECT_EQ(g_calls[1], (std::pair<int, std::string>('P', "1")));
  EXPECT_EQ(g_calls[2], (std::pair<int, std::string>('C', "0")));

  // A value-initialized entry has a null name and so ends this shorter table.
  OPTION_DEF table[] = {kOptions[1], kOptions[4], OPTION_DEF{}};
  // Captures nothing, which lets it convert to the plain function pointer that handle_options
  // takes.
  auto failing = [](int, const OPTION_DEF *, char *) -> xo_bool { return 1; };
  // Writable arrays, because handle_options takes char pointers and string literals are const.
  char a0[] = "prog", a1[] = "--port=5", a2[] = "--verbose";
  char *args[] = {a0, a1, nullptr};
  int argc = 2;
  // A separate pointer is needed, since handle_options takes its address and an array cannot be
  // reassigned.
  char **argv = args;
  EXPECT_EQ(handle_options(&argc, &argv, table, failing), GETOPT_ERR_CALLBACK);
  char *args2[] = {a0, a2, nullptr};
  argc = 2;
  argv = args2;
  // The same failing callback gives a different code for a boolean without a value than for an
  // option with one.
  EXPECT_EQ(handle_options(&argc, &argv, table, failing), GETOPT_ERR_ARGUMENT_INVALID);
}

namespace {
// Static storage keeps the address returned by the hook valid while the parser writes through it.
int64_t g_keyed[2];
std::string g_last_key;
// Uses the given length instead of relying on a terminator after the key. "second" selects element
// 1 and other keys, including none, select element 0.
void *keyed_address(const char *key, size_t length, const OPTION_DEF *, int *error) {
  *error = 0;
  g_last_key.assign(key, length);
  return &g_keyed[g_last_key == "second" ? 1 : 0];
}
}  // namespace

TEST_F(Getopt, AddressHookReceivesTheKeyName) {
  // The variable pointer is null; OPT_ASK_ADDR makes the parser ask the hook for the address
  // instead.
  OPTION_DEF table[] = {{"size", 400, nullptr, nullptr, nullptr, nullptr,
                         OPT_TYPE_LL | OPT_ASK_ADDR, ARG_REQUIRED, 4, 0, 0, 0, 0, nullptr},
                        OPTION_DEF{}};
  getopt_get_addr_hook = keyed_address;
  char a0[] = "prog", a1[] = "--second.size=77", a2[] = "--size=5";
  char *args[] = {a0, a1, a2, nullptr};
  int argc = 3;
  char **argv = args;
  EXPECT_EQ(handle_options(&argc, &argv, table, nullptr), 0);
  // The fixture does not reset this hook, so it is removed here. The check above is an EXPECT so
  // that a failure still reaches this line.
  getopt_get_addr_hook = nullptr;
  EXPECT_EQ(g_keyed[1], 77);
  EXPECT_EQ(g_keyed[0], 5);
}

// Results count from 1, 0 means no match and -1 a match that is refused, either because it is
// ambiguous ("ssl-c") or because flag 1 wants the full name ("mem"). Case and trailing spaces are
// ignored. Flag 4 allows a number between # signs, and flag 8 ends the word at a comma, so
// "sock,x" finds SOCKET.
TEST(Keywords, FindKeyword) {
  const char *names[] = {"TCP", "SOCKET", "PIPE", "MEMORY", nullptr};
  TYPELIB list = {4, "protocols", names, nullptr};
  const char *two[] = {"ssl-ca", "ssl-capath", "ssl-cert", nullptr};
  TYPELIB ssl = {3, "ssl", two, nullptr};
  struct Case {
    const char *text;
    const TYPELIB *list;
    unsigned flags;
    int expected;
  } cases[] = {
      {"tcp", &list, 0, 1},   {"", &list, 0, 0},       {"mem", &list, 0, 4},
      {"p", &list, 0, 3},     {"pipe  ", &list, 0, 3}, {"pipex", &list, 0, 0},
      {"mem", &list, 1, -1},  {"memory", &list, 1, 4}, {"#2#", &list, 4, 2},
      {"#9#", &list, 4, 0},   {"#2#", &list, 0, 0},    {"sock,x", &list, 8, 2},
      {"ssl-ca", &ssl, 2, 1}, {"ssl-c", &ssl, 2, -1},  {"SSL-CAP", &ssl, 2, 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(find_keyword(c.text, c.list, c.flags), c.expected) << c.text;
  // Positions count from 0 here, one less than find_keyword's result, and a position past the end
  // gives "?".
  EXPECT_STREQ(keyword_name(&list, 3), "MEMORY");
  EXPECT_STREQ(keyword_name(&list, 4), "?");
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int error = -1;
  // PIPE is bit 2 and TCP bit 0, so 4 + 1 = 5.
  EXPECT_EQ(find_keyword_set("pipe,tcp", &list, &error), 5u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(find_keyword_set("pipe,bogus,tcp", &list, &error), 0u);
  // The error is the place of the bad word counted from 1. An empty set also returns 0, so only
  // this output tells it from a failure.
  EXPECT_EQ(error, 2);
  EXPECT_EQ(find_keyword_set("", &list, &error), 0u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(getopt_compare_strings("a-b_c", "a_b-c", 5), 0);
  // Just reports that the texts differ; 'b' sorts before 'c', yet the result is 1.
  EXPECT_EQ(getopt_compare_strings("a-b", "a-c", 3), 1);
}

// Comments begin at column 22. "  -C, --compress" fits before it, while the other two names are
// too long and push their comment to the next line, where long text is wrapped with the same
// indent.
TEST(Listings, HelpAlignsNamesAndWrapsComments) {
  xo_bool flag = 0;
  int32_t number = 3;
  char *text = nullptr;
  OPTION_DEF table[] = {
      {"compress", 'C', "Use compression in server/client protocol.", &flag, nullptr, nullptr,
       OPT_TYPE_BOOL, ARG_NONE, 0, 0, 0, 0, 0, nullptr},
      {"connect-timeout-in-seconds", 300,
       "Number of seconds before a connection attempt is abandoned; zero waits for the system to "
       "give up.",
       &number, nullptr, nullptr, OPT_TYPE_INT, ARG_REQUIRED, 3, 0, 0, 0, 0, nullptr},
      {"password", 'p', "Password.", &text, nullptr, nullptr, OPT_TYPE_STR, ARG_OPTIONAL, 0, 0, 0,
       0, 0, nullptr},
      OPTION_DEF{}};
  // Both listings go into one capture, so the expected text covers them in order, including the
  // space after a name that fills its column. The null text pointer must print as "(No default
  // value)".
  testing::internal::CaptureStdout();
  xo_print_help(table);
  xo_print_variables(table);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "  -C, --compress      Use compression in server/client protocol.\n"
            "  --connect-timeout-in-seconds=# \n"
            "                      Number of seconds before a connection attempt is\n"
            "                      abandoned; zero waits for the system to give up.\n"
            "  -p, --password[=name] \n"
            "                      Password.\n"
            "\nVariables (--variable-name=value)\n"
            "and boolean options {FALSE|TRUE}  Value (after reading options)\n"
            "--------------------------------- -----------------------------\n"
            "compress                          FALSE\n"
            "connect-timeout-in-seconds        3\n"
            "password                          (No default value)\n");
}
