// The polled connect: many handles connected from one thread by waiting on their sockets
// (poll/WSAPoll) and calling quarn_connect_poll, each then used with the blocking calls; a stalling
// server among them ends only its own connects at their time-out; a wrong password, an
// old-scramble account, a database chosen after authentication and the transports refused.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "net/tcp.h"
#include "platform/sockets.h"
#include "session_support.h"
#include "tests/support/unanswered_address.h"

namespace {

using namespace session_e2e;
using Clock = std::chrono::steady_clock;

// Asked for anew in each round of drive and not kept, because a connect in progress may change its
// socket between two calls.
xo_socket socket_of(QUARN *h) { return quarn_get_socket(h); }

// One connect in progress. The handle is borrowed: the test that fills the entry keeps the owner
// alive and reads the final state from here once drive returns.
struct Pending {
  QUARN *handle;
  int state;  // the last QUARN_POLL_* value
};

// Waits on every handle still connecting (at most 100 ms at a time, so that time-outs are seen)
// and carries each on, until none is left waiting.
void drive(std::vector<Pending> &all) {
  for (;;) {
    // Both lists are rebuilt in each round, since finished handles drop out and the others may now
    // wait for the other direction. waiting maps back to indexes in all.
    std::vector<size_t> waiting;
#ifdef _WIN32
    std::vector<WSAPOLLFD> fds;
#else
    std::vector<pollfd> fds;
#endif
    for (size_t i = 0; i < all.size(); ++i) {
      // Any state but these two is final, so a connect that failed or finished in its start call
      // is never polled.
      if (all[i].state != QUARN_POLL_READ && all[i].state != QUARN_POLL_WRITE) continue;
      waiting.push_back(i);
#ifdef _WIN32
      WSAPOLLFD entry{};
      entry.fd = static_cast<SOCKET>(socket_of(all[i].handle));
#else
      pollfd entry{};
      entry.fd = static_cast<int>(socket_of(all[i].handle));
#endif
      entry.events = all[i].state == QUARN_POLL_READ ? POLLIN : POLLOUT;
      fds.push_back(entry);
    }
    // Leaving before the system call means that it is never given an empty set.
    if (waiting.empty()) return;
#ifdef _WIN32
    WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), 100);
#else
    poll(fds.data(), fds.size(), 100);
#endif
    // Every handle is polled again: those whose socket is not ready only look at the clock.
    for (size_t i : waiting) all[i].state = quarn_connect_poll(all[i].handle);
  }
}

// Starts a polled connect with the usual test account and returns its first state, which can
// already be QUARN_POLL_FAILED.
int start(QUARN *h, const quarn_test::TestServer &server, const char *user = "root",
          const char *password = "", const char *db = "test") {
  return quarn_connect_start(h, server.host(), user, password, db, server.port(), nullptr, 0);
}

// Mixes one silent server among 200 connects on a single thread. The other 199 must succeed with
// their sessions usable, while handle 7 alone fails at its own time-out.
TEST(ConnectPoll, TwoHundredHandlesFromOneThreadOneServerStalling) {
  quarn_test::TestServer server;
  quarn_test::TestServer stalling({"--fault", "silent-after=0"});
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_TRUE(stalling.ok()) << stalling.error();
  constexpr size_t kHandles = 200;
  constexpr size_t kStalled = 7;  // the handle whose server never speaks
  // Owns the handles; all holds only raw pointers to them, so this vector must live as long as the
  // polling and the checks below.
  std::vector<Handle> handles;
  std::vector<Pending> all;
  for (size_t i = 0; i < kHandles; ++i) {
    handles.push_back(new_handle());
    QUARN *h = handles.back().get();
    // Every handle gets the same two seconds, but only the stalled one should use them up, so it
    // sets how long drive runs.
    uint32_t timeout = 2;
    quarn_options(h, QUARN_OPT_CONNECT_TIMEOUT, &timeout);
    int state = start(h, i == kStalled ? stalling : server);
    ASSERT_NE(state, QUARN_POLL_FAILED) << i << ": " << quarn_error(h);
    all.push_back({h, state});
  }
  // The clock starts after the last handle was started, when the stalled one may have used up a
  // little of its two seconds. The lower bound of 1.9 below leaves room for that.
  auto began = Clock::now();
  drive(all);
  double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  for (size_t i = 0; i < kHandles; ++i) {
    QUARN *h = all[i].handle;
    if (i == kStalled) {
      ASSERT_EQ(all[i].state, QUARN_POLL_FAILED);
      EXPECT_EQ(quarn_errno(h), uint32_t(CERR_SERVER_LOST)) << quarn_error(h);
      // rfind with position 0 tests for a prefix. Only the prefix is compared because the system's
      // error text after it differs between platforms.
      EXPECT_EQ(std::string(quarn_error(h))
                    .rfind("Lost connection to Quarn server at 'reading "
                           "initial communication packet', system error: ",
                           0),
                0u)
          << quarn_error(h);
      // A failed connect must leave no transport on the handle.
      EXPECT_EQ(h->net.vio, nullptr);
      continue;
    }
    ASSERT_EQ(all[i].state, QUARN_POLL_OK) << i << ": " << quarn_error(h);
    // Each handle asks for its own index, so an answer that reached the wrong session would show
    // as a different number.
    EXPECT_EQ(value_of(h, "SELECT " + std::to_string(i)), std::to_string(i));
    EXPECT_STREQ(quarn_get_host_info(h), "127.0.0.1 via TCP/IP");
    EXPECT_STREQ(h->db, "test");
  }
  EXPECT_GE(seconds, 1.9);  // the stalled one ended at its time-out, not before
}

// The handle after a polled connect is the handle after quarn_real_connect.
TEST(ConnectPoll, LeavesTheHandleAsTheBlockingConnectDoes) {
  // Connects two handles to one server, one by each route, and compares their fields pairwise, so
  // the expected values need not be written down here.
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle blocking = new_handle();
  ASSERT_TRUE(connect(blocking.get(), server, "root", "", "test", CAP_MULTI_STATEMENTS))
      << quarn_error(blocking.get());
  Handle polled = new_handle();
  // Only the polled handle has an init command. The fields compared below must match all the same,
  // so running the command may leave no trace in them.
  quarn_options(polled.get(), QUARN_OPT_INIT_COMMAND, "SET @x = 1");
  std::vector<Pending> all{
      {polled.get(), quarn_connect_start(polled.get(), server.host(), "root", "", "test",
                                         server.port(), nullptr, CAP_MULTI_STATEMENTS)}};
  drive(all);
  ASSERT_EQ(all[0].state, QUARN_POLL_OK) << quarn_error(polled.get());
  QUARN *a = blocking.get();
  QUARN *b = polled.get();
  EXPECT_EQ(a->client_flag, b->client_flag);
  EXPECT_EQ(a->server_capabilities, b->server_capabilities);
  EXPECT_EQ(a->server_status, b->server_status);
  EXPECT_EQ(a->protocol_version, b->protocol_version);
  EXPECT_EQ(a->port, b->port);
  EXPECT_STREQ(a->host, b->host);
  EXPECT_STREQ(a->user, b->user);
  EXPECT_STREQ(a->db, b->db);
  EXPECT_STREQ(a->host_info, b->host_info);
  EXPECT_STREQ(a->server_version, b->server_version);
  EXPECT_STREQ(quarn_character_set_name(a), quarn_character_set_name(b));
  // Zero on both sides shows that the polled connect left no deadline of its own behind for the
  // blocking calls that follow.
  EXPECT_EQ(a->net.vio->deadline_ms, 0u);
  EXPECT_EQ(b->net.vio->deadline_ms, 0u);
  EXPECT_EQ(a->net.compress, b->net.compress);
  // Sends two statements in one query, which is why both connects ask for CAP_MULTI_STATEMENTS;
  // the value compared is that of the first.
  EXPECT_EQ(value_of(b, "SELECT 1; SELECT 2"), "1");
}

// One account and server setup, tried by both routes. A null db means that no database is asked
// for and the check of the handle's db is skipped.
struct AuthCase {
  const char *name;
  std::vector<std::string> server_args;
  const char *user, *password, *db;
  uint32_t flags;
  uint32_t error;  // 0: connects
};

class ConnectPollAuth : public ::testing::TestWithParam<AuthCase> {};

// Runs the polled connect to its end, then a blocking one with the same arguments against the same
// server. The table gives only the error number; the message and SQLSTATE are compared between the
// two handles.
TEST_P(ConnectPollAuth, EndsAsTheBlockingConnect) {
  const AuthCase &c = GetParam();
  quarn_test::TestServer server(c.server_args);
  ASSERT_TRUE(server.ok()) << server.error();
  Handle polled = new_handle();
  std::vector<Pending> all{
      {polled.get(), quarn_connect_start(polled.get(), server.host(), c.user, c.password, c.db,
                                         server.port(), nullptr, c.flags)}};
  drive(all);
  Handle blocking = new_handle();
  const bool blocking_ok = connect(blocking.get(), server, c.user, c.password, c.db, c.flags);
  if (c.error == 0) {
    ASSERT_EQ(all[0].state, QUARN_POLL_OK) << quarn_error(polled.get());
    ASSERT_TRUE(blocking_ok) << quarn_error(blocking.get());
    EXPECT_EQ(value_of(polled.get(), "SELECT 5"), "5");
    // Compression must follow the request: 1 for the case that passes CAP_COMPRESS, 0 for the
    // other cases that connect. The next line checks that the blocking route agrees.
    EXPECT_EQ(polled.get()->net.compress, (c.flags & CAP_COMPRESS) != 0 ? 1 : 0);
    EXPECT_EQ(polled.get()->net.compress, blocking.get()->net.compress);
    if (c.db != nullptr) {
      EXPECT_STREQ(polled.get()->db, c.db);
    }
  } else {
    ASSERT_EQ(all[0].state, QUARN_POLL_FAILED);
    EXPECT_FALSE(blocking_ok);
    EXPECT_EQ(quarn_errno(polled.get()), c.error) << quarn_error(polled.get());
    EXPECT_STREQ(quarn_error(polled.get()), quarn_error(blocking.get()));
    EXPECT_STREQ(quarn_sqlstate(polled.get()), quarn_sqlstate(blocking.get()));
    EXPECT_EQ(polled.get()->net.vio, nullptr);
  }
}

// Only the first case is meant to fail. The last one uses the same server capabilities as the one
// before it, so it covers choosing the database after authentication together with compression.
const AuthCase kAuthCases[] = {
    {"WrongPassword", {"--user", "alice:secret"}, "alice", "wrong", nullptr, 0, 1045},
    {"OldScrambleAccount", {"--old-user", "elder:secret"}, "elder", "secret", nullptr, 0, 0},
    // Without the connect-with-database capability the database is selected afterwards.
    {"DatabaseAfterAuthentication", {"--capabilities", "0x3F7F7"}, "root", "", "test", 0, 0},
    {"CompressedSession", {"--capabilities", "0x3F7F7"}, "root", "", "test", CAP_COMPRESS, 0},
};

INSTANTIATE_TEST_SUITE_P(Accounts, ConnectPollAuth, ::testing::ValuesIn(kAuthCases),
                         [](const ::testing::TestParamInfo<AuthCase> &p) {
                           // The case name becomes part of the test's name, so it must be unique
                           // within the table and made of letters and digits.
                           return std::string(p.param.name);
                         });

// These connects must be refused by quarn_connect_start itself, before any polling, so no server
// is started and the port given is a dummy.
TEST(ConnectPoll, RefusesPipesSharedMemoryAndTls) {
  struct Refusal {
    uint32_t protocol;
    const char *host;
    const char *ssl_ca;
    uint32_t error;
  };
  // The pipe is refused both when the protocol names it and when the host is "." under the default
  // protocol. The last case is plain TCP and is refused only because a CA file was set.
  const Refusal refusals[] = {
      {QUARN_PROTOCOL_PIPE, "localhost", nullptr, CERR_POLL_NEEDS_TCP},
      {QUARN_PROTOCOL_MEMORY, "localhost", nullptr, CERR_POLL_NEEDS_TCP},
      {QUARN_PROTOCOL_DEFAULT, ".", nullptr, CERR_POLL_NEEDS_TCP},
      {QUARN_PROTOCOL_TCP, "127.0.0.1", "ca.pem", CERR_POLL_NO_TLS},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.host);
    Handle h = new_handle();
    quarn_options(h.get(), QUARN_OPT_PROTOCOL, &r.protocol);
    if (r.ssl_ca != nullptr) quarn_ssl_set(h.get(), nullptr, nullptr, r.ssl_ca, nullptr, nullptr);
    EXPECT_EQ(quarn_connect_start(h.get(), r.host, "root", "", nullptr, 1, nullptr, 0),
              QUARN_POLL_FAILED);
    // Must be read before the poll call below, which replaces this error with its own.
    EXPECT_EQ(quarn_errno(h.get()), r.error);
    EXPECT_STREQ(quarn_error(h.get()), client_errors[r.error - CERR_MIN_ERROR]);
    EXPECT_EQ(quarn_connect_poll(h.get()), QUARN_POLL_FAILED);  // nothing in progress
    EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  }
}

// A refused TCP connect fails as the blocking one does; a handle closed mid-connect is freed.
TEST(ConnectPoll, RefusedConnectAndCloseMidConnect) {
  // Nothing should be listening on this port, so the connect is refused. Whether that shows in the
  // start call or in a later poll, drive copes with both.
  const unsigned port = quarn_test::unused_port();
  Handle h = new_handle();
  std::vector<Pending> all{
      {h.get(), quarn_connect_start(h.get(), "127.0.0.1", "root", "", nullptr, port, nullptr, 0)}};
  drive(all);
  EXPECT_EQ(all[0].state, QUARN_POLL_FAILED);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_HOST_CONNECT_ERROR)) << quarn_error(h.get());

  quarn_test::TestServer stalling({"--fault", "silent-after=0"});
  ASSERT_TRUE(stalling.ok()) << stalling.error();
  // A plain pointer instead of a Handle, because the test closes it itself and an owner would
  // close it a second time.
  QUARN *mid = quarn_init(nullptr);
  // drive is deliberately not called: the state only has to show that the connect is under way
  // when the handle is closed.
  EXPECT_NE(start(mid, stalling), QUARN_POLL_FAILED);
  quarn_close(mid);  // no leak, no quit sent on a session that never began
}

// A name with several addresses: each that refuses is followed by the next on a fresh socket
// (the application fetches the socket again after every call); when all refuse, 2003.
std::vector<const char *> fake_addresses;
// Ignores the name asked for and returns the addresses in fake_addresses, in their order. A
// literal that does not resolve is skipped, and the result is 0 even for an empty list. The list
// is a global because a plain function pointer cannot carry state.
int fake_resolver(const char *, unsigned port, quarn::platform::AddressList *out) {
  out->count = 0;
  for (const char *literal : fake_addresses) {
    quarn::platform::AddressList one;
    if (quarn::platform::socket_resolve(literal, port, true, &one) == 0)
      out->items[out->count++] = one.items[0];
  }
  return 0;
}

TEST(ConnectPoll, TriesEveryAddressOfTheName) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  // This override is global, so it is set only after the assertion that could leave the test
  // early, and the last line clears it. The loop between them uses EXPECT checks, which do not
  // return, so the reset is reached even when one fails.
  quarn::resolve_host_override = fake_resolver;
  struct Case {
    std::vector<const char *> addresses;
    int state;
  };
  // Nothing listens on the server's port at 127.0.0.2 (loopback too).
  const Case cases[] = {{{"127.0.0.2", "127.0.0.2", "127.0.0.1"}, QUARN_POLL_OK},
                        {{"127.0.0.2", "127.0.0.2"}, QUARN_POLL_FAILED}};
  for (const Case &c : cases) {
    // Must be set before the connect starts, since the resolver reads it when called.
    fake_addresses = c.addresses;
    Handle h = new_handle();
    std::vector<Pending> all{{h.get(), quarn_connect_start(h.get(), "several.example", "root", "",
                                                           nullptr, server.port(), nullptr, 0)}};
    drive(all);
    EXPECT_EQ(all[0].state, c.state) << quarn_error(h.get());
    if (c.state == QUARN_POLL_OK) {
      EXPECT_EQ(value_of(h.get(), "SELECT 3"), "3");
      // The host info keeps the name the caller gave, not the address that finally answered.
      EXPECT_STREQ(quarn_get_host_info(h.get()), "several.example via TCP/IP");
    } else {
      EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_HOST_CONNECT_ERROR)) << quarn_error(h.get());
    }
  }
  quarn::resolve_host_override = nullptr;
}

// The connect time-out ends a polled connect at the step it was in, with the blocking connect's
// error and the system's time-out code.
struct TimeoutCase {
  const char *name;
  std::vector<std::string> server_args;  // empty: the address that never answers
  const char *user, *password;
  uint32_t error;
  const char *message_start;
};

class ConnectPollTimeout : public ::testing::TestWithParam<TimeoutCase> {};

// Builds the silent peer the case asks for, lets a one-second connect run out against it, then
// checks the error number, the step named in the message, the system code at its end and the time
// taken.
TEST_P(ConnectPollTimeout, EndsTheConnectWithTheStepItWasIn) {
  const TimeoutCase &c = GetParam();
  std::unique_ptr<quarn_test::TestServer> server;
  std::unique_ptr<quarn_test::UnansweredAddress> unanswered;
  unsigned port;
  // Both helpers are held outside this branch, so the chosen one keeps its port until the test
  // ends.
  if (c.server_args.empty()) {
    unanswered = std::make_unique<quarn_test::UnansweredAddress>();
    ASSERT_TRUE(unanswered->ok());
    port = unanswered->port();
  } else {
    server = std::make_unique<quarn_test::TestServer>(c.server_args);
    ASSERT_TRUE(server->ok()) << server->error();
    port = server->port();
  }
  Handle h = new_handle();
  uint32_t timeout = 1;
  quarn_options(h.get(), QUARN_OPT_CONNECT_TIMEOUT, &timeout);
  // Taken before the start call, so the time measured covers the whole connect.
  auto began = Clock::now();
  std::vector<Pending> all{{h.get(), quarn_connect_start(h.get(), "127.0.0.1", c.user, c.password,
                                                         nullptr, port, nullptr, 0)}};
  drive(all);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const std::string message = quarn_error(h.get());
  ASSERT_EQ(all[0].state, QUARN_POLL_FAILED);
  EXPECT_EQ(quarn_errno(h.get()), c.error) << message;
  EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
  // The system's time-out code ends the message.
  const size_t digits = message.find_last_of("0123456789");
  ASSERT_NE(digits, std::string::npos) << message;
  const size_t first = message.find_last_not_of("0123456789", digits) + 1;
  // Compares the class of the code and not its number, because each system has its own value for a
  // time-out.
  EXPECT_EQ(quarn::platform::socket_error_class(std::atoi(message.c_str() + first)),
            quarn::platform::SocketErrorClass::kTimedOut)
      << message;
  // With a time-out of 1 the accepted range is from 0.95 up to, but not including, 2 seconds.
  EXPECT_GE(seconds, timeout - 0.05);
  // This bound matters most for the server that sends a byte every 100 ms: a time-out that began
  // again with each byte would run past it.
  EXPECT_LT(seconds, timeout + 1.0);
  EXPECT_EQ(h->net.vio, nullptr);
}

// The silent-after values 0, 1 and 2 stop the server one step later each time, and the expected
// message names the step reached. The trickling server never gets past the first step in time. The
// last case has no arguments, which selects the unanswered address and a connect error in place of
// a lost connection.
const TimeoutCase kTimeoutCases[] = {
    {"AcceptsAndNeverSpeaks",
     {"--fault", "silent-after=0"},
     "root",
     "",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading initial communication packet', system error: "},
    {"SilentAfterTheGreeting",
     {"--fault", "silent-after=1"},
     "root",
     "",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading authorization packet', system error: "},
    {"SilentAfterAskingForTheOldScramble",
     {"--old-user", "elder:secret", "--fault", "silent-after=2"},
     "elder",
     "secret",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading final connect information', system error: "},
    {"TricklesAByteEvery100ms",
     {"--fault", "trickle-ms=100"},
     "root",
     "",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading initial communication packet', system error: "},
    {"NeverAnswersTheConnect",
     {},
     "root",
     "",
     CERR_HOST_CONNECT_ERROR,
     "Can't connect to Quarn server on '127.0.0.1' ("},
};

INSTANTIATE_TEST_SUITE_P(Servers, ConnectPollTimeout, ::testing::ValuesIn(kTimeoutCases),
                         [](const ::testing::TestParamInfo<TimeoutCase> &p) {
                           // The same naming rule holds here: unique names of letters and digits
                           // only.
                           return std::string(p.param.name);
                         });

}  // namespace
