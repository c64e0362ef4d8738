// The message formatter: every conversion the library's messages use, and its room limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/format.h"

namespace {

// Keeps a result by value, so a case table can hold many calls to run after the buffer each one
// used is gone.
struct Formatted {
  std::string text;
  size_t result;
};

// Formats into a local buffer and checks what every call must keep: the returned length equals the
// text before the NUL, and it stays below the room. The room must be from 1 to 600, since the text
// is read back up to the NUL that the call wrote.
template <typename... Args>
Formatted run(size_t size, const char *format, Args... args) {
  char buffer[600];
  // The filler makes a stray write past the room visible; a zeroed buffer would also supply a NUL
  // that the call forgot.
  std::memset(buffer, 'x', sizeof buffer);
  size_t n = format_text(buffer, size, format, args...);
  std::string text(buffer);
  EXPECT_EQ(text.size(), n) << format;
  EXPECT_LT(n, size == 0 ? 1 : size) << format;
  // With the room equal to the whole buffer there is no byte behind it to look at.
  if (size < sizeof buffer) {
    EXPECT_EQ(buffer[size], 'x') << "wrote past the room: " << format;
  }
  return {text, n};
}

TEST(FormatText, Conversions) {
  struct Case {
    Formatted got;
    const char *expected;
  };
  const char ten[] = "0123456789";
  // The rows call run while the array is built, so failures inside run are reported before the
  // loop compares a single text.
  const Case cases[] = {
      {run(64, "plain text"), "plain text"},
      {run(64, "%s!", "abc"), "abc!"},
      {run(64, "%s", static_cast<const char *>(nullptr)), "(null)"},
      {run(64, "%.3s", "abcdef"), "abc"},
      {run(64, "%-.3s|", "abcdef"), "abc|"},
      {run(64, "%.*s", 2, "abcdef"), "ab"},
      {run(64, "%.*s", -1, "abcdef"), "abcdef"},  // a negative precision is none
      {run(64, "%*d", -3, 7), "7"},
      {run(64, "%-.64s", "short"), "short"},
      {run(64, "%d", 42), "42"},
      {run(64, "%d", -42), "-42"},
      {run(64, "%d", INT_MIN), "-2147483648"},
      {run(64, "%5d", 42), "   42"},
      {run(64, "%05d", 42), "00042"},
      {run(64, "%05d", -42), "-0042"},
      {run(64, "%*d", 4, 7), "   7"},
      {run(64, "%1d", 12345), "12345"},
      {run(64, "%u", 4294967295u), "4294967295"},
      {run(64, "%u", -1), "4294967295"},
      {run(64, "%x", 255), "ff"},
      {run(64, "%08x", 0xbeefu), "0000beef"},
      {run(64, "%c%c", 'o', 'k'), "ok"},
      {run(64, "100%%"), "100%"},
      {run(64, "%q"), "%"},
      {run(64, "50%"), "50%"},
      {run(64, "%-.100s (Errcode: %d)", "file", 2), "file (Errcode: 2)"},
      {run(64, "%s:%u:%s", "a", 3u, ten), "a:3:0123456789"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got.text, c.expected);
}

TEST(FormatText, BinaryConversionCopiesPrecisionBytesAsTheyAre) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // run is no use here, because it would stop reading at the NUL inside the argument. Precision 3
  // copies 'a', NUL and 'b', and the two brackets make 5.
  EXPECT_EQ(format_text(buffer, sizeof buffer, "<%.3b>", "a\0bc"), 5u);
  EXPECT_EQ(std::string(buffer, 6), std::string("<a\0b>\0", 6));
}

// A long argument is read as the platform's long: on 64-bit Linux that is 64 bits, and
// reading only 32 of them would print a wrong value and shift every later argument.
TEST(FormatText, LongArgumentsAreReadAtTheirFullWidth) {
  // The expected text comes from std::to_string, so the test holds for both 32-bit and 64-bit
  // longs.
  const unsigned long big = static_cast<unsigned long>(-1);
  EXPECT_EQ(run(64, "%lu|%d", big, 7).text, std::to_string(big) + "|7");
  EXPECT_EQ(run(64, "%ld|%s", static_cast<long>(LONG_MIN), "next").text,
            std::to_string(LONG_MIN) + "|next");
  EXPECT_EQ(run(64, "%08lx%08lx", 0x1234ul, 0xabcdeful).text, "0000123400abcdef");
  EXPECT_EQ(run(64, "%llu", 18446744073709551615ull).text, "18446744073709551615");
  EXPECT_EQ(run(64, "%lld", static_cast<long long>(INT64_MIN)).text, "-9223372036854775808");
  EXPECT_EQ(run(64, "%zu", static_cast<size_t>(12345)).text, "12345");
}

TEST(FormatText, StopsAtTheRoom) {
  struct Case {
    Formatted got;
    const char *expected;
    size_t expected_result;
  };
  // The room includes the NUL, so 5 leaves four characters. In 6 bytes "ab" leaves three places:
  // 123 fits exactly, while 12345 is dropped whole.
  const Case cases[] = {
      {run(5, "%s", "abcdef"), "abcd", 4},
      {run(5, "abcdefgh"), "abcd", 4},
      {run(1, "abc"), "", 0},
      // A number that does not fit ends the output where it would have started.
      {run(6, "ab%d", 12345), "ab", 2},
      {run(6, "ab%dcd", 123), "ab123", 5},
      // The width is cut to the room; the digits still must fit.
      {run(6, "a%9d", 7), "a   7", 5},
      {run(4, "%c%c%c%c", 'a', 'b', 'c', 'd'), "abc", 3},
      {run(4, "%.9b", "abcdefghi"), "abc", 3},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.got.text, c.expected);
    EXPECT_EQ(c.got.result, c.expected_result) << c.expected;
  }
}

TEST(FormatText, MessagesFitTheErrorBuffer) {
  std::string long_name(2000, 'n');
  char buffer[512];
  size_t n =
      format_text(buffer, sizeof buffer, "File '%s' not found (Errcode: %d)", long_name.c_str(), 2);
  EXPECT_EQ(n, 511u);
  EXPECT_EQ(std::strlen(buffer), 511u);
  // The precision caps the name at 64 of its 2000 bytes, so the error number after it survives: 12
  // + 64 + 15 = 91 characters.
  n = format_text(buffer, sizeof buffer, "Can't open '%-.64s' (Errcode: %d)", long_name.c_str(),
                  13);
  EXPECT_STREQ(buffer, ("Can't open '" + std::string(64, 'n') + "' (Errcode: 13)").c_str());
}

TEST(FormatText, ZeroSizeWritesNothing) {
  // Size 0 has no place even for the NUL, so the byte must keep its value.
  char byte = 'x';
  EXPECT_EQ(format_text(&byte, 0, "abc"), 0u);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
