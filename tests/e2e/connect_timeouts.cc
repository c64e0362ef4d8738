// The connect time-out bounds the whole connect: a server that accepts and never speaks, one
// that goes silent after its greeting or after asking for the old scramble, one that trickles a
// byte every 100 ms, and an address that never answers all end the connect within the time-out
// plus a second, with 2013 and the step it was in (2003 when TCP never connected) and the
// system's own time-out code; over TLS too. Commands after the connect keep their read time-out
// alone.
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/sockets.h"
#include "session_support.h"
#include "tests/support/unanswered_address.h"

namespace {

using namespace session_e2e;
namespace pf = quarn::platform;
using Clock = std::chrono::steady_clock;

struct Outcome {
  uint32_t error = 0;
  std::string message;
  double seconds = 0;
};

// Connects with the given time-outs (0: not set) and reports how it ended.
Outcome connect_once(const char *host, unsigned port, uint32_t connect_timeout,
                     uint32_t read_timeout = 0, const char *user = "root",
                     const char *password = "") {
  Outcome out;
  Handle h = new_handle();
  quarn_options(h.get(), QUARN_OPT_CONNECT_TIMEOUT, &connect_timeout);
  if (read_timeout != 0) quarn_options(h.get(), QUARN_OPT_READ_TIMEOUT, &read_timeout);
  auto start = Clock::now();
  if (quarn_real_connect(h.get(), host, user, password, nullptr, port, nullptr, 0) == nullptr) {
    out.error = quarn_errno(h.get());
    out.message = quarn_error(h.get());
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

// The system error at the end of a message ("... (110)" or "..., system error: 110").
pf::SocketErrorClass class_of_system_error(const std::string &message) {
  size_t digits = message.find_last_of("0123456789");
  if (digits == std::string::npos) return pf::SocketErrorClass::kOther;
  size_t start = message.find_last_not_of("0123456789", digits) + 1;
  return pf::socket_error_class(std::atoi(message.c_str() + start));
}

struct Case {
  const char *name;
  std::vector<std::string> server_args;  // empty: the address that never answers
  const char *user, *password;
  uint32_t error;
  const char *message_start;
};

const Case kCases[] = {
    {"accepts and never speaks",
     {"--fault", "silent-after=0"},
     "root",
     "",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading initial communication packet', system error: "},
    {"silent after the greeting",
     {"--fault", "silent-after=1"},
     "root",
     "",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading authorization packet', system error: "},
    {"silent after asking for the old scramble",
     {"--old-user", "elder:secret", "--fault", "silent-after=2"},
     "elder",
     "secret",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading final connect information', system error: "},
    {"trickles a byte every 100 ms",
     {"--fault", "trickle-ms=100"},
     "root",
     "",
     CERR_SERVER_LOST,
     "Lost connection to Quarn server at 'reading initial communication packet', system error: "},
    {"never answers the connect",
     {},
     "root",
     "",
     CERR_HOST_CONNECT_ERROR,
     "Can't connect to Quarn server on '127.0.0.1' ("},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ConnectTimeout : public ::testing::TestWithParam<Case> {};

TEST_P(ConnectTimeout, EndsTheConnectWithTheStepItWasIn) {
  const Case &c = GetParam();
  std::unique_ptr<quarn_test::TestServer> server;
  std::unique_ptr<quarn_test::UnansweredAddress> unanswered;
  unsigned port;
  if (c.server_args.empty()) {
    unanswered = std::make_unique<quarn_test::UnansweredAddress>();
    ASSERT_TRUE(unanswered->ok());
    port = unanswered->port();
  } else {
    server = std::make_unique<quarn_test::TestServer>(c.server_args);
    ASSERT_TRUE(server->ok()) << server->error();
    port = server->port();
  }
  // Both time-outs at once, each on its own thread and handle.
  const uint32_t timeouts[2] = {1, 3};
  Outcome outcomes[2];
  auto connect_on_thread = [&](int i) {
    return std::thread([&, i] {
      outcomes[i] = connect_once("127.0.0.1", port, timeouts[i], 0, c.user, c.password);
      quarn_thread_end();
    });
  };
  std::thread first = connect_on_thread(0);
  std::thread second = connect_on_thread(1);
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("connect time-out " + std::to_string(timeouts[i]));
    const Outcome &o = outcomes[i];
    EXPECT_EQ(o.error, c.error) << o.message;
    EXPECT_EQ(o.message.rfind(c.message_start, 0), 0u) << o.message;
    EXPECT_EQ(class_of_system_error(o.message), pf::SocketErrorClass::kTimedOut) << o.message;
    EXPECT_GE(o.seconds, timeouts[i] - 0.05);
    EXPECT_LT(o.seconds, timeouts[i] + 1.0);
  }
}

std::string case_name(const ::testing::TestParamInfo<Case> &param) {
  std::string name;
  for (const char *p = param.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectTimeout, ::testing::ValuesIn(kCases), case_name);

// Without a connect time-out the read time-out still ends the greeting's wait, and the message
// carries the socket layer's own error for it (a receive time-out), not a stale C errno.
TEST(ConnectReadTimeout, ReportsTheSocketLayersError) {
  quarn_test::TestServer server({"--fault", "silent-after=0"});
  ASSERT_TRUE(server.ok()) << server.error();
  Outcome o = connect_once(server.host(), server.port(), 0, 1);
  EXPECT_EQ(o.error, uint32_t(CERR_SERVER_LOST)) << o.message;
  EXPECT_EQ(o.message.rfind("Lost connection to Quarn server at 'reading initial communication "
                            "packet', system error: ",
                            0),
            0u)
      << o.message;
  pf::SocketErrorClass kind = class_of_system_error(o.message);
  EXPECT_TRUE(kind == pf::SocketErrorClass::kTimedOut || kind == pf::SocketErrorClass::kWouldBlock)
      << o.message;
}

// The deadline bounds the connect's own waits: an initial command whose reply takes longer than
// the connect time-out is still followed by the next, and a command after the connect that takes
// longer is answered.
TEST(ConnectTimeoutAfterwards, CommandsKeepOnlyTheirOwnTimeOuts) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  uint32_t one = 1;
  quarn_options(h.get(), QUARN_OPT_CONNECT_TIMEOUT, &one);
  quarn_options(h.get(), QUARN_OPT_INIT_COMMAND, "QUARN_TESTD SLEEP ms=1500");
  quarn_options(h.get(), QUARN_OPT_INIT_COMMAND, "SET @marker = 'set'");
  ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
  EXPECT_EQ(quarn_query(h.get(), "QUARN_TESTD SLEEP ms=1500"), 0) << quarn_error(h.get());
  EXPECT_EQ(value_of(h.get(), "SELECT @marker"), "set");
}

// Over TLS the same deadline bounds the handshake and the reads after it: a server that never
// starts the handshake, and one that goes silent once TLS is up, both end the connect in time.
TEST(ConnectTimeoutTls, BoundsTheHandshakeAndTheReadsOverTls) {
#if QUARN_TEST_TLS_NONE
  GTEST_SKIP() << "built without TLS";
#endif
  struct TlsCase {
    std::vector<std::string> server_args;
    uint32_t error;
    const char *message_start;
  };
  const TlsCase cases[] = {
      {{"--tls", "--tls-stall"}, CERR_SSL_CONNECTION_ERROR, "SSL connection error"},
      {{"--tls", "--fault", "silent-after=1"},
       CERR_SERVER_LOST,
       "Lost connection to Quarn server at 'reading authorization packet', system error: "},
  };
  for (const TlsCase &c : cases) {
    SCOPED_TRACE(c.server_args.back());
    quarn_test::TestServer server(c.server_args);
    ASSERT_TRUE(server.ok()) << server.error();
    Handle h = new_handle();
    uint32_t timeout = 2, mode = QUARN_SSL_MODE_REQUIRED;
    quarn_options(h.get(), QUARN_OPT_CONNECT_TIMEOUT, &timeout);
    quarn_options(h.get(), QUARN_OPT_SSL_MODE, &mode);
    auto start = Clock::now();
    EXPECT_EQ(
        quarn_real_connect(h.get(), server.host(), "root", "", nullptr, server.port(), nullptr, 0),
        nullptr);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::string message = quarn_error(h.get());
    EXPECT_EQ(quarn_errno(h.get()), c.error) << message;
    EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
    EXPECT_GE(seconds, timeout - 0.05);
    EXPECT_LT(seconds, timeout + 1.0);
  }
}

bool have_ipv6_loopback() {
  xo_socket probe = pf::socket_listen_loopback(0, 1, true);
  if (probe == XO_INVALID_SOCKET) return false;
  pf::socket_close(probe);
  return true;
}

TEST(ConnectIpv6, ReachesTheServerOverTheIpv6Loopback) {
  if (!have_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  quarn_test::TestServer server({"--ipv6"});
  ASSERT_TRUE(server.ok()) << server.error();
  for (const char *host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    Handle h = new_handle();
    ASSERT_NE(quarn_real_connect(h.get(), host, "root", "", "test", server.port(), nullptr, 0),
              nullptr)
        << quarn_error(h.get());
    EXPECT_EQ(std::string(quarn_get_host_info(h.get())), std::string(host) + " via TCP/IP");
    EXPECT_EQ(value_of(h.get(), "SELECT 1 + 1"), "2");
  }
}

}  // namespace
