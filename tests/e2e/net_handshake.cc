// The packet layer and the scrambles against quarn-testd: greeting, authentication (both
// scrambles, plain and compressed), ping and quit, and the server's framing faults.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "auth/scramble.h"
#include "net/packet.h"
#include "net/tcp.h"
#include "net/vio.h"
#include "tests/support/runtime_environment.h"
#include "tests/support/testd.h"

namespace {

// Drives the client's packet layer and scrambles directly, without the session API above them.
// Connection opens a TCP transport and puts a NET on top; the test then reads the greeting, parses
// it, and answers with an authentication packet built by hand from the server's challenge. The
// order is fixed: the scramble needs the challenge, compression is switched on only after the
// server's OK, and net_clear comes before each command. A second test reads just the greeting from
// servers told to break the framing.
constexpr uint32_t kClientFlags = 0xA205;  // long password and flag, 4.1, transactions, secure
constexpr uint32_t kCompressFlag = 32;
constexpr uint32_t kSecureConnection = 32768;
constexpr unsigned char kCommandQuit = 1;
constexpr unsigned char kCommandPing = 14;

// The initializer runs before main, so the call has been made by the time tests start. Nothing
// reads the value, hence maybe_unused.
[[maybe_unused]] const bool runtime_started = quarn::test::add_runtime_environment();

// Reads a little-endian number of at most four bytes, starting from the highest byte: 05 A2 with
// width 2 gives 0xA2, then 0xA205.
uint32_t le(const unsigned char *p, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// A packet layer connected to a test server.
struct Connection {
  NET net{};
  bool connected = false;
  // A constructor cannot use the ASSERT macros, so a failed connection is recorded with
  // ADD_FAILURE and connected stays false. Callers must check it before using net.
  explicit Connection(const quarn_test::TestServer &server) {
    VIO *vio = nullptr;
    int error = 0;
    if (quarn::connect_tcp_transport(server.host(), server.port(), 0, &vio, &error) != 0) {
      if (vio) vio->vio_free(vio);
      ADD_FAILURE() << "cannot connect to the test server: " << error;
      return;
    }
    EXPECT_EQ(net_init(&net, vio), 0);
    connected = true;
  }
  // The transport is released separately from the buffers of net. net.vio is still null when
  // connecting failed, hence the test.
  ~Connection() {
    if (net.vio) net.vio->vio_free(net.vio);
    net_end(&net);
  }
};

struct Greeting {
  unsigned protocol = 0;
  std::string version;
  std::string challenge;  // 20 bytes with the secure connection
  uint32_t capabilities = 0;
};

bool parse_greeting(const unsigned char *p, uint32_t length, Greeting *g) {
  const void *nul = memchr(p + 1, 0, length - 1);
  if (length < 2 || !nul) return false;
  // v is the index of the NUL that ends the version text, and the later fields are found relative
  // to it. An 18-character version gives v = 19, so at least 64 bytes are needed.
  size_t v = static_cast<const unsigned char *>(nul) - p;
  if (length < v + 45) return false;
  g->protocol = p[0];
  g->version.assign(reinterpret_cast<const char *>(p + 1), v - 1);
  // The challenge comes in two pieces, 8 bytes here and 12 more at v + 32. Together they form the
  // 20 bytes that the SHA-1 scramble uses.
  g->challenge.assign(reinterpret_cast<const char *>(p + v + 5), 8);
  g->capabilities = le(p + v + 14, 2);
  g->challenge.append(reinterpret_cast<const char *>(p + v + 32), 12);
  return true;
}

std::string authentication_packet(uint32_t flags, const std::string &user,
                                  const std::string &password, const std::string &challenge) {
  std::string out;
  // Integers go out with the low byte first, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(flags >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(0x40000000u >> (8 * i)));
  out.push_back(8);  // latin1
  // Reserved bytes that fill the fixed part up to 32 bytes; the user name starts right after them.
  out.append(23, '\0');
  out += user;
  out.push_back('\0');
  if (password.empty()) {
    // An empty password is sent as an answer of length zero, with no scramble at all.
    out.push_back('\0');
  } else {
    char answer[20];
    scramble_sha1(answer, challenge.c_str(), password.c_str());
    // The answer is binary and may contain zero bytes, so it carries a length byte and is appended
    // by count. For "alice" the packet is 32 + 6 + 21 = 59 bytes.
    out.push_back(20);
    out.append(answer, 20);
  }
  return out;
}

const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

TEST(NetHandshake, GreetingAuthenticationPingAndQuit) {
  struct Case {
    const char *name;
    std::vector<std::string> server_args;
    std::string user, password;
    bool compress;
    bool expect_old_request;
    unsigned char expect_reply;  // 0 OK, 255 error
  };
  const Case cases[] = {
      {"new scramble", {"--user", "alice:secret"}, "alice", "secret", false, false, 0},
      {"new scramble, compressed", {"--user", "alice:secret"}, "alice", "secret", true, false, 0},
      {"old scramble on request", {"--old-user", "bob:hunter2"}, "bob", "hunter2", false, true, 0},
      {"old scramble, compressed", {"--old-user", "bob:hunter2"}, "bob", "hunter2", true, true, 0},
      {"empty password", {}, "root", "", false, false, 0},
      {"wrong password", {"--user", "alice:secret"}, "alice", "wrong", false, false, 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    quarn_test::TestServer server(c.server_args);
    ASSERT_TRUE(server.ok()) << server.error();
    Connection connection(server);
    ASSERT_TRUE(connection.connected);
    NET &net = connection.net;

    uint32_t length = net_read(&net);
    ASSERT_NE(length, packet_error) << net.last_errno;
    Greeting g;
    // The greeting is copied out of the read buffer here, because the challenge is needed again
    // after later reads have reused that buffer.
    ASSERT_TRUE(parse_greeting(net.read_pos, length, &g));
    EXPECT_EQ(g.protocol, 10u);
    ASSERT_TRUE(g.capabilities & kSecureConnection);
    ASSERT_TRUE(!c.compress || (g.capabilities & kCompressFlag));

    // With compression the flags become 0xA205 | 0x20 = 0xA225. The bit for a database name is not
    // set, so the packet ends after the answer.
    uint32_t flags = kClientFlags | (c.compress ? kCompressFlag : 0);
    std::string auth = authentication_packet(flags, c.user, c.password, g.challenge);
    ASSERT_EQ(net_write(&net, bytes(auth), auth.size()), 0);
    ASSERT_EQ(net_flush(&net), 0);

    length = net_read(&net);
    ASSERT_NE(length, packet_error) << net.last_errno;
    if (c.expect_old_request) {
      // A lone 254 byte is the server's request for the old scramble. The reply is eight
      // characters and their terminator, sent as a packet of its own within the same exchange.
      ASSERT_EQ(length, 1u);
      ASSERT_EQ(net.read_pos[0], 254);
      char answer[9];
      scramble_old(answer, g.challenge.c_str(), c.password.c_str());
      ASSERT_EQ(net_write(&net, reinterpret_cast<unsigned char *>(answer), 9), 0);
      ASSERT_EQ(net_flush(&net), 0);
      length = net_read(&net);
      ASSERT_NE(length, packet_error) << net.last_errno;
    }
    ASSERT_GE(length, 1u);
    EXPECT_EQ(net.read_pos[0], c.expect_reply);
    // A refused login ends the case; the destructors close the connection and stop the server.
    if (c.expect_reply != 0) continue;

    // The greeting and authentication are never compressed; everything after them is.
    if (c.compress) net.compress = 1;
    // Repeating the ping shows that the packet state is properly reset between commands, in
    // compressed mode too.
    for (int i = 0; i < 3; ++i) {
      net_clear(&net, 1);
      ASSERT_EQ(net_write_command(&net, kCommandPing, nullptr, 0, nullptr, 0), 0);
      length = net_read(&net);
      ASSERT_NE(length, packet_error) << net.last_errno;
      EXPECT_EQ(net.read_pos[0], 0) << "ping answered with an OK packet";
    }
    // After quitting the server closes: the next read sees the end of the stream.
    net_clear(&net, 0);
    ASSERT_EQ(net_write_command(&net, kCommandQuit, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(net_read(&net), packet_error);
    EXPECT_EQ(net.last_errno, static_cast<uint32_t>(NETERR_READ));
  }
}

TEST(NetHandshake, ServerFramingFaultsReachThePacketLayer) {
  struct Case {
    const char *fault;
    uint32_t expected_errno;
  };
  // A wrong sequence number makes net_read fail without setting an error number, hence the 0.
  // Closing after 10 bytes cuts the greeting short, since even its fixed fields need more, and
  // that shows up as a read error.
  const Case cases[] = {
      {"wrong-sequence=1", 0},
      {"close-after-bytes=10", NETERR_READ},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    quarn_test::TestServer server({"--fault", c.fault});
    ASSERT_TRUE(server.ok()) << server.error();
    Connection connection(server);
    ASSERT_TRUE(connection.connected);
    EXPECT_EQ(net_read(&connection.net), packet_error);
    EXPECT_EQ(connection.net.last_errno, c.expected_errno);
  }
}

}  // namespace
