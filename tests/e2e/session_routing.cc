// Replication routing against more than one test server: a master that lists a slave, and the
// slave itself, which is down at first and comes up later on the port the master lists.
#include <string>

#include "session_support.h"

namespace {

using namespace session_e2e;

TEST(Routing, ProbedSlaveThatWasDownIsTriedAgainWhereItIsListed) {
  const unsigned slave_port = quarn_test::unused_port();
  ASSERT_NE(slave_port, 0u);
  quarn_test::TestServer master(
      {"--slave-host", "127.0.0.1:" + std::to_string(slave_port) + ":reader:pw"});
  ASSERT_TRUE(master.ok()) << master.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), master)) << quarn_error(h.get());
  ASSERT_EQ(quarn_rpl_probe(h.get()), 0) << quarn_error(h.get());
  quarn_enable_rpl_parse(h.get());
  QUARN *slave = h->next_slave;
  ASSERT_NE(slave, h.get());

  // The slave's first turn fails; the next turn is the application's handle.
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(slave), uint32_t(CERR_HOST_CONNECT_ERROR)) << quarn_error(slave);
  EXPECT_EQ(value_of(h.get(), "SELECT 'master'"), "master");
  EXPECT_EQ(h->last_used_con, h.get());

  // Once it is up, its next turn reaches it: the listed address and credentials were kept.
  quarn_test::TestServer up({"--port", std::to_string(slave_port), "--user", "reader:pw",
                             "--version-text", "5.1.54-slave"});
  ASSERT_TRUE(up.ok()) << up.error();
  EXPECT_EQ(value_of(h.get(), "SELECT 'slave'"), "slave") << quarn_error(slave);
  EXPECT_EQ(h->last_used_con, slave);
  EXPECT_STREQ(quarn_get_server_info(slave), "5.1.54-slave");
  EXPECT_STREQ(slave->user, "reader");
  EXPECT_EQ(slave->port, slave_port);
}

}  // namespace
