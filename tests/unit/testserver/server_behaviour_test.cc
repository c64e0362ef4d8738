// quarn-testd as a client sees it, byte by byte: handshakes, results, status bits and faults.
// The client here is the server's own framing and scramble code, so these tests pin the server's
// behaviour; the library's end-to-end tests check that both sides agree.
#ifndef _WIN32
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>

#include "tests/support/test_paths.h"
#include "tests/support/testd.h"
#include "testserver/packet_channel.h"
#include "testserver/scramble_check.h"
#include "testserver/wire_format.h"

namespace {

using testd::PacketChannel;
using testd::PayloadReader;
using testd::PayloadWriter;

// Starts quarn-testd as a separate process for each test and talks to it through a small client
// that exposes the raw packets. A Client connects, reads the greeting, logs in and then alternates
// send() with next() or read_rows(). A reply has to be read to its end before the next command, or
// its leftover packets are taken for the following answer. Settings reach the server as start
// arguments or as QUARN_TESTD statements. Tests are skipped when the server program can't be
// found.
bool have_server() {
  if (std::getenv("QUARN_TESTD")) return true;
  std::string path = quarn_test::binary_dir() + "/bin/quarn-testd";
  if (::access(path.c_str(), X_OK) != 0) return false;
  ::setenv("QUARN_TESTD", path.c_str(), 1);
  return true;
}

// Bit 0x200 selects the long login packet in authenticate(), which drops the bit if the greeting
// lacks it. The TLS bit, 2048, is left out here and added by the TLS test.
constexpr uint32_t kClientCaps = 0x1 | 0x4 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000;

// Serves one connection: connecting overwrites fd, and only the destructor closes it. ch works on
// the same descriptor and exists only after authenticate() has run.
struct Client {
  int fd = -1;
  std::unique_ptr<PacketChannel> ch;
  std::string greeting, challenge, auth_reply;
  bool old_request_seen = false;
  uint16_t server_caps = 0;

  ~Client() {
    if (fd >= 0) ::close(fd);
  }

  // Connects and authenticates; returns the first byte of the final reply (0 OK, 255 error).
  int connect(unsigned port, const std::string& user, const std::string& password,
              uint32_t caps = kClientCaps) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // -1 stands for a failure before any final reply, so it can't be confused with the reply bytes
    // 0 and 255.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return authenticate(user, password, caps);
  }

  int connect_unix(const std::string& path, const std::string& user, const std::string& password) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A path longer than sun_path is cut but still terminated.
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return authenticate(user, password, kClientCaps);
  }

  // Reads the greeting, picks the scramble that it allows, sends the login and answers a request
  // for the old scramble if one comes. The offsets count from v, the zero byte that ends the
  // server's version text.
  int authenticate(const std::string& user, const std::string& password, uint32_t caps) {
    ch = std::make_unique<PacketChannel>(fd);
    if (ch->read_packet(greeting) != PacketChannel::ReadStatus::ok) return -1;
    // Starts at 1 to pass over the protocol byte at the front.
    size_t v = greeting.find('\0', 1);
    challenge = greeting.substr(v + 5, 8);
    bool secure = false;
    if (greeting.size() >= v + 15)
      server_caps = static_cast<uint16_t>(static_cast<uint8_t>(greeting[v + 14]) |
                                          (static_cast<uint8_t>(greeting[v + 15]) << 8));
    // The second challenge part takes 12 bytes from v + 32 and a closing zero at v + 44. Without
    // it the SHA-1 answer has only 8 of its 20 challenge bytes, so secure stays false and the old
    // scramble is used.
    if (greeting.size() >= v + 45) {
      challenge += greeting.substr(v + 32, 12);
      secure = server_caps & 0x8000;
    }
    if (!(server_caps & 0x200)) caps &= ~0x200u;
    PayloadWriter w;
    // The long form is 4 + 4 + 1 + 23 = 32 bytes, the short one 2 + 3 = 5; the user name follows
    // either.
    if (caps & 0x200)
      w.u32(caps).u32(1 << 24).u8(8).zeros(23);
    else
      w.u16(static_cast<uint16_t>(caps)).u24(1 << 20);
    w.text_nul(user);
    // A single zero byte serves both forms: an answer of length 0, or an empty terminated string.
    if (password.empty())
      w.u8(0);
    else if (secure)
      w.u8(20).bytes(testd::sha1_answer(challenge, password));
    else
      w.text_nul(testd::old_answer(challenge, password));
    // There is no start_exchange() here, because the login continues the sequence that the
    // greeting began.
    ch->write_packet(w.str());
    ch->flush();
    if (ch->read_packet(auth_reply) != PacketChannel::ReadStatus::ok) return -1;
    // A lone 0xFE byte asks for the old scramble. The reply stays in the same exchange and ends
    // with a zero byte.
    if (auth_reply == std::string(1, '\xfe')) {
      old_request_seen = true;
      ch->write_packet(testd::old_answer(challenge, password) + std::string(1, '\0'));
      ch->flush();
      if (ch->read_packet(auth_reply) != PacketChannel::ReadStatus::ok) return -1;
    }
    return static_cast<uint8_t>(auth_reply[0]);
  }

  // Each command restarts the sequence numbers and begins with its command byte: 3 carries SQL
  // text, 14 is a ping, and 22, 23 and 28 prepare, execute and fetch.
  void send(uint8_t command, const std::string& arg) {
    ch->start_exchange();
    ch->write_packet(std::string(1, static_cast<char>(command)) + arg);
    ch->flush();
  }
  // The next packet, or "<closed>" when the connection ended or broke.
  std::string next() {
    std::string p;
    // A wrong sequence number also ends up as "<closed>"; a test that has to tell the failures
    // apart calls read_packet itself.
    return ch->read_packet(p) == PacketChannel::ReadStatus::ok ? p : "<closed>";
  }
};

// 254 also introduces an 8-byte length, and a row starting that way has at least 9 bytes. The size
// is what separates the two.
bool is_eof(const std::string& p) {
  return !p.empty() && static_cast<uint8_t>(p[0]) == 254 && p.size() < 9;
}
// Bytes 1 and 2 hold the warning count, and the status follows low byte first: FE 00 00 08 00
// gives 8. Needs a packet of at least five bytes.
uint16_t eof_status(const std::string& p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[3]) | (static_cast<uint8_t>(p[4]) << 8));
}
// Affected rows and insert id vary in width, so they have to be parsed to reach the status behind
// them. Only for a complete OK packet, since the result of le() is used unchecked.
uint16_t ok_status(const std::string& p) {
  PayloadReader r(p);
  r.u8();
  r.lenenc();
  r.lenenc();
  return static_cast<uint16_t>(*r.le(2));
}

// Reads one text result after its header; returns the rows' payloads, and the final status.
std::vector<std::string> read_rows(Client& c, const std::string& header, uint16_t& status) {
  PayloadReader r(header);
  // The header holds the column count. One column means one definition and one end packet to
  // discard before the first row.
  auto n = r.lenenc().value;
  for (uint64_t i = 0; i < n; ++i) c.next();
  c.next();  // end of the definitions
  std::vector<std::string> rows;
  for (std::string p = c.next(); p != "<closed>"; p = c.next()) {
    if (is_eof(p)) {
      status = eof_status(p);
      return rows;
    }
    rows.push_back(p);
  }
  status = 0xFFFF;  // closed before the end
  return rows;
}

TEST(TestdServer, AuthenticatesWithBothScrambles) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string user, password;
    int reply;
    bool old_request;
  };
  // The old_request column separates two ways to the old scramble: the server asks for it when it
  // has only the old hash, while the client picks it unasked when the greeting offers nothing
  // better. Clearing 0x8200 also removes 0x200, so that case uses the short login packet.
  const std::vector<Case> cases = {
      {"SHA-1", {"--user", "alice:secret"}, "alice", "secret", 0, false},
      {"SHA-1, wrong password", {"--user", "alice:secret"}, "alice", "secreT", 255, false},
      {"unknown user", {}, "nobody", "", 255, false},
      {"default root", {}, "root", "", 0, false},
      {"old hash only: asked for the old scramble",
       {"--old-user", "bob:hunter2"},
       "bob",
       "hunter2",
       0,
       true},
      {"old hash only, wrong password",
       {"--old-user", "bob:hunter2"},
       "bob",
       "hunter3x",
       255,
       true},
      {"server without secure connection",
       {"--clear-capabilities", "32768", "--user", "al:longpass"},
       "al",
       "longpass",
       0,
       false},
      {"greeting cut before the second challenge part",
       {"--greeting-tail", "31", "--user", "al:longpass"},
       "al",
       "longpass",
       0,
       false},
      {"old server",
       {"--clear-capabilities", "0x8200", "--user", "al:longpass"},
       "al",
       "longpass",
       0,
       false},
  };
  for (auto& c : cases) {
    // Users and greeting changes are start arguments, so each case needs its own server.
    quarn_test::TestServer server(c.args);
    ASSERT_TRUE(server.ok()) << server.error();
    Client client;
    EXPECT_EQ(c.reply, client.connect(server.port(), c.user, c.password)) << c.name;
    EXPECT_EQ(c.old_request, client.old_request_seen) << c.name;
    if (c.reply == 255) {
      EXPECT_NE(std::string::npos, client.auth_reply.find("Access denied")) << c.name;
    }
  }
}

TEST(TestdServer, MultiStatementsCarryTheMoreResultsBitAndAnErrorEndsTheBatch) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Client c;
  ASSERT_EQ(0, c.connect(server.port(), "root", ""));
  // Five statements but four replies, because the failing select ends the batch before "select 2".
  c.send(3,
         "create table t(a int); select 1; insert into t values (1),(2); select * from nosuch; "
         "select 2");
  auto ok1 = c.next();
  EXPECT_EQ(0, ok1[0]);
  // Bit 8 says that another result follows. It must be set on OK packets and on the end packet of
  // a row result alike.
  EXPECT_TRUE(ok_status(ok1) & 8);
  uint16_t status = 0;
  auto rows = read_rows(c, c.next(), status);
  EXPECT_EQ(1u, rows.size());
  EXPECT_TRUE(status & 8);
  auto ok2 = c.next();
  PayloadReader r(ok2);
  r.u8();
  EXPECT_EQ(2u, r.lenenc().value);  // affected rows
  EXPECT_TRUE(ok_status(ok2) & 8);
  auto err = c.next();
  EXPECT_EQ('\xff', err[0]);
  EXPECT_NE(std::string::npos, err.find("#42S02"));
  // Nothing follows the error: the next command gets its own reply.
  c.send(14, "");
  // Had "select 2" still run, its column count 1 would be read here instead of the ping's 0.
  EXPECT_EQ(0, c.next()[0]);
}

// Commands written back to back in one piece (as a pipelining client sends them) are all run,
// in order, each answered on its own, also when every reply is held back by a slow link.
TEST(TestdServer, AnswersCommandsThatArriveTogether) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  for (const char* latency : {"0", "30"}) {
    quarn_test::TestServer server({"--latency-ms", latency});
    ASSERT_TRUE(server.ok()) << server.error();
    Client c;
    ASSERT_EQ(0, c.connect(server.port(), "root", ""));
    const std::vector<std::string> queries = {
        "select 1", "select * from nosuch", "create table t(a int)", "insert into t values (7),(8)",
        "select a from t order by a"};
    // The table outlives each round, so from the second round on its creation fails, and the row
    // count grows by two each time: 8 rows after the fourth round.
    for (int round = 0; round < 20; ++round) {
      for (auto& q : queries) {
        // No reply has been read in between, so the sequence is reset by hand for every command.
        c.ch->start_exchange();
        c.ch->write_packet(std::string(1, '\x03') + q);
      }
      c.ch->start_exchange();
      c.ch->write_packet(std::string(1, '\x0e'));  // and a ping
      c.ch->flush();
      auto reply = [&] {
        // A command goes out as number 0 and its reply begins with 1. Without this the channel
        // would expect the numbers to run on from the previous reply.
        c.ch->set_sequence(1);  // every reply starts its own exchange
        return c.next();
      };
      uint16_t status = 0;
      EXPECT_EQ(1u, read_rows(c, reply(), status).size()) << latency;
      auto err = reply();
      EXPECT_EQ('\xff', err[0]) << latency;
      auto created = reply();
      if (round == 0)
        EXPECT_EQ(0, created[0]) << latency;
      else
        EXPECT_EQ('\xff', created[0]) << latency;  // the table exists by now
      // The failed statements earlier in the pipeline don't stop the insert, since each is a
      // command of its own.
      EXPECT_EQ(0, reply()[0]) << latency;
      auto rows = read_rows(c, reply(), status);
      EXPECT_EQ(2u * (round + 1), rows.size()) << latency;
      EXPECT_EQ(0, reply()[0]) << latency;  // the ping
    }
  }
}

// KILL QUERY from a second connection stops SLEEP() with 1317 and leaves the first connection
// in service; KILL QUERY of an unknown id is 1094; KILL of a connection still ends it.
TEST(TestdServer, KillQueryStopsTheRunningStatementOnly) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Client sleeper, killer;
  ASSERT_EQ(0, sleeper.connect(server.port(), "root", ""));
  ASSERT_EQ(0, killer.connect(server.port(), "root", ""));
  sleeper.send(3, "select connection_id()");
  uint16_t status = 0;
  auto rows = read_rows(sleeper, sleeper.next(), status);
  ASSERT_EQ(1u, rows.size());
  // Drops the length byte in front of the column text, which is a single byte for a short number.
  std::string id = rows[0].substr(1);
  sleeper.send(3, "select sleep(60)");
  // The kill may arrive before the statement starts, which would not stop it; send it until it
  // does.
  std::string reply;
  // Each pass waits up to 50 ms for the sleeper to become readable, about 10 seconds over 200
  // passes. That is well below the 60 seconds the statement would sleep by itself.
  for (int attempt = 0; attempt < 200; ++attempt) {
    killer.send(3, "KILL QUERY " + id);
    // Every KILL has its reply read at once, even when it came too early to stop anything, so the
    // killer's replies stay in step.
    ASSERT_EQ(0, killer.next()[0]);
    timeval tv{0, 50000};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(sleeper.fd, &fds);
    if (::select(sleeper.fd + 1, &fds, nullptr, nullptr, &tv) > 0) break;
  }
  reply = sleeper.next();
  ASSERT_EQ('\xff', reply[0]) << reply;
  PayloadReader r(reply);
  r.u8();
  // The error number is the two bytes after the 0xFF marker.
  EXPECT_EQ(1317u, *r.le(2));
  EXPECT_NE(std::string::npos, reply.find("#70100Query execution was interrupted"));
  sleeper.send(14, "");  // the connection still serves
  EXPECT_EQ(0, sleeper.next()[0]);
  killer.send(3, "KILL QUERY 999999");
  EXPECT_EQ('\xff', killer.next()[0]);
  killer.send(3, "KILL " + id);
  EXPECT_EQ(0, killer.next()[0]);
  // The killer gets its OK, while the killed connection finds its socket ended.
  EXPECT_EQ("<closed>", sleeper.next());
}

TEST(TestdServer, TransactionsShowInTheStatusBits) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Client c;
  ASSERT_EQ(0, c.connect(server.port(), "root", ""));
  // Bit 2 is autocommit and bit 1 an open transaction, so begin gives 2 + 1 = 3. With autocommit
  // off, the first insert opens a transaction by itself and 0 becomes 1. Each step relies on the
  // state left by the one before.
  const struct {
    const char* sql;
    uint16_t status;
  } steps[] = {
      {"create table t(a int)", 2},
      {"begin", 3},
      {"insert into t values (1)", 3},
      {"commit", 2},
      {"set autocommit=0", 0},
      {"insert into t values (2)", 1},
      {"rollback", 0},
      {"set autocommit=1", 2},
  };
  for (auto& s : steps) {
    c.send(3, s.sql);
    auto p = c.next();
    ASSERT_EQ(0, p[0]) << s.sql << ": " << p;
    EXPECT_EQ(s.status, ok_status(p)) << s.sql;
  }
}

TEST(TestdServer, CloseAfterRowsCutsTheResultAndWrongSequenceIsSent) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Client c;
  ASSERT_EQ(0, c.connect(server.port(), "root", ""));
  // The fault is set through an ordinary statement that is still answered normally; it takes
  // effect on the stream that follows.
  c.send(3, "QUARN_TESTD FAULT close-after-rows=2");
  ASSERT_EQ(0, c.next()[0]);
  c.send(3, "QUARN_TESTD STREAM rows=5 cols=1 width=3");
  uint16_t status = 0;
  auto rows = read_rows(c, c.next(), status);
  // Two of the five rows arrive, and no end packet supplies a status.
  EXPECT_EQ(2u, rows.size());
  EXPECT_EQ(0xFFFF, status) << "the connection closes instead of ending the result";

  // The first connection is gone by now, so the second fault needs a new one.
  Client d;
  ASSERT_EQ(0, d.connect(server.port(), "root", ""));
  d.send(3, "QUARN_TESTD FAULT wrong-sequence=1");
  ASSERT_EQ(0, d.next()[0]);
  d.send(14, "");
  std::string p;
  // Read directly, because next() would report this as "<closed>".
  EXPECT_EQ(PacketChannel::ReadStatus::bad_sequence, d.ch->read_packet(p));
}

TEST(TestdServer, CursorFetchesEndWithTheLastRowSentBit) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Client c;
  ASSERT_EQ(0, c.connect(server.port(), "root", ""));
  c.send(22, "QUARN_TESTD STREAM rows=3 types=int");
  auto prep = c.next();
  ASSERT_EQ(0, prep[0]);
  PayloadReader r(prep);
  r.u8();
  // The prepare reply holds a zero byte, the statement id in four bytes and the column count in
  // two. Execute and fetch both name the statement by this id.
  uint32_t id = static_cast<uint32_t>(*r.le(4));
  EXPECT_EQ(1u, *r.le(2));  // one column
  c.next();                 // its definition
  c.next();                 // end
  PayloadWriter exec;
  // The byte 1 asks for a cursor. The reply therefore stops after the column definitions, and rows
  // come only through fetch commands.
  exec.u32(id).u8(1).u32(1);
  c.send(23, exec.str());
  EXPECT_EQ(1, c.next()[0]);
  c.next();
  auto end = c.next();
  ASSERT_TRUE(is_eof(end));
  EXPECT_TRUE(eof_status(end) & 64);  // cursor open, no rows yet
  const struct {
    uint32_t ask;
    size_t rows;
    uint16_t bit;
  } fetches[] = {{2, 2, 64}, {2, 1, 128}};
  for (auto& f : fetches) {
    PayloadWriter fetch;
    fetch.u32(id).u32(f.ask);
    c.send(28, fetch.str());
    size_t got = 0;
    std::string p;
    // Also stops on "<closed>", so a broken connection fails the check below instead of looping
    // forever.
    for (p = c.next(); !is_eof(p) && p != "<closed>"; p = c.next()) ++got;
    EXPECT_EQ(f.rows, got);
    ASSERT_TRUE(is_eof(p));
    EXPECT_TRUE(eof_status(p) & f.bit);
  }
}

TEST(TestdServer, ATwentyMegabyteValueTravelsBothWays) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Client c;
  ASSERT_EQ(0, c.connect(server.port(), "root", ""));
  c.send(3, "create table big(v longtext)");
  ASSERT_EQ(0, c.next()[0]);
  // Above the 16777215-byte limit of one packet, so both the insert and the returned row have to
  // be split and joined again.
  std::string value(20 * 1000 * 1000, 'v');
  c.send(3, "insert into big values ('" + value + "')");
  ASSERT_EQ(0, c.next()[0]);
  c.send(3, "select v from big");
  uint16_t status = 0;
  // The row starts with 254, the marker for an 8-byte length, so read_rows depends on the size
  // check in is_eof() here.
  auto rows = read_rows(c, c.next(), status);
  ASSERT_EQ(1u, rows.size());
  PayloadReader r(rows[0]);
  auto v = r.lenenc_bytes();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(value.size(), v->size());
}

TEST(TestdServer, ServesANamedPipeAsAUnixSocket) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  std::string dir = quarn_test::binary_dir();
  ::setenv("QUARN_PIPE_DIR", dir.c_str(), 1);  // the server inherits it
  // The process id keeps test runs that share the directory from using the same socket name.
  std::string name = "testd-unit-" + std::to_string(::getpid());
  {
    // The inner scope ends the server before the check that its socket file is gone.
    quarn_test::TestServer server({"--pipe", name});
    ASSERT_TRUE(server.ok()) << server.error();
    Client c;
    ASSERT_EQ(0, c.connect_unix(dir + "/quarn-pipe-" + name, "root", ""));
    c.send(14, "");
    EXPECT_EQ(0, c.next()[0]);
  }
  EXPECT_NE(0, ::access((dir + "/quarn-pipe-" + name).c_str(), F_OK))
      << "the socket is removed at the end";
  ::unsetenv("QUARN_PIPE_DIR");
}

// A client's TLS request, the handshake, then the authentication and a query over TLS.
TEST(TestdServer, SwitchesToTlsOnRequest) {
  if (!have_server()) GTEST_SKIP() << "quarn-testd not built";
  std::string cert =
      quarn_test::binary_dir() + "/testd-unit-cert-" + std::to_string(::getpid()) + ".pem";
  quarn_test::TestServer server(
      {"--tls-cn", "127.0.0.1", "--tls-write-cert", cert, "--user", "alice:secret"});
  ASSERT_TRUE(server.ok()) << server.error();
  Client c;
  // Connects by hand because Client::connect would go on to log in unencrypted. The descriptor is
  // kept in c so that its destructor closes it.
  c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(server.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
  // Plain framing by hand here: the greeting, then the fixed part alone with CAP_SSL.
  auto read_plain = [&](std::string& out) {
    char h[4];
    // MSG_WAITALL waits for the full count, so a packet arriving in pieces is still read whole.
    if (::recv(c.fd, h, 4, MSG_WAITALL) != 4) return false;
    size_t len = static_cast<uint8_t>(h[0]) | (static_cast<uint8_t>(h[1]) << 8) |
                 (static_cast<size_t>(static_cast<uint8_t>(h[2])) << 16);
    out.assign(len, '\0');
    return ::recv(c.fd, out.data(), len, MSG_WAITALL) == static_cast<ssize_t>(len);
  };
  std::string greeting;
  ASSERT_TRUE(read_plain(greeting));
  size_t v = greeting.find('\0', 1);
  uint16_t caps = static_cast<uint16_t>(static_cast<uint8_t>(greeting[v + 14]) |
                                        (static_cast<uint8_t>(greeting[v + 15]) << 8));
  ASSERT_TRUE(caps & 2048) << "TLS is announced";
  // Joins the two challenge parts from the same offsets that authenticate() uses, 8 + 12 = 20
  // bytes.
  std::string challenge = greeting.substr(v + 5, 8) + greeting.substr(v + 32, 12);
  PayloadWriter fixed;
  fixed.u32(kClientCaps | 2048).u32(1 << 24).u8(8).zeros(23);
  // The header says 0x20 = 32 bytes, the fixed part without a user name, with sequence 1 after the
  // greeting's 0. The explicit 4 keeps the zero bytes in the string.
  std::string request = std::string("\x20\x00\x00\x01", 4) + fixed.str();
  ASSERT_EQ(static_cast<ssize_t>(request.size()), ::send(c.fd, request.data(), request.size(), 0));

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // The certificate the server wrote is the only one loaded for verification; with SSL_VERIFY_PEER
  // the handshake fails if the server presents one that doesn't verify against it.
  ASSERT_EQ(1, SSL_CTX_load_verify_locations(ctx, cert.c_str(), nullptr));
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, c.fd);
  ASSERT_EQ(1, SSL_connect(ssl)) << "the made certificate verifies against itself";
  // Fills only two of the three length bytes, so a payload has to stay below 65536 bytes.
  auto tls_packet = [&](const std::string& payload, uint8_t seq) {
    std::string p(4, '\0');
    p[0] = static_cast<char>(payload.size() & 0xFF);
    p[1] = static_cast<char>((payload.size() >> 8) & 0xFF);
    p[3] = static_cast<char>(seq);
    p += payload;
    return SSL_write(ssl, p.data(), static_cast<int>(p.size())) == static_cast<int>(p.size());
  };
  auto tls_read = [&](uint8_t& seq) {
    char h[4];
    std::string out;
    if (SSL_read(ssl, h, 4) != 4) return std::string("<closed>");
    size_t len = static_cast<uint8_t>(h[0]) | (static_cast<uint8_t>(h[1]) << 8);
    seq = static_cast<uint8_t>(h[3]);
    out.assign(len, '\0');
    size_t got = 0;
    // SSL_read may return part of the payload, for instance when it spans several TLS records.
    while (got < len) {
      int r = SSL_read(ssl, out.data() + got, static_cast<int>(len - got));
      if (r <= 0) return std::string("<closed>");
      got += static_cast<size_t>(r);
    }
    return out;
  };
  PayloadWriter auth;
  // The fixed part is sent again in full, now inside TLS and followed by the user name and the
  // answer. The sequence runs on across the handshake: request 1, login 2, reply 3.
  auth.bytes(fixed.str()).text_nul("alice").u8(20).bytes(testd::sha1_answer(challenge, "secret"));
  ASSERT_TRUE(tls_packet(auth.str(), 2));
  uint8_t seq = 0;
  auto reply = tls_read(seq);
  EXPECT_EQ(0, reply[0]) << reply;
  EXPECT_EQ(3, seq);
  // The first byte is the query command, and a new command starts again at sequence 0.
  ASSERT_TRUE(tls_packet("\x03select 41 + 1", 0));
  EXPECT_EQ("\x01", tls_read(seq));  // one column
  tls_read(seq);                     // its definition
  EXPECT_TRUE(is_eof(tls_read(seq)));
  // The literal is split because "\x0242" would be taken as one long hex escape. The 2 is the
  // length of the text 42.
  EXPECT_EQ(
      "\x02"
      "42",
      tls_read(seq));
  EXPECT_TRUE(is_eof(tls_read(seq)));
  // Freeing the session doesn't close a descriptor given through SSL_set_fd; that stays with c.
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::unlink(cert.c_str());
}

}  // namespace
#endif
