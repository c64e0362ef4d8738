// Routing of text queries by their first word, and the round robin over the ring.
#include <gtest/gtest.h>

#include <cstring>

#include "client/client.h"
#include "client/transport_connect.h"

namespace {

TEST(Replication, QueryTypeByFirstWord) {
  struct Case {
    const char *text;
    enum quarn_rpl_type type;
  } cases[] = {
      {"SELECT 1", RPL_QUERY_SLAVE},
      {"select 1", RPL_QUERY_SLAVE},
      {"SHOW TABLES", RPL_QUERY_ADMIN},
      {"CHECK TABLE t", RPL_QUERY_ADMIN},
      {"CREATE TABLE t", RPL_QUERY_MASTER},
      {"UPDATE t", RPL_QUERY_MASTER},
      {"FLUSH TABLES", RPL_QUERY_ADMIN},
      {"", RPL_QUERY_MASTER},
      {"  (select 1)", RPL_QUERY_SLAVE},
      {"s", RPL_QUERY_SLAVE},
      {"c", RPL_QUERY_MASTER},
      {"123 ;", RPL_QUERY_MASTER},
      {"grant all", RPL_QUERY_ADMIN},
      {"explain select", RPL_QUERY_SLAVE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(quarn_rpl_query_type(c.text, int(strlen(c.text))), c.type) << c.text;
}

TEST(Replication, SlaveRotationVisitsTheRing) {
  QUARN *h = quarn_init(nullptr);
  QUARN *a = quarn_init(nullptr);
  QUARN *b = quarn_init(nullptr);
  a->rpl_pivot = b->rpl_pivot = 0;
  // The ring as the probe builds it when it adds A and then B: handle, B, A.
  a->next_slave = h->next_slave;
  h->next_slave = a;
  b->next_slave = h->next_slave;
  h->next_slave = b;
  QUARN *expected[] = {b, a, h, b};
  quarn::connect_transport_override = [](QUARN *) -> VIO * { return nullptr; };
  for (QUARN *next : expected) {
    // Nothing is connected: the route fails, and the rotation still moves on.
    EXPECT_NE(route_to_slave(h, "select 1", 8), 0);
    EXPECT_EQ(h->last_used_slave, next);
    EXPECT_EQ(h->last_used_con, next);
  }
  quarn::connect_transport_override = nullptr;
  quarn_close(h);  // closes the ring members as well
}

}  // namespace
