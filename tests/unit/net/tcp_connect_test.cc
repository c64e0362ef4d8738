// The TCP step of connecting: dotted and resolved hosts, the connect loop over several
// addresses, and its three errors.
#include <gtest/gtest.h>

#include <atomic>
#include <string.h>
#include <string>
#include <thread>

#include "net/tcp.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "runtime/runtime.h"

namespace {

namespace pf = quarn::platform;

// Addresses the fake resolver hands out, and how often it was asked.
char first_address[4];
char second_address[4];
// Room for two addresses and the null pointer that ends the list.
char *address_list[3];
// Static storage keeps the entry and the addresses it points to valid after the fake resolver has
// returned.
pf::HostEntry fake_entry;
std::atomic<int> resolver_calls{0};

// Ignores the host name and returns whatever the test has put into the entry, so the entry must be
// filled before connecting.
const pf::HostEntry *two_addresses(const char *, int *error) {
  ++resolver_calls;
  *error = 0;
  return &fake_entry;
}

// The code 11001 has no meaning to the test beyond being recognisable when it comes back in error_
// and in the handle's message.
const pf::HostEntry *no_such_host(const char *, int *error) {
  ++resolver_calls;
  *error = 11001;
  return nullptr;
}

// Tries the lock from a second thread, because the thread that owns a critical section can enter
// it again. A lock left held by the test thread would look free from there.
bool lookup_lock_is_free() {
  bool free = false;
  std::thread other([&] {
    free = pf::critical_section_try_enter(&host_lookup_lock);
    if (free) pf::critical_section_leave(&host_lookup_lock);
  });
  // The join also makes the result written by the other thread visible here.
  other.join();
  return free;
}

class TcpConnect : public testing::Test {
 protected:
  void SetUp() override {
    listener_ = pf::socket_listen_loopback(0, 4);
    ASSERT_NE(listener_, XO_INVALID_SOCKET);
    // The port is read back from the listener, so the tests do not depend on a fixed number being
    // free.
    port_ = pf::socket_local_port(listener_);
    resolver_calls = 0;
  }
  void TearDown() override {
    // The override is global and would otherwise reach the following tests.
    quarn::resolve_host_override = nullptr;
    // A transport is left here even after some failed connects, so it is freed whenever the
    // pointer is set.
    if (vio_) vio_->vio_free(vio_);
    pf::socket_close(listener_);
  }
  xo_socket listener_ = XO_INVALID_SOCKET;
  unsigned int port_ = 0;
  VIO *vio_ = nullptr;
  int error_ = 0;
};

TEST_F(TcpConnect, DottedHostConnectsWithoutTheResolver) {
  // Any question to this resolver would fail the connect, so success already shows that the dotted
  // form was parsed directly.
  quarn::resolve_host_override = no_such_host;
  ASSERT_EQ(quarn::connect_tcp_transport("127.0.0.1", port_, 0, &vio_, &error_), 0u);
  ASSERT_NE(vio_, nullptr);
  EXPECT_EQ(resolver_calls, 0);
  EXPECT_EQ(vio_type(vio_), VIO_TYPE_TCPIP);
  EXPECT_NE(vio_->read_buffer, nullptr);
}

TEST_F(TcpConnect, HostNameGoesThroughTheSystemResolver) {
  ASSERT_EQ(quarn::connect_tcp_transport("localhost", port_, 0, &vio_, &error_), 0u);
  EXPECT_TRUE(lookup_lock_is_free());
}

TEST_F(TcpConnect, SecondAddressIsTriedInTheSameTransportWhenTheFirstRefuses) {
  // 127.0.0.2 is loopback too, but nothing listens there on this port.
  const unsigned char refusing[4] = {127, 0, 0, 2};
  const unsigned char listening[4] = {127, 0, 0, 1};
  memcpy(first_address, refusing, 4);
  memcpy(second_address, listening, 4);
  address_list[0] = first_address;
  address_list[1] = second_address;
  address_list[2] = nullptr;
  // The 4 is the length in bytes of each address in the list.
  fake_entry = {pf::socket_family_inet(), 4, address_list};
  quarn::resolve_host_override = two_addresses;
  ASSERT_EQ(quarn::connect_tcp_transport("two.example", port_, 0, &vio_, &error_), 0u);
  // One lookup serves both attempts; the second address comes from the same entry.
  EXPECT_EQ(resolver_calls, 1);
  // The description must carry the number of the socket the transport holds now, after the refused
  // attempt.
  std::string expected = "TCP/IP (" + std::to_string(static_cast<int>(vio_->sock)) + ")";
  EXPECT_EQ(std::string(vio_description(vio_)), expected);
  EXPECT_TRUE(lookup_lock_is_free());
  char text[VIO_ADDRESS_TEXT_SIZE];
  uint16_t port = 0;
  // Asking the socket for its peer shows which of the two addresses was really reached.
  ASSERT_EQ(vio_->vio_peer_address(vio_, text, &port), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(port, port_);
}

TEST_F(TcpConnect, UnknownHostIsReportedAndReleasesTheLookupLock) {
  quarn::resolve_host_override = no_such_host;
  EXPECT_EQ(quarn::connect_tcp_transport("nowhere.invalid", port_, 0, &vio_, &error_), 2005u);
  EXPECT_EQ(error_, 11001);
  EXPECT_NE(vio_, nullptr) << "the transport stays for the handle to free";
  EXPECT_TRUE(lookup_lock_is_free());
}

TEST_F(TcpConnect, RefusedConnectionIsAConnectError) {
  unsigned int closed_port = port_;
  // With the listener gone, nothing accepts on the remembered port.
  pf::socket_close(listener_);
  listener_ = pf::socket_listen_loopback(0, 1);  // keeps TearDown simple
  ASSERT_EQ(quarn::connect_tcp_transport("127.0.0.1", closed_port, 0, &vio_, &error_), 2003u);
  EXPECT_NE(error_, 0);
  // An entry without addresses is a failed connect as well.
  vio_->vio_free(vio_);
  // Cleared so that TearDown cannot free the old transport again if the next call leaves the
  // pointer alone.
  vio_ = nullptr;
  // The terminator comes first, so the connect loop has no address to try, although the lookup
  // itself succeeds.
  address_list[0] = nullptr;
  fake_entry = {pf::socket_family_inet(), 4, address_list};
  quarn::resolve_host_override = two_addresses;
  EXPECT_EQ(quarn::connect_tcp_transport("empty.example", port_, 0, &vio_, &error_), 2003u);
  EXPECT_TRUE(lookup_lock_is_free());
}

}  // namespace

namespace {

// The handle's view: the transport lands in its NET and failures become its error.
TEST_F(TcpConnect, HandleGetsTheTransportOrTheError) {
  // The handles own their transports in this test; the fixture's vio_ stays null and TearDown
  // frees only the listener.
  QUARN *handle = quarn_init(nullptr);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(open_tcp_transport(handle, "127.0.0.1", port_), 0);
  EXPECT_NE(handle->net.vio, nullptr);
  quarn_close(handle);

  handle = quarn_init(nullptr);
  quarn::resolve_host_override = no_such_host;
  ASSERT_EQ(open_tcp_transport(handle, "nowhere.invalid", port_), 1);
  EXPECT_EQ(quarn_errno(handle), 2005u);
  // The number in brackets is the resolver's own code, while quarn_errno gives the client's 2005.
  EXPECT_STREQ(quarn_error(handle), "Unknown Quarn server host 'nowhere.invalid' (11001)");
  EXPECT_STREQ(quarn_sqlstate(handle), "HY000");
  EXPECT_NE(handle->net.vio, nullptr) << "freed with the handle";
  quarn_close(handle);

  handle = quarn_init(nullptr);
  unsigned int closed_port = port_;
  pf::socket_close(listener_);
  listener_ = pf::socket_listen_loopback(0, 1);
  ASSERT_EQ(open_tcp_transport(handle, "127.0.0.1", closed_port), 1);
  EXPECT_EQ(quarn_errno(handle), 2003u);
  // A result of 0 from rfind with start 0 means the text begins with this prefix. The system error
  // after the bracket is left out of the comparison.
  EXPECT_EQ(std::string(quarn_error(handle)).rfind("Can't connect to Quarn server on '127.0.0.1' (", 0), 0u)
      << quarn_error(handle);
  quarn_close(handle);
}

}  // namespace
