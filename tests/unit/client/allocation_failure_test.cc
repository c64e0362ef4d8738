// Connect, query, store and read a result with each allocation of the library failing in turn:
// every failure is reported, nothing leaks (ASan), nothing crashes.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "runtime/alloc_failure.h"
#include "server_replies.h"
#include "tests/support/scripted_peer.h"

namespace {

using namespace quarn::test;

TEST(AllocationFailure, ConnectQueryAndResultsFailCleanly) {
  const std::string server =
      handshake() + reply({lenenc(2), column_41("a", TYPE_VARSTRING), column_41("b", TYPE_BIGINT), eof_packet(),
             text_row({"x", nullptr}), text_row({std::string(300, 'y').c_str(), "7"}), eof_packet()}) +
      reply({lenenc(1), column_41("c", TYPE_VARSTRING), eof_packet(), text_row({"z"}), eof_packet()});
  quarn_close(quarn_init(nullptr));  // start the runtime outside the counted runs
  uint64_t allocations = quarn::torture_allocations([&] {
    MemoryConnection c(server);
    QUARN *h = c.handle();
    if (!c.connected()) {
      EXPECT_NE(quarn_errno(h), 0u);
      return;
    }
    if (quarn_query(h, "select a, b") == 0) {
      QUARN_RES *r = quarn_store_result(h);
      if (r == nullptr) {
        EXPECT_NE(quarn_errno(h), 0u);
      } else {
        while (quarn_fetch_row(r) != nullptr) quarn_fetch_lengths(r);
        quarn_free_result(r);
      }
    }
    if (quarn_query(h, "select c") == 0) {
      QUARN_RES *r = quarn_use_result(h);
      if (r == nullptr) {
        EXPECT_NE(quarn_errno(h), 0u);
      } else {
        while (quarn_fetch_row(r) != nullptr) {
        }
        quarn_free_result(r);
      }
    }
  });
  EXPECT_GT(allocations, 5u);
}

}  // namespace
