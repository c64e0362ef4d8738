// The packet layer over a real loopback socket against a scripted server: payloads around the
// maximum length both ways, plain and compressed, and the server's misbehaviour.
#include <gtest/gtest.h>

#include <string>

#include "net/packet.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "tests/support/memory_vio.h"
#include "tests/support/scripted_peer.h"

namespace {

using quarn::test::compressed_frame;
using quarn::test::frame;
using quarn::test::pattern;
using quarn::test::ScriptedPeer;

// Runs net_read, net_write and net_write_command over a socket whose far end follows a script,
// then checks the payloads and the error fields left in NET. A test queues the script, calls
// start(), works through the client end, and closes that end before join() wherever the script
// waits for the connection to end. The helpers build and decode compressed streams, so one list of
// sizes serves both modes. The list straddles 16777215, the largest three-byte length.
const size_t kSizes[] = {0, 1, 16777214, 16777215, 16777216};

const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// A packet layer on the client end of a scripted peer.
struct Client {
  NET net{};
  explicit Client(ScriptedPeer &peer, bool compress = false) {
    VIO *vio = peer.client_vio();
    EXPECT_NE(vio, nullptr);
    EXPECT_EQ(net_init(&net, vio), 0);
    net.compress = compress ? 1 : 0;
  }
  ~Client() { close(); }
  // Frees the transport obtained from the peer. The destructor calls this again after a test has
  // done so, hence the nulled vio, which prevents a double free; net_end has to accept the second
  // call.
  void close() {
    if (net.vio) net.vio->vio_free(net.vio);
    net.vio = nullptr;
    net_end(&net);
  }
  // Copies the bytes because read_pos belongs to the latest net_read: call this before reading
  // again.
  std::string payload(uint32_t length) const {
    return std::string(reinterpret_cast<const char *>(net.read_pos), length);
  }
};

// The compressed packets carrying a framed stream, as the client would cut it.
std::string compressed_stream(std::string_view inner) {
  std::string out;
  uint8_t sequence = 0;
  size_t offset = 0;
  // The cut ignores packet boundaries. For a 16777215-byte payload the inner stream has 16777229
  // bytes with its headers and the "ok" packet, which gives chunks of 16777215 and 14. An empty
  // stream still makes one frame.
  do {
    size_t chunk = std::min<size_t>(inner.size() - offset, NET_MAX_PACKET_LENGTH);
    out += compressed_frame(sequence++, inner.substr(offset, chunk));
    offset += chunk;
  } while (offset < inner.size());
  return out;
}

// Decodes a compressed byte stream the way the client reads one.
std::vector<std::string> decode_compressed(const std::string &stream) {
  VIO *vio = quarn::test::memory_vio_new(stream.data(), stream.size());
  NET net{};
  net_init(&net, vio);
  net.compress = 1;
  std::vector<std::string> payloads;
  // The end of the memory input stops the loop. A damaged frame would stop it too, so the caller
  // checks the number of payloads first.
  for (;;) {
    uint32_t length = net_read(&net);
    if (length == packet_error) break;
    payloads.emplace_back(reinterpret_cast<const char *>(net.read_pos), length);
  }
  net_end(&net);
  vio->vio_free(vio);
  return payloads;
}

TEST(PacketExchange, ServerPayloadsAroundTheMaximumLength) {
  for (bool compress : {false, true}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << size << (compress ? " compressed" : " plain"));
      std::string payload = pattern(size, 5);
      // A payload that fills a packet needs another after it, even an empty one. So 16777214 bytes
      // take number 0 and "ok" gets 1, while 16777215 bytes take 0 and 1 and "ok" gets 2.
      std::string inner = frame(0, payload) + frame(size / NET_MAX_PACKET_LENGTH + 1, "ok");
      ScriptedPeer peer;
      peer.send(compress ? compressed_stream(inner) : inner).receive_until_closed();
      peer.start();
      Client client(peer, compress);
      uint32_t length = net_read(&client.net);
      ASSERT_EQ(length, size);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of payload.
      EXPECT_TRUE(client.payload(length) == payload);
      ASSERT_EQ(net_read(&client.net), 2u);
      EXPECT_EQ(client.payload(2), "ok");
      client.close();
      peer.join();
      EXPECT_FALSE(peer.failed());
    }
  }
}

TEST(PacketExchange, ClientPayloadsAroundTheMaximumLength) {
  for (bool compress : {false, true}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << size << (compress ? " compressed" : " plain"));
      std::string payload = pattern(size, 6);
      ScriptedPeer peer;
      peer.receive_until_closed();
      peer.start();
      Client client(peer, compress);
      ASSERT_EQ(net_write(&client.net, bytes(payload), payload.size()), 0);
      ASSERT_EQ(net_write_command(&client.net, 1, nullptr, 0, nullptr, 0), 0);
      client.close();
      peer.join();
      if (!compress) {
        // The command continues the numbering of the net_write before it: 16777216 bytes go out as
        // packets 0 and 1, the command as 2.
        EXPECT_TRUE(peer.received() ==
                    frame(0, payload) + frame(size / NET_MAX_PACKET_LENGTH + 1, "\x01"));
      } else {
        std::vector<std::string> payloads = decode_compressed(peer.received());
        ASSERT_EQ(payloads.size(), 2u);
        EXPECT_TRUE(payloads[0] == payload);
        EXPECT_EQ(payloads[1], "\x01");
      }
    }
  }
}

TEST(PacketExchange, ServerMisbehaviourEndsTheRead) {
  struct Case {
    const char *name;
    std::string sent;
    bool stall;                // keep the connection open instead of closing it
    uint32_t max_packet_size;  // 0: the default
    uint32_t expected_errno;
    unsigned char expected_error;
  };
  // The cut payloads stop after 3000 of 5004 framed bytes. A wrong sequence number differs from
  // the other cases: the read fails but both error fields stay clear.
  const Case cases[] = {
      {"closes inside the header", std::string("\x10\x00", 2), false, 0, NETERR_READ,
       NET_ERROR_BROKEN},
      {"closes inside the payload", frame(0, pattern(5000)).substr(0, 3000), false, 0, NETERR_READ,
       NET_ERROR_BROKEN},
      {"stalls inside the payload", frame(0, pattern(5000)).substr(0, 3000), true, 0,
       NETERR_READ_INTERRUPTED, NET_ERROR_BROKEN},
      {"wrong sequence number", frame(1, "hello"), false, 0, 0, NET_ERROR_NONE},
      {"packet over the limit", frame(0, pattern(70000)), false, 65536, NETERR_PACKET_TOO_LARGE,
       NET_ERROR_SOFT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    peer.send(c.sent);
    if (c.stall)
      peer.receive_until_closed();  // holds the connection until the client gives up
    else
      peer.close();
    peer.start();
    Client client(peer);
    // The stalled server neither sends more nor closes, so a time-out has to end the read.
    if (c.stall) net_set_read_timeout(&client.net, 1);
    if (c.max_packet_size) client.net.max_packet_size = c.max_packet_size;
    EXPECT_EQ(net_read(&client.net), packet_error);
    EXPECT_EQ(client.net.last_errno, c.expected_errno);
    EXPECT_EQ(client.net.error, c.expected_error);
    client.close();
    peer.join();
  }
}

TEST(PacketExchange, WritingToAClosedServerIsAWriteError) {
  ScriptedPeer peer;
  peer.close();
  peer.start();
  // Joining before the client end is used puts the server's close ahead of the first write.
  peer.join();
  Client client(peer);
  std::string data = pattern(1 << 20);
  // The first writes may still be accepted by the system; one of them fails.
  xo_bool failed = 0;
  for (int i = 0; i < 64 && !failed; ++i)
    failed = net_write_command(&client.net, 3, nullptr, 0, bytes(data), data.size());
  ASSERT_TRUE(failed);
  EXPECT_EQ(client.net.error, NET_ERROR_BROKEN);
  EXPECT_EQ(client.net.last_errno, static_cast<uint32_t>(NETERR_WRITE));
}

TEST(PacketExchange, ClearWithDrainDiscardsAStaleReplyBeforeTheNextCommand) {
  for (unsigned int flags : {0u, static_cast<unsigned int>(VIO_FLAG_BUFFERED_READ)}) {
    SCOPED_TRACE(flags);
    ScriptedPeer peer;
    // The stale packet carries number 1, as the next command's reply will, so the sequence check
    // alone would accept it. Its 11 bytes against the 5 of "fresh" tell the two apart.
    std::string stale = frame(1, "stale reply");
    peer.send(frame(0, "first") + stale)
        .receive(5)  // the next command: "\x01\x00\x00\x00\x0e"
        .send(frame(1, "fresh"))
        .receive_until_closed();
    peer.start();
    NET net{};
    VIO *vio = vio_new_socket(peer.take_client_socket(), VIO_TYPE_TCPIP, flags);
    ASSERT_EQ(net_init(&net, vio), 0);
    ASSERT_EQ(net_read(&net), 5u);
    // Wait until the stale packet has arrived, wherever it now sits.
    while (vio->read_pos == vio->read_end &&
           quarn::platform::socket_poll_readable(vio->sock, 30000) != 1) {
    }
    net_clear(&net, 1);
    EXPECT_EQ(net.error, NET_ERROR_NONE);
    ASSERT_EQ(net_write_command(&net, 0x0e, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(net_read(&net), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(net.read_pos), 5), "fresh");
    vio->vio_free(vio);
    net_end(&net);
    peer.join();
    // The command went out with number 0, so the numbering started afresh after net_clear.
    EXPECT_EQ(peer.received(), std::string("\x01\x00\x00\x00\x0e", 5));
  }
}

}  // namespace
