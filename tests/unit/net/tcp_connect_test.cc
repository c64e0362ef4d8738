// The TCP step of connecting: dotted, IPv6 and resolved hosts, the connect loop over several
// addresses of either family, the one deadline over all attempts, and the three errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string.h>
#include <string>
#include <vector>

#include "client/transport_connect.h"
#include "net/deadline.h"
#include "net/tcp.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "tests/support/unanswered_address.h"

namespace {

namespace pf = quarn::platform;

// What the fake resolver hands out, and how often it was asked.
std::vector<std::string> fake_literals;
std::atomic<int> resolver_calls{0};

int fake_resolver(const char *, unsigned int port, pf::AddressList *out) {
  ++resolver_calls;
  out->count = 0;
  for (const std::string &literal : fake_literals) {
    pf::AddressList one;
    if (pf::socket_resolve(literal.c_str(), port, true, &one) != 0) return 4;
    out->items[out->count++] = one.items[0];
  }
  return 0;
}

int no_such_host(const char *, unsigned int, pf::AddressList *out) {
  ++resolver_calls;
  out->count = 0;
  return 11001;
}

bool have_ipv6_loopback() {
  xo_socket probe = pf::socket_listen_loopback(0, 1, true);
  if (probe == XO_INVALID_SOCKET) return false;
  pf::socket_close(probe);
  return true;
}

class TcpConnect : public testing::Test {
 protected:
  void SetUp() override {
    listener_ = pf::socket_listen_loopback(0, 4);
    ASSERT_NE(listener_, XO_INVALID_SOCKET);
    port_ = pf::socket_local_port(listener_);
    resolver_calls = 0;
  }
  void TearDown() override {
    quarn::resolve_host_override = nullptr;
    free_vio();
    pf::socket_close(listener_);
  }
  void free_vio() {
    if (vio_) vio_->vio_free(vio_);
    vio_ = nullptr;
  }
  // A port on 127.0.0.1 that refuses.
  unsigned int closed_port() {
    xo_socket other = pf::socket_listen_loopback(0, 1);
    unsigned int port = pf::socket_local_port(other);
    pf::socket_close(other);
    return port;
  }
  xo_socket listener_ = XO_INVALID_SOCKET;
  unsigned int port_ = 0;
  VIO *vio_ = nullptr;
  int error_ = 0;
};

TEST_F(TcpConnect, AddressLiteralsConnectWithoutTheResolver) {
  quarn::resolve_host_override = no_such_host;
  ASSERT_EQ(quarn::connect_tcp_transport("127.0.0.1", port_, 0, &vio_, &error_), 0u);
  ASSERT_NE(vio_, nullptr);
  EXPECT_EQ(vio_type(vio_), VIO_TYPE_TCPIP);
  EXPECT_NE(vio_->read_buffer, nullptr);
  EXPECT_TRUE(vio_->vio_is_blocking(vio_)) << "blocking again once connected";
  free_vio();

  if (!have_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback here";
  xo_socket v6 = pf::socket_listen_loopback(0, 4, true);
  ASSERT_NE(v6, XO_INVALID_SOCKET);
  const unsigned int v6_port = pf::socket_local_port(v6);
  for (const char *host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(quarn::connect_tcp_transport(host, v6_port, 0, &vio_, &error_), 0u) << error_;
    ASSERT_NE(vio_, nullptr);
    std::string expected = "TCP/IP (" + std::to_string(static_cast<int>(vio_->sock)) + ")";
    EXPECT_EQ(std::string(vio_description(vio_)), expected);
    free_vio();
  }
  pf::socket_close(v6);
  EXPECT_EQ(resolver_calls, 0);
}

TEST_F(TcpConnect, HostNameGoesThroughTheSystemResolver) {
  ASSERT_EQ(quarn::connect_tcp_transport("localhost", port_, 0, &vio_, &error_), 0u) << error_;
}

// Each address that refuses is followed by the next, in a fresh socket of its family inside the
// same transport.
TEST_F(TcpConnect, LaterAddressesAreTriedInOrderWhenEarlierOnesRefuse) {
  // Nothing listens on this port at 127.0.0.2 (loopback too) nor, here, at ::1.
  fake_literals = {"127.0.0.2", "127.0.0.1"};
  if (have_ipv6_loopback()) fake_literals.insert(fake_literals.begin() + 1, "::1");
  quarn::resolve_host_override = fake_resolver;
  ASSERT_EQ(quarn::connect_tcp_transport("several.example", port_, 0, &vio_, &error_), 0u);
  EXPECT_EQ(resolver_calls, 1);
  std::string expected = "TCP/IP (" + std::to_string(static_cast<int>(vio_->sock)) + ")";
  EXPECT_EQ(std::string(vio_description(vio_)), expected);
  char text[VIO_ADDRESS_TEXT_SIZE];
  uint16_t port = 0;
  ASSERT_EQ(vio_->vio_peer_address(vio_, text, &port), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(port, port_);
}

TEST_F(TcpConnect, UnknownHostKeepsTheResolversError) {
  quarn::resolve_host_override = no_such_host;
  EXPECT_EQ(quarn::connect_tcp_transport("nowhere.invalid", port_, 0, &vio_, &error_), 2005u);
  EXPECT_EQ(error_, 11001);
  EXPECT_NE(vio_, nullptr) << "the transport stays for the handle to free";
}

TEST_F(TcpConnect, RefusedConnectionIsAConnectError) {
  ASSERT_EQ(quarn::connect_tcp_transport("127.0.0.1", closed_port(), 0, &vio_, &error_), 2003u);
  EXPECT_NE(error_, 0);
  // A resolver answer without addresses is a failed connect as well.
  free_vio();
  fake_literals.clear();
  quarn::resolve_host_override = fake_resolver;
  EXPECT_EQ(quarn::connect_tcp_transport("empty.example", port_, 0, &vio_, &error_), 2003u);
}

// One deadline bounds all attempts: an unanswered address ends as a time-out, and a deadline
// already passed tries nothing more.
TEST_F(TcpConnect, DeadlineEndsAnUnansweredConnect) {
  quarn_test::UnansweredAddress silent;
  ASSERT_TRUE(silent.ok());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(quarn::connect_tcp_transport("127.0.0.1", silent.port(), quarn::monotonic_ms() + 300,
                                         &vio_, &error_),
            2003u);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(pf::socket_error_class(error_), pf::SocketErrorClass::kTimedOut) << error_;
  EXPECT_LT(took, std::chrono::seconds(2));
  free_vio();

  EXPECT_EQ(
      quarn::connect_tcp_transport("127.0.0.1", port_, quarn::monotonic_ms() - 1, &vio_, &error_),
      2003u);
  EXPECT_EQ(pf::socket_error_class(error_), pf::SocketErrorClass::kTimedOut) << error_;
}

// The handle's view: the transport lands in its NET and failures become its error.
TEST_F(TcpConnect, HandleGetsTheTransportOrTheError) {
  QUARN *handle = quarn_init(nullptr);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(open_tcp_transport(handle, "127.0.0.1", port_, 0), 0);
  EXPECT_NE(handle->net.vio, nullptr);
  quarn_close(handle);

  handle = quarn_init(nullptr);
  quarn::resolve_host_override = no_such_host;
  ASSERT_EQ(open_tcp_transport(handle, "nowhere.invalid", port_, 0), 1);
  EXPECT_EQ(quarn_errno(handle), 2005u);
  EXPECT_STREQ(quarn_error(handle), "Unknown Quarn server host 'nowhere.invalid' (11001)");
  EXPECT_STREQ(quarn_sqlstate(handle), "HY000");
  EXPECT_NE(handle->net.vio, nullptr) << "freed with the handle";
  quarn_close(handle);

  handle = quarn_init(nullptr);
  ASSERT_EQ(open_tcp_transport(handle, "127.0.0.1", closed_port(), 0), 1);
  EXPECT_EQ(quarn_errno(handle), 2003u);
  EXPECT_EQ(
      std::string(quarn_error(handle)).rfind("Can't connect to Quarn server on '127.0.0.1' (", 0),
      0u)
      << quarn_error(handle);
  quarn_close(handle);
}

}  // namespace
