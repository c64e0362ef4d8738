// The error registry, the runtime's messages and the console writers.
#include <gtest/gtest.h>

#include <string>

#include "quarn.h"
#include "runtime/runtime.h"
#include "test_environment.h"

namespace {

using runtime_test::RecordMessages;

// Raises errors by number and compares what the message hook receives with the expected text,
// number and flags. A number is looked up in registered ranges, its text is formatted with the
// arguments, and a number without text falls back to a generic message. Other tests cover adding
// and removing ranges, the two calls that skip the lookup, and the writers that print to standard
// error. The recorder has to exist before the first raise, since it collects the messages.
TEST(RuntimeErrors, MessagesAreFormattedFromTheRegistry) {
  RecordMessages recorder;
  // A reference, so messages raised after this line show up in it.
  const auto &got = RecordMessages::messages();
  xo_raise_error(XO_ERR_OUT_OF_MEMORY, XO_MSG_BELL, 1234u);
  xo_raise_error(XO_ERR_FILE_NOT_FOUND, 0, "C:\\x\\xo.cnf", 2);
  xo_raise_error(XO_ERR_LINK, 0, "a", "b", 13);
  xo_raise_error(XO_ERR_OPEN_WARNING, 0, 1, 2);
  xo_raise_error(XO_ERR_CHANGE_PERMISSIONS, 0, "f", 1);
  xo_raise_error(XO_ERR_UNUSED_8, XO_MSG_WAIT);  // empty message
  xo_raise_error(1500, 0);                       // no range
  xo_raise_error(0, 0);
  xo_raise_error(-3, 0);
  const std::string expected[] = {
      "Out of memory (Needed 1234 bytes)",
      "File 'C:\\x\\xo.cnf' not found (Errcode: 2)",
      "Error on rename of 'a' to 'b' (Errcode: 13)",
      "Warning: 1 files and 2 streams is left open\n",
      "Can't change permissions of the file 'f' (Errcode: 1)",
      "Unknown error 8",
      "Unknown error 1500",
      "Unknown error 0",
      "Unknown error -3",
  };
  // Must hold before the loop, which indexes the expected texts by the number of messages
  // received.
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].text, expected[i]) << i;
  EXPECT_EQ(got[0].number, 5);
  // The flags reach the hook unchanged, even for a number that has no text, as with entry 5 below.
  EXPECT_EQ(got[0].flags, unsigned{XO_MSG_BELL});
  EXPECT_EQ(got[5].number, 8);
  EXPECT_EQ(got[5].flags, unsigned{XO_MSG_WAIT});
}

TEST(RuntimeErrors, LongArgumentsAreCutAt511Characters) {
  RecordMessages recorder;
  const std::string name(2000, 'n');
  xo_raise_error(XO_ERR_READ, 0, name.c_str(), 5);
  ASSERT_EQ(RecordMessages::messages().size(), 1u);
  // The limit covers the whole message, fixed text included, so the end of the name and the error
  // code after it are lost.
  EXPECT_EQ(RecordMessages::messages()[0].text.size(), 511u);
}

TEST(RuntimeErrors, RangesRegisterInOrderAndRefuseOverlaps) {
  // Entry 0 belongs to the first number of the range, so 101 gives "second" and the empty entry
  // makes 102 unknown. The arrays are static because the registry keeps the pointer and hands it
  // back on removal.
  static const char *first_range[] = {"first %d", "second", ""};
  static const char *second_range[] = {"other"};
  RecordMessages recorder;
  ASSERT_EQ(xo_register_errors(first_range, 100, 102), 0);
  // A nonzero result means that the range was refused; both ends are inclusive, so sharing a
  // single number is an overlap.
  EXPECT_EQ(xo_register_errors(first_range, 100, 102), 1);   // the same range again
  EXPECT_EQ(xo_register_errors(second_range, 102, 102), 1);  // overlaps at 102
  EXPECT_EQ(xo_register_errors(second_range, 99, 100), 1);   // overlaps at 100
  EXPECT_EQ(xo_register_errors(second_range, 20, 40), 1);    // overlaps the runtime's own
  ASSERT_EQ(xo_register_errors(second_range, 50, 50), 0);    // before the first: sorted in
  ASSERT_EQ(xo_register_errors(second_range, 300, 300), 0);

  xo_raise_error(100, 0, 7);
  xo_raise_error(101, 0);
  xo_raise_error(102, 0);
  xo_raise_error(50, 0);
  xo_raise_error(300, 0);
  // Falls in the gap between 102 and 300, so a neighbouring range must not answer for it.
  xo_raise_error(200, 0);
  const auto &got = RecordMessages::messages();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].text, "first 7");
  EXPECT_EQ(got[1].text, "second");
  EXPECT_EQ(got[2].text, "Unknown error 102");
  EXPECT_EQ(got[3].text, "other");
  EXPECT_EQ(got[4].text, "other");
  EXPECT_EQ(got[5].text, "Unknown error 200");

  EXPECT_EQ(xo_unregister_errors(100, 101), nullptr);  // only the exact range
  // Returns the array that was registered, which lets its owner dispose of it.
  EXPECT_EQ(xo_unregister_errors(100, 102), first_range);
  EXPECT_EQ(xo_unregister_errors(100, 102), nullptr);
  // Drops the ranges at 50 and 300, which are still registered.
  xo_unregister_all_errors();
  xo_raise_error(50, 0);
  xo_raise_error(XO_ERR_EOF, 0, "f", 0);  // the runtime's own messages stay
  EXPECT_EQ(got[6].text, "Unknown error 50");
  EXPECT_EQ(got[7].text, "Unexpected eof found when reading file 'f' (Errcode: 0)");
}

TEST(RuntimeErrors, FormattedErrorAndPlainMessageBypassTheRegistry) {
  RecordMessages recorder;
  // The flags come between the format and its arguments.
  EXPECT_EQ(xo_raise_formatted_error(1105, "COLLATION %s is not valid", 0, "x"), 0);
  EXPECT_EQ(xo_raise_message(3, "as %s is", XO_MSG_BELL), 0);
  const auto &got = RecordMessages::messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].number, 1105);
  EXPECT_EQ(got[0].text, "COLLATION x is not valid");
  // The plain message is not treated as a format, so "%s" arrives as it was written.
  EXPECT_EQ(got[1].text, "as %s is");
}

TEST(RuntimeErrors, ConsoleWriterAddsBellAndProgramName) {
  struct Case {
    const char *program;
    uint32_t flags;
    const char *expected;
  } cases[] = {
      {nullptr, 0, "plain\n"},
      {nullptr, XO_MSG_BELL, "\007plain\n"},
      {"quarn", XO_MSG_WAIT | XO_MSG_NO_REFRESH, "quarn: plain\n"},
  };
  for (const Case &c : cases) {
    // A global that the console writer reads; it is put back to null after the loop so that later
    // output has no prefix.
    xo_progname = c.program;
    testing::internal::CaptureStderr();
    EXPECT_EQ(xo_console_message(1, "plain", c.flags), 0);
    // Only the bell flag adds a character, in front of the text; the name is added when one is
    // set, and a newline ends each message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
  xo_progname = nullptr;
}

TEST(RuntimeErrors, ReportPrefixesTheLevel) {
  struct Case {
    int level;
    const char *expected;
  } cases[] = {{XO_REPORT_ERROR, "bad 1\n"},
               {XO_REPORT_WARNING, "Warning: bad 1\n"},
               {XO_REPORT_INFORMATION, "Info: bad 1\n"}};
  // Errors print without a prefix; the other two levels name themselves.
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    xo_report(c.level, "bad %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

}  // namespace
