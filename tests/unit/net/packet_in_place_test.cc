// Packets that lie whole in the socket transport's read-ahead buffer are handed out where they
// lie, with the NUL after each payload written over the next byte: that byte must come back for
// whoever reads next (the next packet's header, a copied read, a direct transport read), and
// the packets the buffer cuts, or that fail their checks, take the copying path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/packet.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "tests/unit/net/socket_pair_fixture.h"

namespace {

std::string packet(size_t length, uint8_t sequence, char fill) {
  std::string p{char(length & 0xFF), char((length >> 8) & 0xFF), char((length >> 16) & 0xFF),
                char(sequence)};
  for (size_t i = 0; i < length; ++i) p += char(fill + i % 7);
  return p;
}

class InPlace : public BufferedSocketPair {
 protected:
  void SetUp() override {
    BufferedSocketPair::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(net_init(&net_, vio_), 0);
  }
  void TearDown() override {
    net_end(&net_);
    BufferedSocketPair::TearDown();
  }
  // The next packet is `expected` (its payload), NUL-terminated.
  void expect_packet(const std::string &expected) {
    const uint32_t length = net_read(&net_);
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(net_.read_pos), length), expected);
    EXPECT_EQ(net_.read_pos[length], '\0');
  }
  bool read_in_place() const {
    return net_.read_pos >= vio_->read_buffer &&
           net_.read_pos < vio_->read_buffer + VIO_READ_BUFFER_SIZE;
  }

  NET net_{};
};

// Packet sizes in one stream: small ones the buffer holds whole, one the buffer's end cuts, one
// larger than the buffer, one that ends exactly where the received bytes end, an empty one.
TEST_F(InPlace, EveryPacketOfAMixedStreamComesBackWhole) {
  const std::vector<size_t> sizes = {1, 250, 0, 3000, 9000, 7000, 20000, 2, 5, 0, 1};
  std::string stream;
  std::vector<std::string> payloads;
  for (size_t i = 0; i < sizes.size(); ++i) {
    stream += packet(sizes[i], uint8_t(i), char('a' + i));
    payloads.push_back(stream.substr(stream.size() - sizes[i]));
  }
  server_send(stream);
  for (size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NO_FATAL_FAILURE(expect_packet(payloads[i]));
  }
  EXPECT_EQ(net_.pkt_nr, sizes.size());
}

// The byte under the NUL is the next packet's first header byte: it reaches a copied read and a
// direct read of the transport intact.
TEST_F(InPlace, TheByteUnderTheNulReachesTheNextReader) {
  server_send(packet(3, 0, 'x') + packet(4, 1, 'y') + "\x41\x42\x43\x44");
  // The first read fills the buffer and copies; the second packet is then read in place.
  ASSERT_NO_FATAL_FAILURE(expect_packet("xyz"));
  const bool whole = vio_->read_end - vio_->read_buffer == 3 + 4 + 4 + 4 + 4;
  ASSERT_NO_FATAL_FAILURE(expect_packet("yz{|"));
  if (whole) {
    EXPECT_TRUE(read_in_place());
  }
  unsigned char rest[4];
  ASSERT_EQ(vio_->vio_read(vio_, rest, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(rest), 4), "ABCD");
}

// A wrong sequence number fails as it does on the copying path.
TEST_F(InPlace, PacketsThatFailTheirChecksAreErrors) {
  server_send(packet(2, 0, 'a') + packet(2, 5, 'b'));
  ASSERT_NO_FATAL_FAILURE(expect_packet("ab"));
  EXPECT_EQ(net_read(&net_), packet_error);
}

}  // namespace
