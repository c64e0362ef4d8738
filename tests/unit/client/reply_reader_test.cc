// The reader of reply boundaries: for each reply it must say "complete" exactly when the last
// byte has arrived, however the bytes are cut, and stop before the next reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/reply_reader.h"
#include "server_replies.h"

namespace {

using namespace quarn::test;

constexpr uint32_t kMore = SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_MORE_RESULTS;

std::string result_set(const std::vector<std::string> &rows,
                       uint32_t end_status = SERVER_STATUS_AUTOCOMMIT) {
  std::vector<std::string> p = {lenenc(1), column_41("a", 253), eof_packet()};
  for (auto &r : rows) p.push_back(r);
  p.push_back(eof_packet(0, end_status));
  return reply(p);
}

TEST(ReplyReader, SaysCompleteExactlyAtTheEndOfEachReply) {
  const std::string long_value(300, 'v');
  const std::string fe_row =
      std::string(1, '\xFE') + std::string(8, '\0');  // an empty value, 8-byte length
  struct Case {
    const char *name;
    std::string bytes;
    bool protocol_41;
  };
  const std::vector<Case> cases = {
      {"OK", reply({ok_packet(3)}), true},
      {"error", reply({error_packet(1146, "42S02", "no table")}), true},
      {"result set",
       result_set({text_row({"1"}), text_row({long_value.c_str()}), text_row({nullptr})}), true},
      {"a row that begins like an end packet but is longer", result_set({fe_row, text_row({"x"})}),
       true},
      {"OK, then a result, then OK",
       reply({ok_packet(1, 0, kMore)}) + result_set({text_row({"1"})}, kMore) +
           reply({ok_packet(2)}),
       true},
      {"a batch ended by an error",
       reply({ok_packet(1, 0, kMore)}) + reply({error_packet(1064, "42000", "syntax")}), true},
      {"an empty result", result_set({}), true},
      {"old protocol: end packets carry no status",
       reply({lenenc(1),
              std::string("\x01t\x01"
                          "a\x03\x0b\0\0\xfd\x01\0",
                          12),
              std::string(1, '\xFE'), text_row({"1"}), std::string(1, '\xFE')}),
       false},
  };
  const std::string next = reply({ok_packet(9)});  // the reply after it, already arrived
  for (const auto &c : cases) {
    quarn::ReplyReader reader;
    reader.reset(c.protocol_41, c.protocol_41);
    const std::string all = c.bytes + next;
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      ASSERT_FALSE(reader.advance(reinterpret_cast<const unsigned char *>(all.data()), n))
          << c.name << " at " << n;
    }
    EXPECT_TRUE(reader.advance(reinterpret_cast<const unsigned char *>(all.data()), all.size()))
        << c.name;
    EXPECT_EQ(c.bytes.size(), reader.scanned) << c.name;  // it stops where the next reply starts
    EXPECT_FALSE(reader.local_file) << c.name;
  }
}

TEST(ReplyReader, FollowsALogicalPacketAcrossFullPackets) {
  // A row of 0xFFFFFF + 5 bytes travels as a full packet and a short one; the short one must
  // not be taken for a packet of its own (it looks like an end packet).
  std::string row(0xFFFFFF + 5, 'r');
  row[0] = '\xFE';
  row[0xFFFFFF] = '\xFE';
  std::string bytes = reply({lenenc(1), column_41("a", 251), eof_packet()});
  // Framed by hand: the row as two packets, then the end packet.
  auto header = [](size_t length, uint8_t sequence) {
    std::string h(4, '\0');
    h[0] = static_cast<char>(length & 0xFF);
    h[1] = static_cast<char>((length >> 8) & 0xFF);
    h[2] = static_cast<char>((length >> 16) & 0xFF);
    h[3] = static_cast<char>(sequence);
    return h;
  };
  bytes += header(0xFFFFFF, 4) + row.substr(0, 0xFFFFFF) + header(5, 5) + row.substr(0xFFFFFF);
  const size_t before_end = bytes.size();
  bytes += reply({eof_packet()}, 6);
  quarn::ReplyReader reader;
  reader.reset(true, true);
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  EXPECT_FALSE(reader.advance(data, 100));
  EXPECT_FALSE(reader.advance(data, before_end - 1));
  EXPECT_FALSE(reader.advance(data, before_end));
  EXPECT_TRUE(reader.advance(data, bytes.size()));
}

TEST(ReplyReader, ALocalFileRequestEndsWhatItCanFollow) {
  quarn::ReplyReader reader;
  reader.reset(true, true);
  const std::string bytes =
      reply({std::string("\xFB"
                         "data.txt")});
  EXPECT_TRUE(reader.advance(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
  EXPECT_TRUE(reader.local_file);
}

}  // namespace
