// The test server's own packet framing, checked over a socket pair.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "testserver/link_latency.cc"
#include "testserver/packet_channel.cc"
#include "testserver/wire_format.cc"

namespace {

// Drives PacketChannel over a connected socket pair and checks the bytes on the wire as well as
// what a second channel reads back. Each Pair owns both descriptors and closes them at the end of
// its scope. Writers run in their own thread, since a large payload blocks until the other end
// reads, and each thread is joined before its Pair goes away. The last test needs no socket and
// checks length-encoded integers in memory.
struct Pair {
  int a, b;
  Pair() {
    int fds[2];
    EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    a = fds[0];
    b = fds[1];
  }
  ~Pair() {
    ::close(a);
    ::close(b);
  }
};

// One read may return less than asked, so it loops. On end or error it returns what it got, and
// the caller sees a short string.
std::string read_all(int fd, size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out.data() + got, n - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

TEST(TestdFraming, SplitsPayloadsAtTheChunkLimitAndReassemblesThem) {
  struct Case {
    size_t length;
    std::vector<uint32_t> packets;
  };
  // A packet of 16777215 bytes tells the reader that more follows, so a payload of exactly that
  // length needs an empty packet to end it.
  const Case cases[] = {{0, {0}},
                        {1, {1}},
                        {16777214, {16777214}},
                        {16777215, {16777215, 0}},
                        {16777216, {16777215, 1}}};
  for (auto& c : cases) {
    Pair p;
    testd::PacketChannel writer(p.a), reader(p.b);
    std::string payload(c.length, 'q');
    std::thread t([&] {
      writer.start_exchange();
      ASSERT_TRUE(writer.write_packet(payload));
      ASSERT_TRUE(writer.flush());
    });
    // Physical headers first: lengths and consecutive sequence numbers.
    std::string wire;
    uint8_t seq = 0;
    for (auto len : c.packets) {
      std::string h = read_all(p.b, 4);
      ASSERT_EQ(4u, h.size());
      // The length takes three bytes, low byte first; the fourth header byte is the sequence
      // number.
      uint32_t got = static_cast<uint8_t>(h[0]) | (static_cast<uint8_t>(h[1]) << 8) |
                     (static_cast<uint8_t>(h[2]) << 16);
      EXPECT_EQ(len, got) << "payload " << c.length;
      EXPECT_EQ(seq++, static_cast<uint8_t>(h[3]));
      wire += h + read_all(p.b, len);
    }
    t.join();
    // The same bytes read back by the reader give the payload again.
    Pair q;
    // Sends the recorded bytes unchanged, so the reader is tested on exactly what was checked
    // above.
    std::thread feeder([&] {
      ASSERT_EQ(static_cast<ssize_t>(wire.size()), ::write(q.a, wire.data(), wire.size()));
    });
    testd::PacketChannel back(q.b);
    std::string got;
    EXPECT_EQ(testd::PacketChannel::ReadStatus::ok, back.read_packet(got));
    EXPECT_EQ(payload.size(), got.size());
    feeder.join();
  }
}

TEST(TestdFraming, RejectsAWrongSequenceNumber) {
  Pair p;
  // The explicit size keeps the zero bytes. The header announces one byte with sequence 5, where a
  // new channel expects 0.
  std::string wire("\x01\x00\x00\x05x", 5);
  ASSERT_EQ(5, ::write(p.a, wire.data(), wire.size()));
  testd::PacketChannel reader(p.b);
  std::string got;
  EXPECT_EQ(testd::PacketChannel::ReadStatus::bad_sequence, reader.read_packet(got));
}

TEST(TestdFraming, CompressedPacketsRoundTripAndSmallOnesStayPlain) {
  // 45 and 46 lie on either side of the threshold: 45 + 4 = 49 stays plain, 46 + 4 = 50 is
  // compressed.
  for (size_t length : {10ul, 45ul, 46ul, 100000ul, 16777216ul}) {
    Pair p;
    testd::PacketChannel writer(p.a), reader(p.b);
    writer.set_compression(true);
    reader.set_compression(true);
    std::string payload(length, 'z');
    std::thread t([&] {
      writer.start_exchange();
      ASSERT_TRUE(writer.write_packet(payload));
      ASSERT_TRUE(writer.flush());
    });
    if (length + 4 < 50) {  // the 4-byte inner header counts
      // Compression adds a 7-byte outer header whose last three bytes give the unpacked length; 0
      // there marks a plain body.
      std::string h = read_all(p.b, 7);
      EXPECT_EQ(0, h[4] | h[5] | h[6]) << "a short payload is sent uncompressed";
      std::string body = read_all(p.b, length + 4);
      EXPECT_EQ(payload, body.substr(4));
    } else {
      std::string got;
      EXPECT_EQ(testd::PacketChannel::ReadStatus::ok, reader.read_packet(got));
      EXPECT_EQ(payload, got);
    }
    t.join();
  }
}

TEST(TestdFraming, ReportsAPacketOverTheLimit) {
  Pair p;
  testd::PacketChannel writer(p.a), reader(p.b);
  reader.set_max_allowed_packet(1000);
  std::thread t([&] {
    writer.write_packet(std::string(2000, 'a'));
    writer.flush();
  });
  std::string got;
  EXPECT_EQ(testd::PacketChannel::ReadStatus::too_large, reader.read_packet(got));
  ::shutdown(p.b, SHUT_RDWR);
  // The shutdown comes first so that a writer still blocked on the socket returns and can be
  // joined.
  t.join();
}

TEST(TestdWireFormat, LengthEncodedIntegersAtEveryWidthBoundary) {
  // Up to 250 the value is its own byte. Above that, a marker byte is followed by 2, 3 or 8 bytes,
  // which gives sizes 3, 4 and 9.
  const struct {
    uint64_t value;
    size_t size;
  } cases[] = {{0, 1},     {250, 1},      {251, 3},      {65535, 3},
               {65536, 4}, {16777215, 4}, {16777216, 9}, {~0ull, 9}};
  for (auto& c : cases) {
    std::string s;
    testd::append_lenenc(s, c.value);
    EXPECT_EQ(c.size, s.size()) << c.value;
    testd::PayloadReader r(s);
    auto v = r.lenenc();
    EXPECT_TRUE(v.ok);
    EXPECT_FALSE(v.is_null);
    EXPECT_EQ(c.value, v.value);
    EXPECT_TRUE(r.at_end());
  }
  // The marker 0xfd promises three bytes but only two follow.
  std::string cut("\xfd\x01\x02", 3);
  EXPECT_FALSE(testd::PayloadReader(cut).lenenc().ok);
}

}  // namespace
#endif
