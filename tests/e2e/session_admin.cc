// Every administrative command and the informational accessors against quarn-testd.
#include <cstring>
#include <string>

#include "session_support.h"

namespace {

using namespace session_e2e;

// Covers the administrative commands on one handle, then the kill of a second connection. The
// order matters: the shutdown command comes before the second connect, so the later half also
// shows that the server kept running.
TEST(Admin, EveryCommand) {
  // The test sends a shutdown and goes on using the server afterwards, so the server has to be
  // started with a flag that makes it survive the command.
  quarn_test::TestServer server({"--ignore-shutdown"});
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());

  EXPECT_EQ(quarn_ping(h.get()), 0) << quarn_error(h.get());
  const char *stats = quarn_stat(h.get());
  EXPECT_NE(std::string(stats).find("Uptime"), std::string::npos) << stats;
  EXPECT_EQ(quarn_refresh(h.get(), 1), 0) << quarn_error(h.get());
  EXPECT_EQ(quarn_dump_debug_info(h.get()), 0) << quarn_error(h.get());
  EXPECT_EQ(quarn_set_server_option(h.get(), 0), 0) << quarn_error(h.get());  // multi-statements on
  EXPECT_EQ(quarn_query(h.get(), "SELECT 1; SELECT 2"), 0);
  // Each result has to be stored and freed before the next one is asked for. With two statements
  // the first quarn_next_result gives 0 and the second gives -1, which means no results are left
  // and is not an error.
  quarn_free_result(quarn_store_result(h.get()));
  EXPECT_EQ(quarn_next_result(h.get()), 0);
  quarn_free_result(quarn_store_result(h.get()));
  EXPECT_EQ(quarn_next_result(h.get()), -1);
  EXPECT_EQ(quarn_set_server_option(h.get(), 1), 0);
  EXPECT_EQ(quarn_shutdown(h.get(), 0), 0) << quarn_error(h.get());

  Handle other = new_handle();
  ASSERT_TRUE(connect(other.get(), server)) << quarn_error(other.get());
  // The connection to end is named by its thread id, so h kills other while staying usable itself.
  EXPECT_EQ(quarn_kill(h.get(), quarn_thread_id(other.get())), 0) << quarn_error(h.get());
  EXPECT_NE(quarn_query(other.get(), "SELECT 1"), 0) << "the killed connection is gone";
  // No connection has this id, so the server answers with an error. That error belongs to the one
  // command: the ping below still succeeds on h.
  EXPECT_NE(quarn_kill(h.get(), 999999), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1094u) << quarn_error(h.get());
  EXPECT_EQ(quarn_ping(h.get()), 0);
}

TEST(Admin, TransactionShortcuts) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
  // The table is created before autocommit goes off, so the rollback below has only the inserted
  // row to undo.
  ASSERT_EQ(quarn_query(h.get(), "CREATE TABLE t (a INT)"), 0);
  EXPECT_EQ(quarn_autocommit(h.get(), 0), 0) << quarn_error(h.get());
  EXPECT_EQ(h->server_status & SERVER_STATUS_AUTOCOMMIT, 0u);
  ASSERT_EQ(quarn_query(h.get(), "INSERT INTO t VALUES (1)"), 0);
  EXPECT_EQ(quarn_rollback(h.get()), 0) << quarn_error(h.get());
  EXPECT_EQ(value_of(h.get(), "SELECT COUNT(*) FROM t"), "0");
  // The second insert is committed while the first was rolled back, so the final count is 1 and
  // not 2. The autocommit bit in server_status is checked on both sides to show that the handle
  // follows the mode.
  ASSERT_EQ(quarn_query(h.get(), "INSERT INTO t VALUES (2)"), 0);
  EXPECT_EQ(quarn_commit(h.get()), 0) << quarn_error(h.get());
  EXPECT_EQ(quarn_autocommit(h.get(), 1), 0);
  EXPECT_NE(h->server_status & SERVER_STATUS_AUTOCOMMIT, 0u);
  EXPECT_EQ(value_of(h.get(), "SELECT COUNT(*) FROM t"), "1");
}

TEST(Admin, Accessors) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
  EXPECT_STREQ(quarn_get_client_info(), "5.1.54");
  // The number is major * 10000 + minor * 100 + patch, so 5.1.54 gives 50154.
  EXPECT_EQ(quarn_get_client_version(), 50154ul);
  EXPECT_EQ(quarn_thread_safe(), 1u);
  EXPECT_EQ(quarn_embedded(), 0);
  QUARN_PARAMETERS *p = quarn_get_parameters();
  EXPECT_EQ(*p->net_buffer_length_ref, 8192u);
  EXPECT_EQ(*p->max_allowed_packet_ref, 0x40000000u);
  EXPECT_EQ(p->reserved, nullptr);
  // This statement makes the server send an OK reply with chosen values. They differ from one
  // another (5, 9, 2), so an accessor that reads the wrong field is noticed.
  ASSERT_EQ(
      quarn_query(h.get(), "QUARN_TESTD OK affected=5 insert_id=9 warnings=2 info='Records: 5'"),
      0);
  EXPECT_EQ(quarn_affected_rows(h.get()), 5u);
  EXPECT_EQ(quarn_insert_id(h.get()), 9u);
  EXPECT_EQ(quarn_warning_count(h.get()), 2u);
  ASSERT_NE(quarn_info(h.get()), nullptr);
  EXPECT_STREQ(quarn_info(h.get()), "Records: 5");
  // A statement that returns rows has no info text, so quarn_info must go back to null and not
  // keep the text of the previous reply.
  ASSERT_EQ(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_info(h.get()), nullptr);
  quarn_free_result(quarn_store_result(h.get()));
  quarn_debug("d:t:o");
}

}  // namespace
