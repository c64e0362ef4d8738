// Writing packets through an in-memory transport: framing, command packets, compression and
// write failures.
#include <gtest/gtest.h>

#include <string.h>

#include "runtime/alloc_failure.h"
#include "tests/unit/net/net_fixture.h"

namespace {

using quarn::test::compressed_stream;
using quarn::test::frame;
using quarn::test::MemoryNet;
using quarn::test::pattern;

// The result borrows the string's storage. A temporary passed as bytes(std::string("one")) lives
// only to the end of the full expression, so the pointer must not be kept, and net_write has to
// copy whatever it holds back for a later flush.
const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

const size_t kSizes[] = {0, 1, 16777214, 16777215, 16777216};

TEST(PacketWrite, FramesPayloadsAroundTheMaximumLength) {
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    std::string payload = pattern(size, 3);
    MemoryNet m("");
    ASSERT_EQ(net_write(&m.net, bytes(payload), payload.size()), 0);
    // Short payloads stay in the buffer until this flush, so written() is complete only after it.
    ASSERT_EQ(net_flush(&m.net), 0);
    EXPECT_TRUE(m.written() == frame(0, payload));
  }
}

TEST(PacketWrite, CommandPacketsAreSplitLikeAnyPayload) {
  struct Case {
    size_t header;
    size_t argument;
  };
  // Totals of 0xFFFFFE, 0xFFFFFF (a full packet and an empty one) and 0x1000000 bytes.
  const Case cases[] = {{0, 4},
                        {0, NET_MAX_PACKET_LENGTH - 2},
                        {0, NET_MAX_PACKET_LENGTH - 1},
                        {4, NET_MAX_PACKET_LENGTH - 5},
                        {4, NET_MAX_PACKET_LENGTH},
                        {9, 2 * NET_MAX_PACKET_LENGTH}};
  // The command byte counts towards the total: {4, NET_MAX_PACKET_LENGTH - 5} gives 1 + 4 +
  // 16777210 = 16777215, a full packet and an empty one, and {9, 2 * NET_MAX_PACKET_LENGTH} gives
  // two full packets and one of 10 bytes.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.header << "+" << c.argument);
    std::string header = pattern(c.header, 1);
    std::string argument = pattern(c.argument, 2);
    MemoryNet m("");
    // The command byte, header and argument go out as one payload, and the output is checked with
    // no net_flush, because a command is sent at once. A header of length zero may be null.
    ASSERT_EQ(net_write_command(&m.net, 3, c.header ? bytes(header) : nullptr, c.header,
                                bytes(argument), argument.size()),
              0);
    EXPECT_TRUE(m.written() == frame(0, "\x03" + header + argument));
  }
}

TEST(PacketWrite, BufferedOutputWaitsForFlush) {
  MemoryNet m("");
  // The temporary string is gone before the flush, yet "one" must come out intact. Each write
  // takes the next sequence number when it is buffered, and the flush sends both frames in order
  // and rewinds write_pos.
  ASSERT_EQ(net_write(&m.net, bytes(std::string("one")), 3), 0);
  ASSERT_EQ(net_write(&m.net, bytes(std::string("two")), 3), 0);
  EXPECT_TRUE(m.written().empty());
  ASSERT_EQ(net_flush(&m.net), 0);
  EXPECT_EQ(m.written(), frame(0, "one") + frame(1, "two"));
  EXPECT_EQ(m.net.write_pos, m.net.buff);
}

TEST(PacketWrite, WithoutTransportWritingSucceedsAndSendsNothing) {
  NET net{};
  // With a null transport both writing calls report success, so callers need no check of their own
  // before writing.
  ASSERT_EQ(net_init(&net, nullptr), 0);
  EXPECT_EQ(net_write(&net, bytes(std::string("x")), 1), 0);
  EXPECT_EQ(net_write_command(&net, 1, nullptr, 0, nullptr, 0), 0);
  net_end(&net);
}

// Decodes one compressed packet's header.
struct CompressedHeader {
  size_t body;
  unsigned sequence;
  // Zero says that the body is stored as it is, not that it is empty; the body field then counts
  // the plain bytes.
  size_t uncompressed;
};
CompressedHeader header_of(const std::string &s, size_t at = 0) {
  // The cast to unsigned char has to come first: where char is signed, a length byte of 0xCD (205,
  // the stored random case below) would widen to a huge size_t and spoil the other bytes when
  // combined.
  auto b = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(s[at + i])); };
  return {b(0) | b(1) << 8 | b(2) << 16, static_cast<unsigned>(b(3)),
          b(4) | b(5) << 8 | b(6) << 16};
}

TEST(PacketWrite, CompressionThresholdAndIncompressibleData) {
  struct Case {
    const char *name;
    std::string argument;
    bool compressed;
  };
  std::string random(200, '\0');
  // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps by
  // definition. The top byte is used because the low bits of such a generator repeat quickly; the
  // lowest one simply alternates.
  uint32_t x = 12345;
  for (char &c : random) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  const Case cases[] = {
      {"below the threshold", std::string(44, 'a'), false},  // 45 + 4 = 49 bytes
      {"at the threshold", std::string(45, 'a'), true},      // 50 bytes that shrink
      {"does not shrink", random, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryNet m("");
    m.net.compress = 1;
    ASSERT_EQ(net_write_command(&m.net, 3, nullptr, 0, bytes(c.argument), c.argument.size()), 0);
    // The size that counts for the threshold is that of the framed packet, with its four header
    // bytes and the command byte, not that of the argument.
    std::string inner = frame(0, "\x03" + c.argument);
    CompressedHeader h = header_of(m.written());
    EXPECT_EQ(h.sequence, 0u);
    EXPECT_EQ(m.written().size(), NET_COMPRESS_HEADER_SIZE + h.body);
    if (c.compressed) {
      EXPECT_EQ(h.uncompressed, inner.size());
      EXPECT_LT(h.body, inner.size());
    } else {
      EXPECT_EQ(h.uncompressed, 0u);
      EXPECT_EQ(m.written().substr(NET_COMPRESS_HEADER_SIZE), inner);
    }
    // After a compressed exchange the next command continues the compressed numbering.
    EXPECT_EQ(m.net.pkt_nr, m.net.compress_pkt_nr);
  }
}

TEST(PacketWrite, CompressedOutputReadsBackAroundTheMaximumLength) {
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    std::string payload = pattern(size, 9);
    MemoryNet writer("");
    writer.net.compress = 1;
    ASSERT_EQ(net_write(&writer.net, bytes(payload), payload.size()), 0);
    ASSERT_EQ(net_write(&writer.net, bytes(std::string("end")), 3), 0);
    ASSERT_EQ(net_flush(&writer.net), 0);
    // No compressed packet carries more than the largest physical payload.
    const std::string &out = writer.written();
    // Each step skips one header and its body, so the walk ends only if the body lengths add up
    // exactly to the written bytes.
    for (size_t at = 0; at < out.size();) {
      CompressedHeader h = header_of(out, at);
      EXPECT_LE(h.uncompressed, NET_MAX_PACKET_LENGTH);
      at += NET_COMPRESS_HEADER_SIZE + h.body;
    }
    // A second connection reads the bytes back, with its numbering starting at 0 as the writer's
    // did.
    MemoryNet reader(out);
    reader.net.compress = 1;
    uint32_t length = net_read(&reader.net);
    ASSERT_EQ(length, size);
    EXPECT_TRUE(reader.payload(length) == payload);
    ASSERT_EQ(net_read(&reader.net), 3u);
    EXPECT_EQ(reader.payload(3), "end");
  }
}

TEST(PacketWrite, WriteFailureBreaksTheConnectionAndNothingMoreIsSent) {
  for (bool transient : {false, true}) {
    SCOPED_TRACE(transient);
    MemoryNet m("");
    // Three bytes get through, less than one packet header. The transient flag selects which error
    // is reported; the connection counts as broken either way, since part of a packet is already
    // out.
    quarn::test::memory_vio_fail_writes_after(m.vio, 3, transient);
    std::string data = pattern(100);
    EXPECT_EQ(net_write_command(&m.net, 3, nullptr, 0, bytes(data), data.size()), 1);
    EXPECT_EQ(m.net.error, NET_ERROR_BROKEN);
    EXPECT_EQ(m.net.last_errno,
              static_cast<uint32_t>(transient ? NETERR_WRITE_INTERRUPTED : NETERR_WRITE));
    EXPECT_EQ(m.written().size(), 3u);
    // The transport can take bytes again, so the refusal of the next command must come from the
    // connection's broken state. Sending would put a new header behind three bytes of an old one.
    quarn::test::memory_vio_fail_writes_after(m.vio, 1000);
    EXPECT_NE(net_write_command(&m.net, 3, nullptr, 0, bytes(data), data.size()), 0);
    EXPECT_EQ(m.written().size(), 3u);
  }
}

TEST(PacketWrite, LargePayloadBypassesTheBufferAfterPendingOutput) {
  MemoryNet m("");
  std::string big = pattern(100000);
  ASSERT_EQ(net_write(&m.net, bytes(std::string("small")), 5), 0);
  // The buffered "small" has number 0 and must leave before the big payload, which has number 1;
  // sent the other way round, the peer would see the sequence broken.
  ASSERT_EQ(net_write(&m.net, bytes(big), big.size()), 0);
  ASSERT_EQ(net_flush(&m.net), 0);
  EXPECT_TRUE(m.written() == frame(0, "small") + frame(1, big));
  EXPECT_EQ(m.net.max_packet, NET_DEFAULT_BUFFER_LENGTH) << "writing never grows the buffer";
}

}  // namespace

namespace {

TEST(PacketWrite, CompressedWriteWithoutMemoryBreaksTheConnection) {
  MemoryNet m("");
  m.net.compress = 1;
  std::string data = pattern(100);
  quarn::alloc_failure_reset();
  quarn::alloc_fail_after(0, true);
  // The failure strikes before any byte is sent, yet the connection is broken, where a failed
  // growth of the buffer on reading gives only a soft error.
  EXPECT_EQ(net_write_command(&m.net, 3, nullptr, 0, bytes(data), data.size()), 1);
  quarn::alloc_failure_reset();
  EXPECT_EQ(m.net.error, NET_ERROR_BROKEN);
  EXPECT_EQ(m.net.last_errno, static_cast<uint32_t>(NETERR_OUT_OF_MEMORY));
  EXPECT_TRUE(m.written().empty());
}

}  // namespace

namespace {

// Both wrappers work in place on one buffer. compress_packet takes the data size in length and
// replaces it with the compressed size, and it reports the original size, or 0 for data left as it
// was.
TEST(PacketCompression, WrappersCompressOnlyWhatShrinks) {
  std::string random(300, '\0');
  uint32_t x = 99;
  for (char &c : random) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  struct Case {
    const char *name;
    std::string data;
    bool compressed;
  };
  const Case cases[] = {
      {"49 bytes", std::string(49, 'a'), false},
      {"50 compressible bytes", std::string(50, 'a'), true},
      {"incompressible", random, false},
      {"large and repetitive", pattern(100000), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.data;
    size_t length = buffer.size();
    // Starting at 1 proves that the 0 expected for unshrunk data was really stored by
    // compress_packet.
    size_t uncompressed = 1;
    ASSERT_EQ(
        compress_packet(reinterpret_cast<unsigned char *>(buffer.data()), &length, &uncompressed),
        0);
    if (!c.compressed) {
      EXPECT_EQ(uncompressed, 0u);
      EXPECT_EQ(length, c.data.size());
      EXPECT_TRUE(buffer == c.data);
      continue;
    }
    EXPECT_EQ(uncompressed, c.data.size());
    ASSERT_LT(length, c.data.size());
    // The buffer has room for the expanded data, as the packet reader guarantees.
    EXPECT_EQ(
        uncompress_packet(reinterpret_cast<unsigned char *>(buffer.data()), length, &uncompressed),
        0);
    EXPECT_EQ(uncompressed, c.data.size());
    // The string was never resized, so this compares the full original length, including the part
    // beyond the compressed bytes.
    EXPECT_TRUE(buffer == c.data);
  }
}

// Every allocation of a compressed exchange failing in turn: an error each time, never a crash
// or a leak.
TEST(PacketCompression, EveryAllocationFailureIsReported) {
  std::string payload = pattern(30000);
  std::string stream = compressed_stream(0, frame(0, payload) + frame(1, "x"), true);
  uint64_t allocations = quarn::torture_allocations([&] {
    MemoryNet reader(stream);
    if (!reader.net.buff) return;
    reader.net.compress = 1;
    uint32_t length = net_read(&reader.net);
    if (length != packet_error) {
      EXPECT_EQ(length, payload.size());
      net_read(&reader.net);
    } else {
      // The sequence numbers in the stream are right, so the one kind of failure that leaves
      // last_errno at zero cannot occur here. The run then goes on to the writer even after a
      // failed read.
      EXPECT_NE(reader.net.last_errno, 0u);
    }
    MemoryNet writer("");
    if (!writer.net.buff) return;
    writer.net.compress = 1;
    if (net_write_command(&writer.net, 3, nullptr, 0, bytes(payload), payload.size()) != 0) {
      // This transport is not told to fail, which leaves lack of memory as the only accepted
      // cause.
      EXPECT_EQ(writer.net.last_errno, static_cast<uint32_t>(NETERR_OUT_OF_MEMORY));
    }
  });
  quarn::alloc_failure_reset();
  // Guards against a run that allocates next to nothing, in which the checks above would hold
  // without having tested much.
  EXPECT_GT(allocations, 3u);
}

}  // namespace

namespace {

// Output placed straight into the buffer (as statements do) may exceed what one compressed
// packet can describe; it must still arrive intact.
TEST(PacketCompression, OversizedBufferedOutputIsSplitIntoCompressedPackets) {
  // Two frames come to 16777215 + 1000 + 8 bytes, 1008 more than one compressed packet can
  // describe.
  std::string payload = pattern(NET_MAX_PACKET_LENGTH + 1000, 4);
  std::string framed = frame(0, payload);
  MemoryNet writer("");
  ASSERT_EQ(net_realloc(&writer.net, framed.size()), 0);
  memcpy(writer.net.buff, framed.data(), framed.size());
  // buff is read again after net_realloc, which may have moved it. Advancing write_pos marks the
  // copied bytes as pending output, ahead of the write that follows.
  writer.net.write_pos = writer.net.buff + framed.size();
  writer.net.compress = 1;
  ASSERT_EQ(net_write(&writer.net, bytes(std::string("after")), 5), 0);
  ASSERT_EQ(net_flush(&writer.net), 0);
  MemoryNet reader(writer.written());
  reader.net.compress = 1;
  uint32_t length = net_read(&reader.net);
  ASSERT_EQ(length, payload.size());
  EXPECT_TRUE(reader.payload(length) == payload);
}

}  // namespace
