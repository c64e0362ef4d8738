// The socket transport: read-ahead buffer, blocking switches, addresses, kinds without a socket,
// close and reset.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "net/vio.h"
#include "platform/pipes.h"
#include "platform/sockets.h"
#include "tests/unit/net/socket_pair_fixture.h"

namespace {

namespace pf = quarn::platform;

// Adds a look into the transport's read-ahead state to the shared fixture.
class SocketPair : public BufferedSocketPair {
 protected:
  // Called between a send and a read, so that the read finds data already there. The 30 seconds
  // only bound a failure.
  void wait_readable() { ASSERT_EQ(pf::socket_poll_readable(vio_->sock, 30000), 1); }
  // The unread bytes lie from read_pos up to read_end; equal pointers, null ones included, mean an
  // empty buffer.
  size_t buffered() const { return static_cast<size_t>(vio_->read_end - vio_->read_pos); }
};

// Neighbouring bytes differ (1, 8, 15, ...), so data that is shifted or handed out twice does not
// compare equal.
std::string numbered(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
  return s;
}

TEST_F(SocketPair, NewTransportIsBlockingAndDescribesItsSocket) {
  EXPECT_TRUE(vio_->vio_is_blocking(vio_));
  EXPECT_EQ(vio_type(vio_), VIO_TYPE_TCPIP);
  std::string expected = "TCP/IP (" + std::to_string(static_cast<int>(vio_->sock)) + ")";
  EXPECT_EQ(std::string(vio_description(vio_)), expected);
  // The fixture asks for VIO_FLAG_BUFFERED_READ, which is what makes the buffer exist.
  ASSERT_NE(vio_->read_buffer, nullptr);
}

TEST_F(SocketPair, SmallReadKeepsTheRestOfOneReceiveBuffered) {
  std::string data = numbered(300);
  server_send(data);
  wait_readable();
  unsigned char out[1000];
  ASSERT_EQ(vio_->vio_read(vio_, out, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 4), data.substr(0, 4));
  // The read of 4 fetched all 300 bytes from the socket, so 296 remain.
  EXPECT_EQ(buffered(), 296u);
  // Asks for 1000 and gets the 296 at hand: a read returns what is buffered and does not wait to
  // fill the request.
  ASSERT_EQ(vio_->vio_read(vio_, out, sizeof out), 296u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 296), data.substr(4));
}

TEST_F(SocketPair, BufferedBytesAreHandedOutWithoutTouchingTheSocket) {
  // Plants buffer contents that differ from what the server sends, so the result shows which
  // source was read.
  memcpy(vio_->read_buffer, "0123456789", 10);
  vio_->read_pos = vio_->read_buffer;
  vio_->read_end = vio_->read_buffer + 10;
  server_send("socket bytes");
  wait_readable();
  unsigned char out[100];
  ASSERT_EQ(vio_->vio_read(vio_, out, sizeof out), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 10), "0123456789");
  // Still readable means that the server's bytes were left in the socket, although the caller had
  // room for 90 more.
  EXPECT_EQ(pf::socket_poll_readable(vio_->sock, 0), 1) << "the socket was read";
}

TEST_F(SocketPair, ReadOfTwoKilobytesGoesStraightToTheSocket) {
  server_send(numbered(3000));
  wait_readable();
  // A request of exactly this size is the smallest the test expects to bypass the buffer.
  unsigned char out[VIO_READ_BUFFER_BYPASS];
  size_t got = vio_->vio_read(vio_, out, sizeof out);
  // Only bounds are checked, because a stream socket may deliver fewer bytes than were asked for.
  ASSERT_GT(got, 0u);
  ASSERT_LE(got, sizeof out);
  // The pointer is still null as in a new transport, so no read has gone through the buffer.
  EXPECT_EQ(vio_->read_pos, nullptr) << "the read-ahead buffer was used";
}

TEST_F(SocketPair, EndOfStreamIsNotATransientError) {
  pf::socket_close(server_);
  // Tells TearDown that this end is already closed, so it does not close it again.
  server_ = XO_INVALID_SOCKET;
  unsigned char out[16];
  // The end of the stream is 0, unlike an error, which is -1 converted to size_t. A caller that
  // took it for transient would retry forever.
  EXPECT_EQ(vio_->vio_read(vio_, out, sizeof out), 0u);
  EXPECT_FALSE(vio_->vio_error_is_transient(vio_));
  EXPECT_FALSE(vio_->vio_error_is_transient_or_timeout(vio_));
}

TEST_F(SocketPair, NonBlockingReadWithoutDataIsTransient) {
  xo_bool was_blocking = 0;
  ASSERT_EQ(vio_->vio_set_blocking(vio_, 0, &was_blocking), 0);
  EXPECT_TRUE(was_blocking);
  EXPECT_FALSE(vio_->vio_is_blocking(vio_));
  unsigned char out[16];
  EXPECT_EQ(vio_->vio_read(vio_, out, sizeof out), static_cast<size_t>(-1));
  EXPECT_TRUE(vio_->vio_error_is_transient(vio_));
  EXPECT_TRUE(vio_->vio_error_is_transient_or_timeout(vio_));
  // Asking for the mode already in force changes nothing and succeeds.
  EXPECT_EQ(vio_->vio_set_blocking(vio_, 0, &was_blocking), 0);
  // The out value reports the mode before the call, which the first switch had already made
  // non-blocking.
  EXPECT_FALSE(was_blocking);
  EXPECT_EQ(vio_->vio_set_blocking(vio_, 1, &was_blocking), 0);
  EXPECT_TRUE(vio_->vio_is_blocking(vio_));
}

TEST_F(SocketPair, PeerAddressIsTheServersLoopbackAddressAndPort) {
  char text[VIO_ADDRESS_TEXT_SIZE];
  uint16_t port = 0;
  ASSERT_EQ(vio_->vio_peer_address(vio_, text, &port), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(port, pf::socket_local_port(server_));
  uint32_t address = 0;
  vio_->vio_peer_ip(vio_, &address);
  // The address is in network byte order, so in memory 127 comes first and 1 last whatever the
  // machine's own order.
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&address);
  EXPECT_EQ(b[0], 127);
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(vio_->vio_set_keepalive(vio_, 1), 0);
  EXPECT_EQ(vio_->vio_set_nodelay(vio_), 0);
}

TEST_F(SocketPair, ClosingTwiceIsHarmless) {
  EXPECT_EQ(vio_->vio_close(vio_), 0);
  EXPECT_EQ(vio_->type, VIO_TYPE_CLOSED);
  EXPECT_EQ(vio_->sock, XO_INVALID_SOCKET);
  // The first close left the type closed and the socket invalid, so the repeat has nothing to do
  // and still reports success. TearDown frees the transport afterwards.
  EXPECT_EQ(vio_->vio_close(vio_), 0);
}

TEST_F(SocketPair, ResetDropsTheReadAheadBuffer) {
  server_send(numbered(100));
  wait_readable();
  unsigned char out[4];
  ASSERT_EQ(vio_->vio_read(vio_, out, 4), 4u);
  ASSERT_GT(buffered(), 0u);
  xo_socket sock = vio_->sock;
  // The same socket is passed back in, but with flags 0, so the transport goes on without
  // read-ahead.
  vio_reset(vio_, VIO_TYPE_TCPIP, sock, nullptr, 0);
  EXPECT_EQ(vio_->read_buffer, nullptr);
  // Equal pointers make the buffered range empty, so no later read can follow them into the
  // dropped buffer.
  EXPECT_EQ(vio_->read_pos, vio_->read_end);
  EXPECT_EQ(vio_->sock, sock);
}

// A pipe has no socket to ask, so the address is a fixed answer and the mode is always blocking.
// An invalid pipe handle is enough because nothing is read or written.
TEST(VioWithoutSocket, PipeKindAnswersLocallyAndRefusesModeChanges) {
  VIO *vio = vio_new_pipe(pf::invalid_pipe());
  ASSERT_NE(vio, nullptr);
  EXPECT_STREQ(vio_description(vio), "named pipe");
  EXPECT_EQ(vio->sock, 0u);
  char text[VIO_ADDRESS_TEXT_SIZE];
  // Starts at a value other than 0 to show that the call really stores the port.
  uint16_t port = 99;
  ASSERT_EQ(vio->vio_peer_address(vio, text, &port), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(port, 0);
  xo_bool was_blocking = 0;
  // Non-blocking mode is refused with 1, yet the old mode is still reported; asking for blocking,
  // already in force, succeeds.
  EXPECT_EQ(vio->vio_set_blocking(vio, 0, &was_blocking), 1);
  EXPECT_TRUE(was_blocking);
  EXPECT_TRUE(vio->vio_is_blocking(vio));
  EXPECT_EQ(vio->vio_set_blocking(vio, 1, &was_blocking), 0);
  EXPECT_EQ(vio->vio_set_keepalive(vio, 1), 0);
  // Pipe time-outs are milliseconds; from 4294968 seconds on they mean forever.
  EXPECT_EQ(vio->read_timeout_ms, 0xFFFFFFFFu);
  // The second argument selects the direction, 0 for reading and 1 for writing. 5 seconds become
  // 5000 ms, while 5000000 seconds would be 5000000000 ms, more than 32 bits hold, and so become
  // the "forever" value.
  vio->vio_set_timeout(vio, 0, 5);
  vio->vio_set_timeout(vio, 1, 5000000);
  EXPECT_EQ(vio->read_timeout_ms, 5000u);
  EXPECT_EQ(vio->write_timeout_ms, 0xFFFFFFFFu);
  vio->pipe_handle = nullptr;  // nothing to close
  vio->type = VIO_TYPE_CLOSED;
  vio->vio_free(vio);
}

}  // namespace
