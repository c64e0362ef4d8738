// Non-blocking connects and queries driven from one thread by the system's poll: 200 connections
// at once, one of them on a server that stops answering (the others finish), one with a wrong
// password, one whose server closes in the middle of a result; and a finished reply that is read
// with the connection already shut.
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include "platform/sockets.h"
#include "session_support.h"

namespace {

using session_e2e::connect;
using session_e2e::Handle;
using session_e2e::new_handle;

// Waits until some of the sockets are ready as asked (kinds: QUARN_POLL_READ or _WRITE).
void wait_for(const std::vector<xo_socket> &sockets, const std::vector<int> &kinds,
              int timeout_ms) {
#ifdef _WIN32
  std::vector<WSAPOLLFD> fds;
  for (size_t i = 0; i < sockets.size(); ++i)
    fds.push_back({static_cast<SOCKET>(sockets[i]),
                   static_cast<SHORT>(kinds[i] == QUARN_POLL_WRITE ? POLLWRNORM : POLLRDNORM), 0});
  WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
#else
  std::vector<pollfd> fds;
  for (size_t i = 0; i < sockets.size(); ++i)
    fds.push_back({static_cast<int>(sockets[i]),
                   static_cast<short>(kinds[i] == QUARN_POLL_WRITE ? POLLOUT : POLLIN), 0});
  poll(fds.data(), fds.size(), timeout_ms);
#endif
}

struct Job {
  Handle h = new_handle();
  bool connecting = true;
  bool arm_cut = false;  // before its first query, the server is told to cut the result
  int queries_left = 3;
  int state = QUARN_POLL_OK;
  bool failed = false;
  uint32_t error = 0;
  uint64_t rows = 0;
};

const char kQuery[] = "select a from big order by a";

void start_next(Job &j) { j.state = quarn_query_start(j.h.get(), kQuery, sizeof kQuery - 1); }

// Handles a finished call: stores the result and starts the next query.
void on_done(Job &j) {
  if (j.state == QUARN_POLL_FAILED) {
    j.failed = true;
    j.error = quarn_errno(j.h.get());
    return;
  }
  if (j.connecting) {
    j.connecting = false;
    if (j.arm_cut) {
      EXPECT_EQ(0, quarn_query(j.h.get(), "QUARN_TESTD FAULT close-after-rows=100"))
          << quarn_error(j.h.get());
    }
    start_next(j);
    return;
  }
  QUARN_RES *r = quarn_store_result(j.h.get());
  EXPECT_NE(nullptr, r) << quarn_error(j.h.get());
  if (r == nullptr) {
    j.failed = true;
    j.error = 0;  // not a failure the test expects anywhere
    return;
  }
  j.rows += quarn_num_rows(r);
  quarn_free_result(r);
  if (--j.queries_left > 0) start_next(j);
}

TEST(NonblockingQuery, TwoHundredConnectionsFromOneThread) {
  quarn_test::TestServer server;
  quarn_test::TestServer silent(
      {"--fault", "silent-after=2"});  // the greeting, the OK; then nothing
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_TRUE(silent.ok()) << silent.error();
  {
    Handle setup = new_handle();
    ASSERT_TRUE(connect(setup.get(), server));
    ASSERT_EQ(0, quarn_query(setup.get(), "create table big(a int)"));
    ASSERT_EQ(0,
              quarn_query(setup.get(),
                          "insert into big with recursive c(x) as (select 1 union all select x + 1 "
                          "from c where x < 2000) select x from c"));
  }
  std::vector<Job> jobs(200);
  const size_t kStalled = 7, kCut = 11, kWrongPassword = 13;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const quarn_test::TestServer &s = i == kStalled ? silent : server;
    jobs[i].arm_cut = i == kCut;
    jobs[i].state =
        quarn_connect_start(jobs[i].h.get(), s.host(), "root", i == kWrongPassword ? "wrong" : "",
                            "test", s.port(), nullptr, 0);
  }
  for (int round = 0; round < 100000; ++round) {
    std::vector<xo_socket> sockets;
    std::vector<int> kinds;
    bool others_busy = false;
    for (size_t i = 0; i < jobs.size(); ++i) {
      Job &j = jobs[i];
      while (!j.failed && j.queries_left > 0 &&
             (j.state == QUARN_POLL_OK || j.state == QUARN_POLL_FAILED))
        on_done(j);
      if (j.failed || j.queries_left == 0) continue;
      if (i != kStalled) others_busy = true;
      sockets.push_back(quarn_get_socket(j.h.get()));
      kinds.push_back(j.state);
    }
    if (!others_busy) break;
    wait_for(sockets, kinds, 1000);
    for (auto &j : jobs)
      if (!j.failed && j.queries_left > 0 &&
          (j.state == QUARN_POLL_READ || j.state == QUARN_POLL_WRITE))
        j.state = j.connecting ? quarn_connect_poll(j.h.get()) : quarn_query_poll(j.h.get());
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (i == kStalled) {
      EXPECT_EQ(QUARN_POLL_READ, jobs[i].state);  // still waiting, holding no one up
      EXPECT_EQ(QUARN_POLL_READ, quarn_query_poll(jobs[i].h.get()));
    } else if (i == kCut) {
      EXPECT_TRUE(jobs[i].failed);
      EXPECT_EQ(static_cast<uint32_t>(CERR_SERVER_LOST), jobs[i].error);
    } else if (i == kWrongPassword) {
      EXPECT_TRUE(jobs[i].failed);
      EXPECT_TRUE(jobs[i].connecting);
      EXPECT_EQ(1045u, jobs[i].error);
    } else {
      EXPECT_FALSE(jobs[i].failed) << i << ": " << jobs[i].error;
      EXPECT_EQ(3u * 2000u, jobs[i].rows) << i;
    }
  }
}

// Once the poll says done, every result is in memory: they are read with the socket shut.
TEST(NonblockingQuery, ResultsAreHeldWhenThePollSaysDone) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server, "root", "", "test", CAP_MULTI_STATEMENTS));
  ASSERT_EQ(0, quarn_query(h.get(), "create table t(a int)"));
  const std::string q =
      "insert into t with recursive c(x) as (select 1 union all select x + 1 from c where x < "
      "20000) select x from c;"
      " select a from t; select * from nosuch";
  int state = quarn_query_start(h.get(), q.data(), static_cast<uint32_t>(q.size()));
  while (state == QUARN_POLL_READ || state == QUARN_POLL_WRITE) {
    wait_for({quarn_get_socket(h.get())}, {state}, 1000);
    state = quarn_query_poll(h.get());
  }
  ASSERT_EQ(QUARN_POLL_OK, state) << quarn_error(h.get());
  ASSERT_EQ(0, quarn::platform::socket_shutdown(quarn_get_socket(h.get())));
  EXPECT_EQ(20000u, quarn_affected_rows(h.get()));
  ASSERT_EQ(0, quarn_next_result(h.get())) << quarn_error(h.get());
  QUARN_RES *r = quarn_store_result(h.get());
  ASSERT_NE(nullptr, r) << quarn_error(h.get());
  EXPECT_EQ(20000u, quarn_num_rows(r));
  quarn_free_result(r);
  EXPECT_GT(quarn_next_result(h.get()), 0);
  EXPECT_EQ(1146u, quarn_errno(h.get()));  // the server's error, not a lost connection
  // Polling with nothing started is refused.
  EXPECT_EQ(QUARN_POLL_FAILED, quarn_query_poll(h.get()));
  EXPECT_EQ(static_cast<uint32_t>(CERR_COMMANDS_OUT_OF_SYNC), quarn_errno(h.get()));
}

}  // namespace
