// A trace of the packets of one connection, one line per packet, and the golden traces tests
// compare it with.
//
//   quarn_test::PacketTrace trace(server.host(), server.port());  // before connecting
//   quarn_real_connect(h, ...); ... quarn_close(h);
//   EXPECT_TRUE(quarn_test::matches_golden("query_with_result", trace.text()));
//
// While the trace lives, the next quarn_real_connect opens its TCP transport to host:port
// through it (the library's connect hook); the trace sees the bytes that the transport reads and
// writes, splits them into packets itself (compressed frames included, unpacked with zlib) and
// decodes each in a few words:
//
//   S   0     64  greeting protocol=10 version="5.1.54-quarn-testd" thread=* challenge=* ...
//   C   1     64  authentication caps=0xa20d max_packet=1073741824 charset=8 user="alice" ...
//   C  z0     13  frame sent as is
//   C   0      9    CMD_QUERY "SELECT 1"
//
// direction (C client to server, S server to client), sequence number, payload length, decode;
// with compression a frame's line (sequence zN) comes first and its packets follow indented.
// Fields that differ from run to run are masked with "*": the challenge and every scramble
// (their length is kept), the connection id, and the length of a frame zlib packed (another
// zlib may pack it otherwise). Lines the test adds with note() start with "#".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quarn.h"

namespace quarn_test {

class PacketTrace {
 public:
  PacketTrace(const char *host, unsigned port);
  ~PacketTrace();
  PacketTrace(const PacketTrace &) = delete;
  PacketTrace &operator=(const PacketTrace &) = delete;

  // Adds "# text" to the trace, to mark the steps of a test.
  void note(const std::string &text);
  const std::string &text() const { return text_; }

  // The transport hooks (public for the hook functions of packet_trace.cc).
  void attach(VIO *vio);
  void detach();
  void bytes_sent(const unsigned char *data, size_t length);
  void bytes_received(const unsigned char *data, size_t length);

  std::string host_;
  unsigned port_;
  VIO *vio_ = nullptr;
  size_t (*read_)(VIO *, unsigned char *, size_t) = nullptr;
  size_t (*write_)(VIO *, const unsigned char *, size_t) = nullptr;
  void (*free_)(VIO *) = nullptr;

 private:
  enum class Expect {
    kGreeting,        // the server's first packet
    kAuthentication,  // the client's answer to it
    kAuthReply,       // OK, error or the old-scramble request
    kOldAnswer,       // the client's old scramble
    kCommand,         // the client's next command
    kReply,           // the first packet of a reply
    kColumns,         // column definitions up to the end-of-data packet
    kRows,            // rows up to the end-of-data packet
    kParameters,      // parameter definitions of a prepare reply
    kFileData,        // the client's upload, up to its empty packet
    kNothing,         // a command without reply
  };
  struct Stream {
    std::string pending;   // bytes not yet a whole packet (or frame)
    std::string unpacked;  // with compression: packet bytes taken out of frames
  };
  struct Column {
    std::string name;
    int type;
    uint32_t flags;
  };
  struct Statement {
    uint32_t params = 0;
    std::vector<int> types;  // sent with the last execute that bound new types
    std::vector<Column> columns;
    std::set<unsigned> long_data;  // parameters whose value went as long data
  };

  void feed(bool from_client, const unsigned char *data, size_t length);
  void take_packets(bool from_client, std::string *bytes, const char *indent);
  void packet(bool from_client, unsigned sequence, const std::string &payload, const char *indent);
  std::string client_packet(const std::string &p);
  std::string server_packet(const std::string &p);
  std::string command(const std::string &p);
  std::string execute(const std::string &p);
  std::string greeting(const std::string &p);
  std::string authentication(const std::string &p);
  std::string ok(const std::string &p, bool *more);
  std::string column(const std::string &p, Column *out);
  std::string text_row(const std::string &p);
  std::string binary_row(const std::string &p);
  std::string end_of_data(const std::string &p, bool *more);
  void line(bool from_client, const std::string &sequence, const std::string &length,
            const std::string &indent, const std::string &decode);

  std::string text_;
  Stream client_, server_;
  bool compress_ = false;
  uint32_t server_caps_ = 0, client_caps_ = 0;
  Expect client_expect_ = Expect::kAuthentication;
  Expect server_expect_ = Expect::kGreeting;
  int command_ = 0;         // code of the command whose reply is being read
  uint32_t statement_ = 0;  // statement of that command
  uint32_t left_ = 0;       // definitions still to come of the current block
  bool binary_rows_ = false;
  std::vector<Column> columns_;  // of the result being read
  std::map<uint32_t, Statement> statements_;
};

// Compares trace with the golden trace tests/golden/<name>.trace. With the environment variable
// QUARN_GOLDEN_UPDATE set (to anything but empty) the file is written from trace instead.
::testing::AssertionResult matches_golden(const std::string &name, const std::string &trace);

}  // namespace quarn_test
