// Pipelined queries on a blocking handle: many queries sent before any reply is read, replies
// read oldest first, errors staying on their own reply, a lost connection failing what is left,
// and queries larger than the socket buffers while the server writes large replies.
#include <string>
#include <vector>

#include "session_support.h"

namespace {

using session_e2e::connect;
using session_e2e::Handle;
using session_e2e::new_handle;

// What one pipelined statement should give.
struct Expect {
  std::string query;
  int error;     // server error number, 0 for none
  int64_t rows;  // rows of its result, -1 for an OK reply without a result
};

// Reads the oldest reply and checks it against e; returns false after the first mismatch.
bool read_and_check(QUARN *h, const Expect &e, size_t index) {
  int failed = quarn_read_query_result(h);
  if (e.error != 0) {
    EXPECT_EQ(1, failed) << "#" << index << " " << e.query;
    EXPECT_EQ(static_cast<uint32_t>(e.error), quarn_errno(h)) << "#" << index << " " << e.query;
    return failed == 1 && quarn_errno(h) == static_cast<uint32_t>(e.error);
  }
  EXPECT_EQ(0, failed) << "#" << index << " " << e.query << ": " << quarn_error(h);
  if (failed) return false;
  QUARN_RES *r = quarn_store_result(h);
  if (e.rows < 0) {
    EXPECT_EQ(nullptr, r) << "#" << index;
    EXPECT_EQ(0u, quarn_field_count(h)) << "#" << index;
    return r == nullptr;
  }
  EXPECT_NE(nullptr, r) << "#" << index << " " << quarn_error(h);
  if (r == nullptr) return false;
  const uint64_t n = quarn_num_rows(r);
  EXPECT_EQ(static_cast<uint64_t>(e.rows), n) << "#" << index << " " << e.query;
  if (n > 0) {
    QUARN_ROW row = quarn_fetch_row(r);
    EXPECT_STREQ("1", row[0]) << "#" << index;
  }
  quarn_free_result(r);
  return n == static_cast<uint64_t>(e.rows);
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    ASSERT_TRUE(connect(h_.get(), server_)) << quarn_error(h_.get());
    const char *setup[] = {
        "create table big(a int)",
        "insert into big with recursive c(x) as (select 1 union all select x + 1 from c where x < "
        "10000) "
        "select x from c",
    };
    for (const char *q : setup)
      ASSERT_EQ(0, quarn_query(h_.get(), q)) << q << ": " << quarn_error(h_.get());
  }
  quarn_test::TestServer server_;
  Handle h_ = new_handle();
};

TEST_F(Pipeline, RepliesComeInOrderWithErrorsOnTheirOwnReply) {
  const std::vector<Expect> kinds = {
      {"select 1", 0, 1},
      {"select * from nosuch", 1146, 0},
      {"select a from big where 0", 0, 0},
      {"update big set a = a where 0", 0, -1},
      {"select a from big order by a", 0, 10000},
  };
  for (size_t count : {1u, 2u, 1000u, 100000u}) {
    QUARN *h = h_.get();
    ASSERT_EQ(0, quarn_pipeline_enter(h)) << quarn_error(h);
    std::vector<const Expect *> sent;
    for (size_t i = 0; i < count; ++i) {
      // The large result only now and then, so that the long pipelines stay quick.
      size_t kind = i % 4;
      if (i % (count > 10000 ? 9973 : 997) == 2 || (count <= 2 && i == 1)) kind = 4;
      if (count == 2 && i == 0) kind = 1;  // an error before a large result
      const Expect &e = kinds[kind];
      ASSERT_EQ(0, quarn_send_query(h, e.query.data(), static_cast<uint32_t>(e.query.size())))
          << count << " #" << i << ": " << quarn_error(h);
      sent.push_back(&e);
    }
    EXPECT_EQ(count, quarn_pipeline_pending(h));
    for (size_t i = 0; i < sent.size(); ++i)
      ASSERT_TRUE(read_and_check(h, *sent[i], i)) << "pipeline of " << count;
    EXPECT_EQ(0u, quarn_pipeline_pending(h));
    ASSERT_EQ(0, quarn_pipeline_exit(h)) << quarn_error(h);
    // Out of pipeline mode the handle works as before.
    EXPECT_EQ("1", session_e2e::value_of(h, "select 1"));
  }
}

TEST_F(Pipeline, MultiStatementRepliesAreWalkedWithNextResult) {
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server_, "root", "", "test", CAP_MULTI_STATEMENTS))
      << quarn_error(h.get());
  ASSERT_EQ(0, quarn_pipeline_enter(h.get()));
  const std::string multi = "select 1; select a from big where a <= 3; select 7";
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(0, quarn_send_query(h.get(), multi.data(), static_cast<uint32_t>(multi.size())));
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, quarn_read_query_result(h.get())) << quarn_error(h.get());
    std::vector<uint64_t> counts;
    int status = 0;
    do {
      QUARN_RES *r = quarn_store_result(h.get());
      ASSERT_NE(nullptr, r) << quarn_error(h.get());
      counts.push_back(quarn_num_rows(r));
      quarn_free_result(r);
      // The next reply may not be read while this one has results left.
      if (quarn_more_results(h.get())) {
        EXPECT_EQ(1, quarn_read_query_result(h.get()));
        EXPECT_EQ(static_cast<uint32_t>(CERR_COMMANDS_OUT_OF_SYNC), quarn_errno(h.get()));
      }
    } while ((status = quarn_next_result(h.get())) == 0);
    EXPECT_EQ(-1, status) << quarn_error(h.get());
    EXPECT_EQ((std::vector<uint64_t>{1, 3, 1}), counts);
  }
  EXPECT_EQ(0, quarn_pipeline_exit(h.get()));
}

// Exit, other commands and reading with nothing pending, each refused with 2014 while replies
// are pending; the handle then carries on.
TEST_F(Pipeline, RefusesWhatWouldLoseAReply) {
  QUARN *h = h_.get();
  ASSERT_EQ(0, quarn_pipeline_enter(h));
  EXPECT_EQ(1, quarn_read_query_result(h));  // nothing pending
  EXPECT_EQ(static_cast<uint32_t>(CERR_COMMANDS_OUT_OF_SYNC), quarn_errno(h));
  ASSERT_EQ(0, quarn_send_query(h, "select 1", 8));
  ASSERT_EQ(0, quarn_send_query(h, "select 2", 8));
  EXPECT_EQ(1, quarn_pipeline_exit(h));
  EXPECT_EQ(static_cast<uint32_t>(CERR_COMMANDS_OUT_OF_SYNC), quarn_errno(h));
  EXPECT_NE(0, quarn_ping(h));
  EXPECT_EQ(static_cast<uint32_t>(CERR_COMMANDS_OUT_OF_SYNC), quarn_errno(h));
  EXPECT_EQ(2u, quarn_pipeline_pending(h));
  ASSERT_EQ(0, quarn_read_query_result(h)) << quarn_error(h);
  // A result not read yet blocks the next send and the next reply.
  EXPECT_EQ(1, quarn_send_query(h, "select 3", 8));
  EXPECT_EQ(static_cast<uint32_t>(CERR_COMMANDS_OUT_OF_SYNC), quarn_errno(h));
  EXPECT_EQ(1, quarn_read_query_result(h));
  QUARN_RES *r = quarn_store_result(h);
  ASSERT_NE(nullptr, r);
  quarn_free_result(r);
  ASSERT_EQ(0, quarn_read_query_result(h)) << quarn_error(h);
  r = quarn_use_result(h);
  ASSERT_NE(nullptr, r);
  QUARN_ROW row = quarn_fetch_row(r);
  ASSERT_NE(nullptr, row);
  EXPECT_STREQ("2", row[0]);
  EXPECT_EQ(nullptr, quarn_fetch_row(r));
  quarn_free_result(r);
  EXPECT_EQ(0, quarn_pipeline_exit(h)) << quarn_error(h);
  EXPECT_EQ(0, quarn_ping(h)) << quarn_error(h);
}

// Queries larger than the socket buffers, each answered with a value as large: the server writes
// replies while the client is still sending, and neither waits for the other for ever.
TEST_F(Pipeline, LargeQueriesAndRepliesDoNotDeadlock) {
  QUARN *h = h_.get();
  ASSERT_EQ(0, quarn_pipeline_enter(h));
  const size_t kValue = 1 << 20;
  const int kQueries = 24;
  for (int i = 0; i < kQueries; ++i) {
    std::string q = "select '" + std::string(kValue, static_cast<char>('a' + i % 26)) + "'";
    ASSERT_EQ(0, quarn_send_query(h, q.data(), static_cast<uint32_t>(q.size())))
        << i << ": " << quarn_error(h);
  }
  for (int i = 0; i < kQueries; ++i) {
    ASSERT_EQ(0, quarn_read_query_result(h)) << i << ": " << quarn_error(h);
    QUARN_RES *r = quarn_store_result(h);
    ASSERT_NE(nullptr, r) << quarn_error(h);
    QUARN_ROW row = quarn_fetch_row(r);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(kValue, quarn_fetch_lengths(r)[0]);
    EXPECT_EQ(static_cast<char>('a' + i % 26), row[0][kValue / 2]);
    quarn_free_result(r);
  }
  EXPECT_EQ(0, quarn_pipeline_exit(h));
}

// The server closes the connection in the middle of a pipeline: the replies before the close
// arrive (unless the system drops what it had received when the close resets the connection),
// every later one fails with 2013, and sending more fails. A query sent after the server went
// away may fail to go out itself (2013); it is then not pending.
TEST_F(Pipeline, ALostConnectionFailsEveryPendingReply) {
  QUARN *h = h_.get();
  ASSERT_EQ(0, quarn_pipeline_enter(h));
  const std::vector<std::string> queries = {"select 1", "QUARN_TESTD FAULT close-now", "select 1",
                                            "select 1", "select 1"};
  uint32_t queued = 0;
  for (auto &q : queries) {
    if (quarn_send_query(h, q.data(), static_cast<uint32_t>(q.size())) != 0) {
      EXPECT_EQ(static_cast<uint32_t>(CERR_SERVER_LOST), quarn_errno(h));
      break;
    }
    ++queued;
  }
  ASSERT_GE(queued, 3u);  // the close comes with the third query, so three went out at least
  EXPECT_EQ(queued, quarn_pipeline_pending(h));
  bool lost = false;
  for (uint32_t i = 0; i < queued; ++i) {
    int failed = quarn_read_query_result(h);
    if (failed) {
      EXPECT_EQ(static_cast<uint32_t>(CERR_SERVER_LOST), quarn_errno(h)) << i;
      lost = true;
      continue;
    }
    EXPECT_FALSE(lost) << i << ": a reply after the loss";
    EXPECT_LT(i, 2u);
    QUARN_RES *r = quarn_store_result(h);
    EXPECT_EQ(i == 0, r != nullptr) << i;
    if (r != nullptr) quarn_free_result(r);
  }
  EXPECT_TRUE(lost);
  EXPECT_EQ(0u, quarn_pipeline_pending(h));
  EXPECT_EQ(1, quarn_send_query(h, "select 1", 8));
  EXPECT_EQ(static_cast<uint32_t>(CERR_SERVER_GONE), quarn_errno(h));
  EXPECT_EQ(0, quarn_pipeline_exit(h));
}

}  // namespace
