// A server that goes away: lost connections in the middle of a result, the automatic reconnect
// on the next command when allowed, its refusal inside a transaction, and the ping retry.
#include "session_support.h"

namespace {

using namespace session_e2e;

struct FaultsTest : ::testing::Test {
  quarn_test::TestServer server;
  Handle h = new_handle();
  void connect_with_reconnect(bool allowed) {
    ASSERT_TRUE(server.ok()) << server.error();
    char on = allowed ? 1 : 0;
    quarn_options(h.get(), QUARN_OPT_RECONNECT, &on);
    quarn_options(h.get(), QUARN_OPT_INIT_COMMAND, "SET @marker = 'fresh'");
    ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
  }
  // Arms a close after two rows and runs a query of five rows, stored or unbuffered.
  void lose_connection_mid_result(bool unbuffered) {
    ASSERT_EQ(quarn_query(h.get(), "QUARN_TESTD FAULT close-after-rows=2"), 0)
        << quarn_error(h.get());
    ASSERT_EQ(
        quarn_query(h.get(),
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)"
                    " SELECT i FROM n"),
        0)
        << quarn_error(h.get());
    if (unbuffered) {
      QUARN_RES *r = quarn_use_result(h.get());
      ASSERT_NE(r, nullptr);
      int rows = 0;
      while (quarn_fetch_row(r) != nullptr) ++rows;
      EXPECT_EQ(rows, 2);
      quarn_free_result(r);
    } else {
      EXPECT_EQ(quarn_store_result(h.get()), nullptr);
    }
    EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_SERVER_LOST)) << quarn_error(h.get());
    EXPECT_EQ(h->net.vio, nullptr);
  }
};

TEST_F(FaultsTest, LostMidResultThenReconnectOnTheNextCommand) {
  connect_with_reconnect(true);
  uint32_t first_id = quarn_thread_id(h.get());
  // Overwriting the marker makes 'fresh' after the first loss proof of a new session.
  ASSERT_EQ(quarn_query(h.get(), "SET @marker = 'old'"), 0);
  for (bool unbuffered : {false, true}) {
    lose_connection_mid_result(unbuffered);
    EXPECT_EQ(value_of(h.get(), "SELECT @marker"), "fresh") << "the init commands ran again";
    EXPECT_NE(quarn_thread_id(h.get()), first_id);
    // The setting has to survive a reconnect, or the second pass could not recover.
    EXPECT_EQ(h->reconnect, 1);
  }
}

TEST_F(FaultsTest, WithoutReconnectTheServerHasGoneAway) {
  connect_with_reconnect(false);
  lose_connection_mid_result(false);
  // The loss itself was reported as CERR_SERVER_LOST; a command that starts with no connection and
  // may not reconnect gets CERR_SERVER_GONE.
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_SERVER_GONE));
}

TEST_F(FaultsTest, NoReconnectInsideATransaction) {
  connect_with_reconnect(true);
  // Reconnecting is allowed here, so the open transaction is what causes the refusal below.
  ASSERT_EQ(quarn_autocommit(h.get(), 0), 0) << quarn_error(h.get());
  ASSERT_EQ(quarn_query(h.get(), "CREATE TABLE t (a INT)"), 0) << quarn_error(h.get());
  ASSERT_EQ(quarn_query(h.get(), "INSERT INTO t VALUES (1)"), 0);
  lose_connection_mid_result(false);  // a result while autocommit is off marks the transaction
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_SERVER_GONE)) << "the transaction would be lost";
  // The refusal ends the transaction state, so the next command may reconnect.
  EXPECT_EQ(value_of(h.get(), "SELECT 'back'"), "back");
}

TEST_F(FaultsTest, PingReconnectsOnceWhenAllowed) {
  connect_with_reconnect(true);
  ASSERT_EQ(quarn_query(h.get(), "QUARN_TESTD FAULT close-now"), 0);
  // Ping is the first command to meet the closed connection, yet it returns 0, so the reconnect
  // happens within this one call.
  EXPECT_EQ(quarn_ping(h.get()), 0) << quarn_error(h.get());
  EXPECT_EQ(value_of(h.get(), "SELECT @marker"), "fresh");
}

// A malformed reply closes the connection, whose further bytes could no longer be placed: the
// next command starts on a new connection when reconnect is on, and gets 2006 when it is off.
TEST_F(FaultsTest, MalformedReplyEndsTheConnection) {
  connect_with_reconnect(true);
  const uint32_t first_id = quarn_thread_id(h.get());
  ASSERT_EQ(quarn_query(h.get(), "SET @marker = 'old'"), 0);
  ASSERT_EQ(quarn_query(h.get(), "QUARN_TESTD FAULT malformed"), 0);
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_MALFORMED_PACKET)) << quarn_error(h.get());
  EXPECT_EQ(h->net.vio, nullptr);
  EXPECT_EQ(value_of(h.get(), "SELECT @marker"), "fresh") << "a new connection";
  EXPECT_NE(quarn_thread_id(h.get()), first_id);

  Handle without = new_handle();
  ASSERT_TRUE(connect(without.get(), server)) << quarn_error(without.get());
  ASSERT_EQ(quarn_query(without.get(), "QUARN_TESTD FAULT malformed"), 0);
  EXPECT_NE(quarn_query(without.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(without.get()), uint32_t(CERR_MALFORMED_PACKET));
  EXPECT_NE(quarn_query(without.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(without.get()), uint32_t(CERR_SERVER_GONE)) << quarn_error(without.get());
}

TEST_F(FaultsTest, OversizedAndMalformedReplies) {
  connect_with_reconnect(false);
  ASSERT_EQ(quarn_query(h.get(), "QUARN_TESTD FAULT malformed"), 0);
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_TRUE(quarn_errno(h.get()) == CERR_MALFORMED_PACKET ||
              quarn_errno(h.get()) == CERR_SERVER_LOST)
      << quarn_error(h.get());

  Handle out_of_step = new_handle();
  ASSERT_TRUE(connect(out_of_step.get(), server)) << quarn_error(out_of_step.get());
  ASSERT_EQ(quarn_query(out_of_step.get(), "QUARN_TESTD FAULT wrong-sequence=1"), 0);
  EXPECT_NE(quarn_query(out_of_step.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(out_of_step.get()), uint32_t(CERR_SERVER_LOST))
      << quarn_error(out_of_step.get());
  EXPECT_EQ(out_of_step->net.vio, nullptr) << "a packet out of sequence ends the connection";

  Handle small = new_handle();
  ASSERT_TRUE(connect(small.get(), server)) << quarn_error(small.get());
  small->net.max_packet_size = 4096;
  ASSERT_EQ(quarn_query(small.get(), "QUARN_TESTD FAULT oversized=100000"), 0);
  EXPECT_NE(quarn_query(small.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(small.get()), uint32_t(CERR_PACKET_TOO_LARGE)) << quarn_error(small.get());
}

}  // namespace
