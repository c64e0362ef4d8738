// Connect, query, store and read a result with each allocation of the library failing in turn:
// every failure is reported, nothing leaks (ASan), nothing crashes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "runtime/alloc_failure.h"
#include "runtime/memory.h"
#include "server_replies.h"
#include "tests/support/scripted_peer.h"

namespace {

using namespace quarn::test;

TEST(AllocationFailure, ConnectQueryAndResultsFailCleanly) {
  const std::string server =
      handshake() +
      reply({lenenc(2), column_41("a", TYPE_VARSTRING), column_41("b", TYPE_BIGINT), eof_packet(),
             text_row({"x", nullptr}), text_row({std::string(300, 'y').c_str(), "7"}),
             eof_packet()}) +
      reply(
          {lenenc(1), column_41("c", TYPE_VARSTRING), eof_packet(), text_row({"z"}), eof_packet()});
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

// A stored result large enough to take large blocks straight from the system: their failure
// is reported like any other, and whatever was taken is released.
TEST(AllocationFailure, LargeStoredResultFailsCleanly) {
  std::vector<std::string> payloads = {lenenc(1), column_41("v", TYPE_BLOB), eof_packet()};
  for (int i = 0; i < 1500; ++i) payloads.push_back(text_row({std::string(4000, 'v').c_str()}));
  payloads.push_back(eof_packet());
  const std::string server = handshake() + reply(payloads);
  quarn_close(quarn_init(nullptr));
  const size_t large_before = quarn::large_block_bytes();
  uint64_t failures_reported = 0;
  quarn::torture_allocations([&] {
    MemoryConnection c(server);
    QUARN *h = c.handle();
    if (!c.connected() || quarn_query(h, "select v") != 0) return;
    QUARN_RES *r = quarn_store_result(h);
    if (r == nullptr) {
      EXPECT_EQ(quarn_errno(h), uint32_t(CERR_OUT_OF_MEMORY));
      ++failures_reported;
      return;
    }
    EXPECT_EQ(quarn_num_rows(r), 1500u);
    quarn_free_result(r);
    EXPECT_EQ(quarn::large_block_bytes(), large_before);
  });
  EXPECT_GT(failures_reported, 0u);
  EXPECT_EQ(quarn::large_block_bytes(), large_before);
}

}  // namespace
