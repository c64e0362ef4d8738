// Copying, bounded copying, searching and moving helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/strings.h"

namespace {

TEST(StringCopy, ResultsPointAtTheNulSoCallsChain) {
  char buffer[32];
  // The inner call returns the address of its NUL, where the outer one starts writing, so "host"
  // overwrites it: 5 + 4 = 9.
  char *end = strmov(strmov(buffer, "user@"), "host");
  EXPECT_STREQ(buffer, "user@host");
  EXPECT_EQ(end, buffer + 9);
  EXPECT_EQ(*end, '\0');

  // The list of sources ends at a null pointer. The cast matters because a variadic call does not
  // convert a bare 0 to a pointer.
  end = strxmov(buffer, "a", "bc", "", "def", static_cast<char *>(nullptr));
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(end, buffer + 6);

  std::memset(buffer, 'x', sizeof buffer);
  end = strxmov(buffer, static_cast<char *>(nullptr));
  EXPECT_EQ(end, buffer);
  EXPECT_EQ(buffer[0], '\0');
}

// The destination needs n + 1 bytes, as the NUL comes on top of the n copied ones.
TEST(StringCopy, StrmakeCopiesAtMostNAndAlwaysTerminates) {
  struct Case {
    const char *source;
    size_t n;
    const char *expected;
  };
  const Case cases[] = {{"abcdef", 3, "abc"}, {"ab", 3, "ab"}, {"abc", 3, "abc"}, {"abc", 0, ""}};
  for (const Case &c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    char *end = strmake(buffer, c.source, c.n);
    EXPECT_STREQ(buffer, c.expected) << c.source << " n=" << c.n;
    EXPECT_EQ(end, buffer + std::strlen(c.expected));
    // Nothing beyond the n + 1 bytes is touched.
    EXPECT_EQ(buffer[c.n + 1], 'x');
  }
}

TEST(StringCopy, BoundedCopyAddsNoNulWhenTheBoundIsReached) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  char *end = strmov_bounded(buffer, "abcdef", 4);
  EXPECT_EQ(end, buffer + 4);
  // Read with an explicit length because there is no NUL to stop at; the fifth byte shows that the
  // copy ended at the bound.
  EXPECT_EQ(std::string(buffer, 5), "abcdx");

  std::memset(buffer, 'x', sizeof buffer);
  end = strmov_bounded(buffer, "ab", 4);
  EXPECT_EQ(end, buffer + 2);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(buffer[3], 'x');  // stops after the copied NUL
}

TEST(StringCopy, BoundedConcatenationCutsAtNAndTerminates) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The bound counts characters without the NUL, so 5 needs 6 bytes: "abc" and the first two of
  // "defg", then the NUL at index 5.
  char *end = strxmov_bounded(buffer, 5, "abc", "defg", static_cast<char *>(nullptr));
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(end, buffer + 5);
  EXPECT_EQ(buffer[6], 'x');

  end = strxmov_bounded(buffer, 5, "ab", "c", static_cast<char *>(nullptr));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(end, buffer + 3);
}

TEST(StringCopy, FillWritesNBytesAndANul) {
  char buffer[8];
  char *end = strfill(buffer, 3, '-');
  EXPECT_STREQ(buffer, "---");
  EXPECT_EQ(end, buffer + 3);
}

TEST(StringSearch, FindsBytesSetsNeedlesAndPrefixes) {
  const char *text = "hello";
  EXPECT_EQ(strcend(text, 'l'), text + 2);
  // A missing byte yields the position of the NUL, while strcont returns null when nothing
  // matches.
  EXPECT_EQ(strcend(text, 'z'), text + 5);
  EXPECT_EQ(str_end(text), text + 5);
  EXPECT_EQ(strcont(text, "xyo"), text + 4);
  EXPECT_EQ(strcont(text, "xyz"), nullptr);
  EXPECT_EQ(strcont(text, ""), nullptr);

  // Positions count from 1, which leaves 0 free for "not found"; "ll" at index 2 gives 3. An empty
  // needle also gives 0.
  EXPECT_EQ(strinstr(text, "ll"), 3u);
  EXPECT_EQ(strinstr(text, "h"), 1u);
  EXPECT_EQ(strinstr(text, "x"), 0u);
  EXPECT_EQ(strinstr(text, ""), 0u);
  EXPECT_EQ(strinstr(text, "hello!"), 0u);

  EXPECT_EQ(is_prefix("hello", "he"), 1);
  EXPECT_EQ(is_prefix("hello", ""), 1);
  EXPECT_EQ(is_prefix("he", "hello"), 0);
  EXPECT_EQ(is_prefix("hello", "hex"), 0);
}

TEST(ByteMoves, BackwardMoveHandlesOverlapUpwards) {
  unsigned char buffer[8] = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
  // Both pointers are one past the end of their ranges. Bytes 0 to 4 go to 2 to 6, so copying must
  // start at the top, or 'a' would overwrite 'c' before it was moved.
  bmove_upp(buffer + 7, buffer + 5, 5);  // shift "abcde" up by two
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer) + 2, 5), "abcde");
}

TEST(ByteMoves, ReplaceGrowsAndShrinksTheFront) {
  char buffer[32] = "key=value;rest";
  // The last argument is the full length in use, and its + 1 carries the NUL along when the tail
  // shifts. Growing from 3 to 10 moves the tail up by 7, so the buffer needs 22 bytes.
  buffer_replace(buffer, 3, "longer_key", 10, std::strlen(buffer) + 1);
  EXPECT_STREQ(buffer, "longer_key=value;rest");
  buffer_replace(buffer, 10, "k", 1, std::strlen(buffer) + 1);
  EXPECT_STREQ(buffer, "k=value;rest");
  buffer_replace(buffer, 1, "K", 1, std::strlen(buffer) + 1);
  EXPECT_STREQ(buffer, "K=value;rest");
}

}  // namespace
