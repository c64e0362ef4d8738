// Reading packets through an in-memory transport: reassembly, sequence checks, the packet
// limit, transport failures and compressed packets.
#include <gtest/gtest.h>

#include "runtime/alloc_failure.h"
#include "tests/unit/net/net_fixture.h"

namespace {

using quarn::test::compressed_frame;
using quarn::test::compressed_stream;
using quarn::test::frame;
using quarn::test::MemoryNet;
using quarn::test::MemoryVioEnd;
using quarn::test::pattern;

// 16777215 is NET_MAX_PACKET_LENGTH, the largest value three length bytes can hold. One byte less
// fits a single physical packet; exactly that length needs an empty packet behind it to mark the
// end; one byte more leaves a lone byte for the second packet.
const size_t kSizes[] = {0, 1, 16777214, 16777215, 16777216};

TEST(PacketRead, ReassemblesPayloadsAroundTheMaximumLength) {
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    std::string payload = pattern(size);
    // The follow-up's sequence number is the count of physical packets before it: 16777214 /
    // 16777215 + 1 = 1, but 2 for both 16777215 and 16777216.
    MemoryNet m(frame(0, payload) + frame(size / NET_MAX_PACKET_LENGTH + 1, "next"));
    uint32_t length = net_read(&m.net);
    ASSERT_EQ(length, size);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of some 16 million
    // bytes.
    EXPECT_TRUE(m.payload(length) == payload);
    EXPECT_EQ(m.net.read_pos[length], '\0');
    EXPECT_EQ(m.net.where_b, 0u);
    // The sequence number moved past every physical packet.
    ASSERT_EQ(net_read(&m.net), 4u);
    EXPECT_EQ(m.payload(4), "next");
  }
}

TEST(PacketRead, WorksWhenTheTransportHandsOutOneByteAtATime) {
  std::string stream = frame(0, "hello") + frame(1, "") + frame(2, pattern(300));
  // At one byte per transport read, "hello" alone takes nine reads, four for its header and five
  // for its payload, so net_read has to keep asking until each part is complete.
  MemoryNet m(stream, 1);
  ASSERT_EQ(net_read(&m.net), 5u);
  EXPECT_EQ(m.payload(5), "hello");
  ASSERT_EQ(net_read(&m.net), 0u);
  EXPECT_EQ(m.net.read_pos[0], '\0');
  ASSERT_EQ(net_read(&m.net), 300u);
  EXPECT_EQ(m.payload(300), pattern(300));
}

TEST(PacketRead, WrongSequenceNumberFailsWithoutSettingAnError) {
  // A fresh connection expects number 0. Because last_errno stays zero, a caller has to test for
  // packet_error itself to notice this failure.
  MemoryNet m(frame(1, "out of order"));
  EXPECT_EQ(net_read(&m.net), packet_error);
  EXPECT_EQ(m.net.last_errno, 0u);
  EXPECT_EQ(m.net.error, NET_ERROR_NONE);
}

TEST(PacketRead, PacketReachingTheLimitIsTooLargeButPiecesBelowItAreAccepted) {
  {
    MemoryNet m(frame(0, pattern(20000)));
    // The limit is exclusive: 20000 bytes fail against 20000, while 19999 pass below. The error is
    // soft, unlike the broken state that a failed transport leaves behind.
    m.net.max_packet_size = 20000;
    EXPECT_EQ(net_read(&m.net), packet_error);
    EXPECT_EQ(m.net.last_errno, static_cast<uint32_t>(NETERR_PACKET_TOO_LARGE));
    EXPECT_EQ(m.net.error, NET_ERROR_SOFT);
  }
  {
    MemoryNet m(frame(0, pattern(19999)));
    m.net.max_packet_size = 20000;
    EXPECT_EQ(net_read(&m.net), 19999u);
  }
  {
    // The limit applies to each physical packet, not to the reassembled payload.
    std::string payload = pattern(NET_MAX_PACKET_LENGTH + 10);
    MemoryNet m(frame(0, payload));
    // The pieces are 16777215 and 10 bytes, each under the limit of 16777216, though the joined
    // payload of 16777225 bytes is over it.
    m.net.max_packet_size = NET_MAX_PACKET_LENGTH + 1;
    ASSERT_EQ(net_read(&m.net), payload.size());
    EXPECT_TRUE(m.payload(static_cast<uint32_t>(payload.size())) == payload);
  }
}

TEST(PacketRead, TransportFailuresBreakTheConnection) {
  struct Case {
    const char *name;
    std::string input;
    MemoryVioEnd end;
    uint32_t expected;
  };
  // The cuts count stream bytes, header included. Seven bytes of the "hello" frame are its four
  // header bytes and "hel"; NET_MAX_PACKET_LENGTH + 6 bytes are the first packet whole (4 +
  // 16777215) and two bytes of the second header. The two-byte header needs an explicit string
  // length because it contains a NUL.
  const Case cases[] = {
      {"closed before the header", "", MemoryVioEnd::kEndOfStream, NETERR_READ},
      {"closed inside the header", std::string("\x05\x00", 2), MemoryVioEnd::kEndOfStream,
       NETERR_READ},
      {"closed inside the payload", frame(0, "hello").substr(0, 7), MemoryVioEnd::kEndOfStream,
       NETERR_READ},
      {"closed inside a continuation",
       frame(0, pattern(NET_MAX_PACKET_LENGTH + 5)).substr(0, NET_MAX_PACKET_LENGTH + 6),
       MemoryVioEnd::kEndOfStream, NETERR_READ},
      {"timed out inside the payload", frame(0, "hello").substr(0, 6), MemoryVioEnd::kTimeout,
       NETERR_READ_INTERRUPTED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryNet m(c.input, 0, c.end);
    EXPECT_EQ(net_read(&m.net), packet_error);
    EXPECT_EQ(m.net.last_errno, c.expected);
    EXPECT_EQ(m.net.error, NET_ERROR_BROKEN);
    EXPECT_EQ(m.net.where_b, 0u);
  }
}

TEST(PacketRead, CompressedPacketsAroundTheMaximumLength) {
  for (bool compress : {true, false}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << size << (compress ? " compressed" : " stored"));
      std::string payload = pattern(size, 7);
      // Framing comes first, and compression then cuts the framed bytes wherever a chunk is full.
      // For 16777214 the inner stream is 16777226 bytes long: the first compressed packet stops
      // three bytes before the payload's end, and the second carries those three and the tail.
      std::string inner = frame(0, payload) + frame(size / NET_MAX_PACKET_LENGTH + 1, "tail");
      MemoryNet m(compressed_stream(0, inner, compress));
      // MemoryNet's constructor has already run net_init; the flag has to be set before the first
      // read, which would otherwise take the compressed header for a plain one.
      m.net.compress = 1;
      uint32_t length = net_read(&m.net);
      ASSERT_EQ(length, size);
      EXPECT_TRUE(m.payload(length) == payload);
      EXPECT_EQ(m.net.read_pos[length], '\0');
      ASSERT_EQ(net_read(&m.net), 4u);
      EXPECT_EQ(m.payload(4), "tail");
    }
  }
}

TEST(PacketRead, SecondPacketOfACompressedPacketComesWithoutTouchingTheTransport) {
  std::string inner = frame(0, pattern(200)) + frame(1, "second") + frame(2, "");
  MemoryNet m(compressed_frame(0, inner));
  m.net.compress = 1;
  ASSERT_EQ(net_read(&m.net), 200u);
  // The NUL after the first payload must not damage the header that follows it.
  size_t calls = quarn::test::memory_vio_read_calls(m.vio);
  // The first payload's NUL falls on inner byte 204 (4 + 200), which is the low length byte, 6, of
  // the second header. Were it not put back, this read would see a length of 0.
  ASSERT_EQ(net_read(&m.net), 6u);
  EXPECT_EQ(m.payload(6), "second");
  ASSERT_EQ(net_read(&m.net), 0u);
  EXPECT_EQ(quarn::test::memory_vio_read_calls(m.vio), calls);
  EXPECT_EQ(m.net.remain_in_buf, 0u);
}

TEST(PacketRead, PacketSplitAcrossCompressedPackets) {
  // The first frame takes 1004 bytes and the second 9, 1013 in all. The cuts fall at 2, 902 and
  // 1007, so the third compressed packet ends three bytes into the second header and the last one
  // holds that header's final byte and "after".
  std::string inner = frame(0, pattern(1000)) + frame(1, "after");
  // Cut the stream inside the first packet's header, and inside the second packet.
  MemoryNet m(compressed_frame(0, inner.substr(0, 2)) + compressed_frame(1, inner.substr(2, 900)) +
              compressed_frame(2, inner.substr(902, 105)) +
              compressed_frame(3, inner.substr(1007)));
  m.net.compress = 1;
  ASSERT_EQ(net_read(&m.net), 1000u);
  EXPECT_EQ(m.payload(1000), pattern(1000));
  ASSERT_EQ(net_read(&m.net), 5u);
  EXPECT_EQ(m.payload(5), "after");
}

TEST(PacketRead, CorruptCompressedBodyIsAnUncompressError) {
  std::string packet = compressed_frame(0, frame(0, pattern(5000)));
  // Bytes 4 to 6 hold the uncompressed length, and zero there means a stored body. A stored body
  // is never inflated, so the damaged byte could not raise the uncompress error this test wants.
  ASSERT_NE(packet[4] | packet[5] | packet[6], 0) << "the body should be compressed";
  packet[NET_COMPRESS_HEADER_SIZE + 3] ^= 0x55;
  MemoryNet m(packet);
  m.net.compress = 1;
  EXPECT_EQ(net_read(&m.net), packet_error);
  EXPECT_EQ(m.net.last_errno, static_cast<uint32_t>(NETERR_UNCOMPRESS));
  EXPECT_EQ(m.net.error, NET_ERROR_BROKEN);
}

// The uncompressed length in the header sets the room the body is inflated into: a body that
// expands to more is refused before it can overrun; one that expands to less yields what it
// holds.
TEST(PacketRead, CompressedBodyIsInflatedIntoNoMoreThanItsAnnouncedRoom) {
  const std::string inner = frame(0, pattern(3000));
  for (int shift : {-1, +1}) {
    SCOPED_TRACE(shift);
    std::string packet = compressed_frame(0, inner);
    // The inner stream has 3004 bytes, so the header announces 2904 or 3104. The negative shift
    // wraps as an unsigned value, and the addition wraps it back to the right sum.
    const uint32_t announced = uint32_t(inner.size()) + uint32_t(shift * 100);
    packet[4] = char(announced & 0xFF);
    packet[5] = char((announced >> 8) & 0xFF);
    packet[6] = char(announced >> 16);
    MemoryNet m(packet);
    m.net.compress = 1;
    if (shift < 0) {
      EXPECT_EQ(net_read(&m.net), packet_error);
      EXPECT_EQ(m.net.last_errno, static_cast<uint32_t>(NETERR_UNCOMPRESS));
    } else {
      ASSERT_EQ(net_read(&m.net), 3000u);
      EXPECT_EQ(m.payload(3000), pattern(3000));
    }
  }
}

// The connection's inflate state and its input buffer are allocations like any other: each
// failing in turn fails the read, and nothing leaks.
TEST(PacketRead, CompressedReadsFailCleanlyWhenMemoryRunsOut) {
  const std::string stream =
      compressed_frame(0, frame(0, pattern(3000))) + compressed_frame(1, frame(1, pattern(20000)));
  quarn::torture_allocations([&] {
    MemoryNet m(stream);
    // MemoryNet leaves buff null when net_init failed, and such a connection cannot be read from.
    if (m.net.buff == nullptr) return;
    m.net.compress = 1;
    uint32_t first = net_read(&m.net);
    if (first == packet_error) return;
    EXPECT_EQ(first, 3000u);
    uint32_t second = net_read(&m.net);
    // Either outcome is allowed, depending on which allocation failed in this run; a read that
    // reports success must still deliver the whole payload.
    if (second != packet_error) {
      EXPECT_EQ(m.payload(second), pattern(20000));
    }
  });
}

TEST(PacketRead, CompressedPacketWithWrongSequenceNumberFails) {
  // The inner packet's number 0 is right; only the outer 3 is wrong, so the compressed numbering
  // is checked in its own right, again without setting last_errno.
  MemoryNet m(compressed_frame(3, frame(0, "x")));
  m.net.compress = 1;
  EXPECT_EQ(net_read(&m.net), packet_error);
  EXPECT_EQ(m.net.last_errno, 0u);
}

TEST(PacketRead, ClearResetsSequenceNumbersForTheNextCommand) {
  MemoryNet m(frame(0, "a") + frame(0, "b"));
  ASSERT_EQ(net_read(&m.net), 1u);
  EXPECT_EQ(m.net.pkt_nr, 1u);
  // Both frames carry number 0, so the second is acceptable only once pkt_nr is back from 1 to 0.
  // The clear must leave the unread frame in the transport.
  net_clear(&m.net, 1);
  EXPECT_EQ(m.net.pkt_nr, 0u);
  EXPECT_EQ(m.net.write_pos, m.net.buff);
  ASSERT_EQ(net_read(&m.net), 1u);
  EXPECT_EQ(m.payload(1), "b");
}

}  // namespace

namespace {

TEST(PacketBuffer, GrowsOnceForARunOfPacketsOfOneSize) {
  std::string stream;
  for (int i = 0; i < 50; ++i) stream += frame(static_cast<uint8_t>(i), pattern(16384));
  MemoryNet m(stream);
  ASSERT_EQ(net_read(&m.net), 16384u);
  unsigned char *buffer = m.net.buff;
  // The first read may enlarge the buffer. Counting restarts after it, so the other 49 reads have
  // to manage with no allocation and the same buffer address.
  quarn::alloc_failure_reset();
  for (int i = 1; i < 50; ++i) ASSERT_EQ(net_read(&m.net), 16384u);
  EXPECT_EQ(quarn::alloc_count(), 0u);
  EXPECT_EQ(m.net.buff, buffer);
  EXPECT_EQ(m.net.max_packet % NET_BUFFER_STEP, 0u);
}

TEST(PacketBuffer, OutOfMemoryWhenGrowingKeepsTheOldBuffer) {
  MemoryNet m(frame(0, pattern(50000)));
  unsigned char *buffer = m.net.buff;
  quarn::alloc_failure_reset();
  // Failures start only after the connection is built, since net_init allocates too. The
  // 50000-byte packet then needs room that cannot be had; buff and max_packet must stay a matching
  // pair, and the error is soft.
  quarn::alloc_fail_after(0, true);
  EXPECT_EQ(net_read(&m.net), packet_error);
  quarn::alloc_failure_reset();
  EXPECT_EQ(m.net.last_errno, static_cast<uint32_t>(NETERR_OUT_OF_MEMORY));
  EXPECT_EQ(m.net.error, NET_ERROR_SOFT);
  EXPECT_EQ(m.net.buff, buffer);
  EXPECT_EQ(m.net.max_packet, NET_DEFAULT_BUFFER_LENGTH);
}

TEST(PacketBuffer, InitialisationWithoutMemoryFails) {
  NET net{};
  quarn::alloc_failure_reset();
  quarn::alloc_fail_after(0, true);
  // A null transport is accepted by net_init, so the 1 returned here comes from the failed
  // allocation alone.
  EXPECT_EQ(net_init(&net, nullptr), 1);
  quarn::alloc_failure_reset();
  EXPECT_EQ(net.buff, nullptr);
}

}  // namespace
