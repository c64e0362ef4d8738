// The client error table and the setters every call leaves its error with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client.h"
#include "platform/sockets.h"

namespace {

// Checks the table of client messages, indexed by code minus 2000, and the setters that put an
// error into a handle. Each ErrorStateTest starts with a fresh handle, lets a setter write to it
// and reads number, text and SQL state back through the accessors. The plain setter copies the
// table text as it stands, the extended one formats it, and the lost-connection one adds a stage
// and the socket layer's error number.
TEST(ClientErrors, OneMessagePerCodeThenEmpty) {
  for (int code = CERR_MIN_ERROR; code <= CERR_MAX_ERROR; ++code) {
    ASSERT_NE(client_errors[code - 2000], nullptr) << code;
    EXPECT_GT(strlen(client_errors[code - 2000]), 0u) << code;
  }
  // The table has one more entry after the last code, an empty string.
  EXPECT_STREQ(client_errors[CERR_MAX_ERROR - 2000 + 1], "");
  EXPECT_STREQ(client_errors[CERR_SERVER_GONE - 2000], "Quarn server has gone away");
  EXPECT_STREQ(client_errors[CERR_MALFORMED_PACKET - 2000], "Malformed packet");
  EXPECT_STREQ(client_errors[CERR_SERVER_LOST_EXTENDED - 2000],
               "Lost connection to Quarn server at '%s', system error: %d");
}

struct ErrorStateTest : ::testing::Test {
  QUARN *h = nullptr;
  void SetUp() override { h = quarn_init(nullptr); }
  void TearDown() override { quarn_close(h); }
};

TEST_F(ErrorStateTest, SetterCopiesTheTemplateVerbatim) {
  set_quarn_error(h, CERR_TCP_CONNECTION, "HY000");
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_TCP_CONNECTION));
  EXPECT_STREQ(quarn_error(h), "%-.100s via TCP/IP") << "no formatting";
  EXPECT_STREQ(quarn_sqlstate(h), "HY000");
  net_clear_error(h);
  EXPECT_EQ(quarn_errno(h), 0u);
  EXPECT_STREQ(quarn_error(h), "");
  EXPECT_STREQ(quarn_sqlstate(h), "00000");
}

TEST_F(ErrorStateTest, ExtendedSetterFormatsAndLimitsTo511) {
  set_quarn_extended_error(h, CERR_HOST_CONNECT_ERROR, "HY000", CERR_TEXT(CERR_HOST_CONNECT_ERROR),
                           "db.example", 111);
  EXPECT_STREQ(quarn_error(h), "Can't connect to Quarn server on 'db.example' (111)");
  std::string long_text(2000, 'x');
  // Overlong text is cut, not refused: 2000 characters go in and 511 come back.
  set_quarn_extended_error(h, CERR_SERVER_LOST, "HY000", "%s", long_text.c_str());
  EXPECT_EQ(strlen(quarn_error(h)), 511u);
}

// The system error is the socket layer's own (Winsock does not set the C errno).
TEST_F(ErrorStateTest, LostConnectionStageNamesTheStep) {
  // Plants a known socket error directly before the call, because the setter reads the last error
  // itself and puts it into the message.
  quarn::platform::socket_set_timed_out();
  const int timed_out = quarn::platform::socket_last_error();
  quarn::set_lost_connection_stage(h, "reading initial communication packet");
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_SERVER_LOST));
  EXPECT_EQ(std::string(quarn_error(h)),
            "Lost connection to Quarn server at 'reading initial communication packet', "
            "system error: " +
                std::to_string(timed_out));
  EXPECT_STREQ(quarn_sqlstate(h), "HY000");
}

}  // namespace
