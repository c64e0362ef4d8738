// The heap wrappers and their failure flags, with failures injected through the test hook.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "quarn.h"
#include "runtime/alloc_failure.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace {

// Makes chosen allocations fail and checks what the wrappers then give back: the pointer, the
// thread's error slot and the message. record_hook takes the place of error_hook and appends each
// message to the shared vector reported, which the tests read after the call. The fixture starts
// the runtime, empties that vector and clears any injected failure before each test, then puts the
// saved hook back. The tests outside the fixture do without this, so they deal with the hooks
// themselves or run in a child process.
struct Reported {
  int number;
  std::string text;
  uint32_t flags;
};
std::vector<Reported> reported;

// The text is copied into a std::string, so a record stays readable after the caller's message
// buffer is gone.
int record_hook(int number, const char *text, uint32_t flags) {
  reported.push_back({number, text, flags});
  return 0;
}

// Catches the runtime's messages and gives the test thread an error slot.
class HeapWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xo_init());
    reported.clear();
    saved_hook_ = error_hook;
    error_hook = record_hook;
    quarn::alloc_failure_reset();
  }
  void TearDown() override {
    // A test can end with a failure still armed, so it is disarmed before the runtime shuts down.
    quarn::alloc_failure_reset();
    error_hook = saved_hook_;
    xo_end(0);
  }
  xo_error_hook_t saved_hook_ = nullptr;
};

TEST_F(HeapWrappers, ZeroSizeGivesAUsableBlockAndZeroFillClears) {
  char *one = static_cast<char *>(xo_malloc(0, 0));
  ASSERT_NE(one, nullptr);
  // Writing one byte shows that a request for 0 bytes still gives room for at least one.
  one[0] = 'x';
  xo_no_flags_free(one);

  unsigned char *zeroed = static_cast<unsigned char *>(xo_malloc(100, XO_ZERO_FILL));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  xo_no_flags_free(zeroed);
  xo_no_flags_free(nullptr);
}

TEST_F(HeapWrappers, CopiesKeepTheirBytes) {
  // The NUL in the middle shows that xo_memdup goes by the length: a string copy would stop after
  // 'a' and lose the 'b'.
  const char bytes[] = {'a', '\0', 'b'};
  char *copy = static_cast<char *>(xo_memdup(bytes, 3, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, bytes, 3), 0);
  xo_no_flags_free(copy);

  char *text = xo_strdup("hello", 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello");
  xo_no_flags_free(text);

  char *part = xo_strndup("hello", 3, 0);
  ASSERT_NE(part, nullptr);
  // Three of the five characters are copied and a terminator is added; without it this comparison
  // would read past the block.
  EXPECT_STREQ(part, "hel");
  xo_no_flags_free(part);
}

TEST_F(HeapWrappers, FailureFlagsDecideWhetherTheHookHearsOfIt) {
  struct Case {
    xo_flags flags;
    bool reported;
  } cases[] = {{0, false}, {XO_ZERO_FILL, false}, {XO_WARN_ON_ERROR, true}};
  for (const Case &c : cases) {
    reported.clear();
    // The slot is cleared in each round, so the ENOMEM found below comes from this round's failure
    // and not from the one before.
    xo_thread_state()->error_code = 0;
    quarn::alloc_fail_after(0);
    EXPECT_EQ(xo_malloc(1234, c.flags), nullptr);
    EXPECT_EQ(xo_thread_state()->error_code, ENOMEM);
    // ASSERT rather than EXPECT, because reported[0] is read next and must exist.
    ASSERT_EQ(reported.size(), c.reported ? 1u : 0u) << c.flags;
    if (c.reported) {
      EXPECT_EQ(reported[0].number, XO_ERR_OUT_OF_MEMORY);
      EXPECT_EQ(reported[0].text, "Out of memory (Needed 1234 bytes)");
      EXPECT_EQ(reported[0].flags, unsigned{XO_MSG_BELL | XO_MSG_WAIT | XO_MSG_NO_REFRESH});
    }
  }
  quarn::alloc_failure_reset();
  // The copies fail the same way.
  quarn::alloc_fail_after(0, true);
  EXPECT_EQ(xo_strdup("x", 0), nullptr);
  EXPECT_EQ(xo_memdup("x", 1, 0), nullptr);
  EXPECT_EQ(xo_strndup("x", 1, 0), nullptr);
}

TEST_F(HeapWrappers, ReallocFailureKeepsFreesOrHoldsTheOldBlock) {
  char *block = static_cast<char *>(xo_malloc(16, 0));
  ASSERT_NE(block, nullptr);
  // Fifteen characters and the terminator fill the 16 bytes exactly, so the block can be compared
  // as a string later.
  memcpy(block, "0123456789abcde", 16);

  // XO_HOLD_ON_ERROR: the old block comes back unchanged.
  quarn::alloc_fail_after(0);
  EXPECT_EQ(xo_realloc(block, 1 << 20, XO_HOLD_ON_ERROR | XO_WARN_ON_ERROR), block);
  EXPECT_STREQ(block, "0123456789abcde");
  // Holding the block counts as success, so XO_WARN_ON_ERROR stays silent although the allocation
  // failed.
  EXPECT_TRUE(reported.empty());

  // No flag: null, and the block stays the caller's.
  quarn::alloc_fail_after(0);
  EXPECT_EQ(xo_realloc(block, 1 << 20, XO_WARN_ON_ERROR), nullptr);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].text, "Out of memory (Needed 1048576 bytes)");
  // Unlike the report from xo_malloc, this one comes without XO_MSG_NO_REFRESH.
  EXPECT_EQ(reported[0].flags, unsigned{XO_MSG_BELL | XO_MSG_WAIT});
  EXPECT_STREQ(block, "0123456789abcde");

  // XO_FREE_ON_ERROR wins over XO_HOLD_ON_ERROR: the block is gone (ASan checks the free).
  quarn::alloc_fail_after(0);
  EXPECT_EQ(xo_realloc(block, 1 << 20, XO_FREE_ON_ERROR | XO_HOLD_ON_ERROR), nullptr);
}

TEST_F(HeapWrappers, ReallocOfNullNeedsAllowNull) {
  void *block = xo_realloc(nullptr, 10, XO_ALLOW_NULL | XO_ZERO_FILL);
  ASSERT_NE(block, nullptr);
  // Byte 9 is the last of the 10 requested; after growth to 20000 bytes the same byte must still
  // be zero.
  EXPECT_EQ(static_cast<unsigned char *>(block)[9], 0);
  block = xo_realloc(block, 20000, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<unsigned char *>(block)[9], 0);
  xo_no_flags_free(block);
}

TEST_F(HeapWrappers, ReallocToZeroKeepsAValidBlock) {
  void *block = xo_malloc(8, 0);
  block = xo_realloc(block, 0, 0);
  ASSERT_NE(block, nullptr);  // still the caller's to free, never freed behind its back
  xo_no_flags_free(block);
}

TEST(HeapWrappersWithoutThreadState, FailureWithoutErrorSlotIsStillReported) {
  // A thread without THREAD_STATE has no error slot: the failure is reported, nothing written.
  reported.clear();
  xo_error_hook_t saved = error_hook;
  error_hook = record_hook;
  quarn::alloc_fail_after(0);
  EXPECT_EQ(xo_malloc(7, XO_WARN_ON_ERROR), nullptr);
  quarn::alloc_failure_reset();
  // The hook is restored before the assertions, since a failing ASSERT leaves the test at once.
  error_hook = saved;
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].text, "Out of memory (Needed 7 bytes)");
}

TEST(HeapWrappersDeathTest, FatalFlagEndsTheProcessWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The failure is armed inside the statement, which runs in the child, so the parent's
  // allocations are not affected. The pattern is matched against the child's stderr.
  EXPECT_EXIT(
      {
        quarn::alloc_fail_after(0);
        xo_malloc(99, XO_FATAL_ON_ERROR);
      },
      ::testing::ExitedWithCode(1), "Out of memory \\(Needed 99 bytes\\)");
}

TEST(HeapWrappersDeathTest, FatalFlagSwitchesToTheFatalHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fatal_error_hook = [](int, const char *text, uint32_t) {
          // This hook only prints and returns, yet the exit code is still 1: ending the process is
          // not left to the hook.
          fprintf(stderr, "fatal hook: %s\n", text);
          return 0;
        };
        quarn::alloc_fail_after(0);
        xo_malloc(5, XO_FATAL_ON_ERROR);
      },
      ::testing::ExitedWithCode(1), "fatal hook: Out of memory");
}

}  // namespace
