// Byte-level behaviour of the connect sequence, the command exchange and the text results,
// driven through an in-memory transport that plays back exact server bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/handshake.h"
#include "client/transport_connect.h"
#include "server_replies.h"
#include "tests/support/scripted_peer.h"

namespace {

using namespace quarn::test;

// The payloads of the packets the client wrote.
std::vector<std::string> packets_of(const std::string &bytes) {
  // Splits the written stream on its 4-byte headers: three length bytes, low byte first, then a
  // sequence byte that is skipped. A zero-length packet yields an empty string, which the
  // local-file test relies on. Fewer than four trailing bytes end the loop, and substr clips a
  // payload that was cut short.
  std::vector<std::string> out;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    // Each byte goes through uint8_t first, because a signed char of 0x80 or more would turn
    // negative and set all the higher bits of the length. A header of 3A 00 00 gives 58, so the
    // next header is looked for 62 bytes further on.
    size_t length = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16;
    out.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  return out;
}

// Numbering starts at 1 because the command packet that the reply answers has sequence number 0.
std::string query_reply(const std::vector<std::string> &payloads) { return reply(payloads, 1); }

// Walks the fixed offsets of the 4.1 authentication packet. No database is given, so the packet
// must end right after the password scramble.
TEST(Connect, AuthenticationPacketOfA41Server) {
  MemoryConnection c(handshake(), 0, nullptr, "secret");
  ASSERT_TRUE(c.connected()) << quarn_error(c.handle());
  QUARN *h = c.handle();
  EXPECT_EQ(h->thread_id, 42u);
  EXPECT_STREQ(h->server_version, "5.1.54-test");
  EXPECT_STREQ(h->host_info, "127.0.0.1 via TCP/IP");
  EXPECT_STREQ(h->scramble, "ABCDEFGHIJKLMNOPQRST");
  // 5 * 10000 + 1 * 100 + 54; the "-test" suffix does not count.
  EXPECT_EQ(quarn_get_server_version(h), 50154u);
  std::vector<std::string> sent = packets_of(c.written());
  ASSERT_EQ(sent.size(), 1u);
  const std::string &auth = sent[0];
  // 32 fixed bytes, "user" with its NUL, then a length byte and the 20-byte scramble: 58 in all.
  // The substr and index checks below depend on this size, hence the ASSERT.
  ASSERT_EQ(auth.size(), 32u + 5 + 21);
  // The top byte is widened to uint32_t before the shift, since moving a value of 0x80 or more
  // left by 24 in a plain int would reach the sign bit.
  uint32_t flags = uint8_t(auth[0]) | uint8_t(auth[1]) << 8 | uint8_t(auth[2]) << 16 |
                   uint32_t(uint8_t(auth[3])) << 24;
  // Comparing with the mask itself, not with zero, demands all five bits (0x8000, 0x2000, 0x200, 4
  // and 1); a single missing one fails the test.
  EXPECT_EQ(flags & 0xA205u, 0xA205u) << "always-requested bits";
  EXPECT_EQ(flags & CAP_LOCAL_FILES, 0u);
  EXPECT_EQ(auth[8], 8) << "latin1_swedish_ci";
  EXPECT_EQ(auth.substr(9, 23), std::string(23, '\0'));
  // The explicit length keeps the trailing NUL in the expected string; built from the bare
  // literal, it would stop at "user".
  EXPECT_EQ(auth.substr(32, 5), std::string("user\0", 5));
  // Offset 37 is 32 + 5, the length byte in front of the scramble; the scramble itself fills 38 to
  // 57.
  EXPECT_EQ(auth[37], 20);
  // The scramble is raw binary without a terminator and may contain zero bytes, so it is compared
  // by length and not as a C string.
  char expected[20];
  scramble_sha1(expected, "ABCDEFGHIJKLMNOPQRST", "secret");
  EXPECT_EQ(auth.substr(38, 20), std::string(expected, 20));
}

TEST(Connect, EmptyPasswordSendsOneZeroByteAndOldServerGetsFivebyteFixedPart) {
  // CAP_PROTOCOL_41 is left out, which makes the client fall back to the shorter packet: 5 fixed
  // bytes, "user" with its NUL, and one zero byte for the empty password, 11 in total.
  uint32_t old_server = CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_TRANSACTIONS;
  // The server's answer is numbered 2 because the greeting took 0 and the client's authentication
  // packet took 1.
  MemoryConnection c(frame(0, greeting(old_server)) + frame(2, std::string("\0\0\0", 3)), 0,
                     nullptr, "");
  ASSERT_TRUE(c.connected()) << quarn_error(c.handle());
  std::vector<std::string> sent = packets_of(c.written());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 5u + 5 + 1);
  EXPECT_EQ(sent[0].back(), '\0');
  EXPECT_EQ(c.handle()->client_flag & CAP_PROTOCOL_41, 0u);
}

// A lone 0xFE in place of the OK packet asks for the older scramble. The numbers continue through
// the exchange: greeting 0, authentication 1, request 2, the client's answer 3, final OK 4.
TEST(Connect, OldScrambleRequestIsAnsweredWithNineBytes) {
  std::string server = frame(0, greeting()) + frame(2, "\xFE") + frame(4, ok_packet());
  MemoryConnection c(server, 0, nullptr, "secret");
  ASSERT_TRUE(c.connected()) << quarn_error(c.handle());
  std::vector<std::string> sent = packets_of(c.written());
  ASSERT_EQ(sent.size(), 2u);
  // Eight scramble characters and a closing NUL; the comparison covers the ninth byte too, since
  // it is part of the packet sent.
  char answer[9];
  scramble_old(answer, "ABCDEFGHIJKLMNOPQRST", "secret");
  EXPECT_EQ(sent[1], std::string(answer, 9));
}

// The same database name must reach the server by one of two routes, chosen by whether the
// greeting offers CAP_CONNECT_WITH_DB. In both cases the handle remembers the name.
TEST(Connect, DatabaseTravelsInAuthenticationOrByInitDb) {
  MemoryConnection with(handshake(), 0, "shop");
  ASSERT_TRUE(with.connected());
  std::vector<std::string> sent = packets_of(with.written());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(sent[0].size() - 5), std::string("shop\0", 5));
  EXPECT_STREQ(with.handle()->db, "shop");

  // With the bit removed, the name has to follow in a command of its own after authentication.
  // That command restarts the numbering at 0, so its OK is framed with 1 although the OK before it
  // had 2.
  uint32_t no_db = kServer41 & ~CAP_CONNECT_WITH_DB;
  MemoryConnection without(
      frame(0, greeting(no_db)) + frame(2, ok_packet()) + frame(1, ok_packet()), 0, "shop");
  ASSERT_TRUE(without.connected()) << quarn_error(without.handle());
  sent = packets_of(without.written());
  ASSERT_EQ(sent.size(), 2u);
  // Command byte 2 followed by the name, without a terminating NUL.
  EXPECT_EQ(sent[1], "\x02shop");
  EXPECT_STREQ(without.handle()->db, "shop");
}

// Each server stream breaks off or goes wrong at a chosen point of the connect sequence, and the
// error text must name that point. The error code alone would not do, as three of the cases share
// CERR_SERVER_LOST.
TEST(Connect, FailuresReportTheirStep) {
  struct Case {
    std::string server;
    uint32_t error;
    const char *message_part;
  } cases[] = {
      {"", CERR_SERVER_LOST, "reading initial communication packet"},
      {frame(0,
             "\x09"
             "4.0\0"),
       CERR_VERSION_MISMATCH, "Protocol mismatch; server version = 9, client version = 10"},
      {frame(0, greeting()), CERR_SERVER_LOST, "reading authorization packet"},
      {frame(0, greeting()) + frame(2, error_packet(1045, "28000", "Access denied")), 1045,
       "Access denied"},
      {frame(0, greeting()) + frame(2, "\xFE"), CERR_SERVER_LOST,
       "reading final connect information"},
  };
  for (const Case &c : cases) {
    MemoryConnection conn(c.server);
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(quarn_errno(conn.handle()), c.error);
    EXPECT_NE(std::string(quarn_error(conn.handle())).find(c.message_part), std::string::npos)
        << quarn_error(conn.handle());
    // The handle outlives the failed connect so that its error can be read, but the transport and
    // the host text must already be released and cleared.
    EXPECT_EQ(conn.handle()->net.vio, nullptr);
    EXPECT_EQ(conn.handle()->host_info, nullptr);
  }
}

// The options are set before a connect that is bound to fail. With flags 0 the failure clears
// them; with CAP_REMEMBER_OPTIONS they stay, so that the same handle could try again with them.
TEST(Connect, FailedConnectKeepsOptionsOnlyWhenAsked) {
  for (uint32_t flags : {0u, CAP_REMEMBER_OPTIONS}) {
    QUARN *h = quarn_init(nullptr);
    quarn_options(h, QUARN_OPT_INIT_COMMAND, "set a=1");
    quarn_ssl_set(h, nullptr, nullptr, "ca.pem", nullptr, nullptr);
    // The override is a global hook. Returning null makes the transport step fail without touching
    // the network, and the hook must be reset right after the call or later connects in this
    // process would fail too.
    quarn::connect_transport_override = [](QUARN *) -> VIO * { return nullptr; };
    EXPECT_EQ(quarn_real_connect(h, "127.0.0.1", "u", "p", nullptr, 0, nullptr, flags), nullptr);
    quarn::connect_transport_override = nullptr;
    EXPECT_EQ(quarn_errno(h), uint32_t(CERR_HOST_CONNECT_ERROR));
    if (flags != 0) {
      EXPECT_NE(h->options.init_commands, nullptr);
      EXPECT_STREQ(h->options.ssl_ca, "ca.pem");
    } else {
      EXPECT_EQ(h->options.init_commands, nullptr);
      EXPECT_EQ(h->options.ssl_ca, nullptr);
    }
    quarn_close(h);
  }
}

// Greetings cut short at each length the client tests: never a read past the packet.
TEST(Greeting, CutShortAtEachThreshold) {
  const std::string full = greeting();
  // Offset of the NUL that ends the version text: one protocol byte plus 11 characters, so 12. The
  // cut points count from there. NUL, 4-byte thread id and 8 challenge bytes end at v + 13; a
  // filler byte and two capability bytes at v + 16; language, status and filler at v + 32; the
  // remaining 12 challenge bytes and their NUL at v + 45.
  const size_t v = 1 + strlen("5.1.54-test");
  // At v + 44 the second challenge part lacks only its NUL, yet the secure bit must already be
  // dropped: the longer scramble needs the whole 20-character challenge. At v + 16 the capability
  // bytes are readable, but the bit is dropped for the same reason.
  struct Case {
    size_t length;
    uint32_t result;
    bool secure;
    bool language;
  } cases[] = {
      {0, CERR_MALFORMED_PACKET, false, false},
      {5, CERR_MALFORMED_PACKET, false, false},       // no end of the version text
      {v + 12, CERR_MALFORMED_PACKET, false, false},  // no full first challenge
      {v + 13, 0, false, false},
      {v + 15, 0, false, false},
      {v + 16, 0, false, false},
      {v + 32, 0, false, true},
      {v + 44, 0, false, true},
      {v + 45, 0, true, true},
  };
  for (const Case &c : cases) {
    // The packet is copied up to the cut, so the rest of the greeting is not there to be picked up
    // by mistake. The length passed to the parser leaves out the extra NUL pushed next.
    std::vector<unsigned char> packet(full.begin(), full.begin() + std::min(c.length, full.size()));
    packet.push_back(0);  // the packet layer's NUL after the payload
    quarn::Greeting g;
    EXPECT_EQ(quarn::parse_greeting(packet.data(), c.length, &g), c.result) << c.length;
    // After an error the fields of g have no defined expectation, so only the result code is
    // checked.
    if (c.result != 0) continue;
    EXPECT_EQ((g.capabilities & CAP_SECURE_CONNECTION) != 0, c.secure) << c.length;
    EXPECT_EQ(g.has_language_and_status, c.language) << c.length;
    // Without the secure bit just the first 8 challenge characters may be left in the scramble,
    // properly terminated.
    EXPECT_STREQ(g.scramble, c.secure ? "ABCDEFGHIJKLMNOPQRST" : "ABCDEFGH") << c.length;
  }
}

// Holds one scripted connection for a test. h is borrowed from c, so each call of connect() ends
// the life of the previous handle, and results or statements made from it have to be freed before
// that.
struct QueryTest : ::testing::Test {
  std::unique_ptr<MemoryConnection> c;
  QUARN *h = nullptr;
  void connect(const std::string &replies, uint32_t capabilities = kServer41) {
    // The whole conversation is laid down in advance: the replies sit right behind the handshake,
    // in the order in which the test will issue its commands. A client that reads too much or too
    // little of one reply therefore shows up in the next command.
    c = std::make_unique<MemoryConnection>(handshake(capabilities) + replies);
    ASSERT_TRUE(c->connected()) << quarn_error(c->handle());
    h = c->handle();
  }
  std::vector<std::string> commands() {
    // Needs a successful connect(), which guarantees a first packet to erase. What remains is not
    // only commands: an upload packet is listed as well.
    std::vector<std::string> all = packets_of(c->written());
    all.erase(all.begin());  // the authentication packet
    return all;
  }
};

// Three shapes of error packet in turn: with an SQLSTATE, without one, and one too short to hold
// the two-byte error number. The second falls back to the general state HY000, the third to
// CERR_UNKNOWN_ERROR.
TEST_F(QueryTest, ErrorPacketsWithAndWithoutSqlstate) {
  connect(query_reply({error_packet(1064, "42000", "You have an error")}) +
          query_reply({"\xFF" + le16(1146) + "Table 'x' doesn't exist"}) +
          query_reply({"\xFF\x01"}));
  EXPECT_NE(quarn_query(h, "bad"), 0);
  EXPECT_EQ(quarn_errno(h), 1064u);
  EXPECT_STREQ(quarn_sqlstate(h), "42000");
  EXPECT_STREQ(quarn_error(h), "You have an error");
  EXPECT_NE(quarn_query(h, "bad"), 0);
  EXPECT_EQ(quarn_errno(h), 1146u);
  EXPECT_STREQ(quarn_sqlstate(h), "HY000");
  EXPECT_STREQ(quarn_error(h), "Table 'x' doesn't exist");
  EXPECT_NE(quarn_query(h, "bad"), 0);
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_UNKNOWN_ERROR));
  EXPECT_NE(h->net.vio, nullptr) << "an error packet keeps the connection";
}

TEST_F(QueryTest, OkPacketFieldsAndInfo) {
  // The second packet carries one extra zero byte, an information text of length 0. It must give a
  // null pointer, not an empty string, and must also replace the text left by the first query.
  connect(query_reply({ok_packet(3, 7, SERVER_STATUS_AUTOCOMMIT, 2, "Rows matched: 3")}) +
          query_reply({ok_packet(1, 0) + std::string(1, '\0')}));
  ASSERT_EQ(quarn_query(h, "update t set a=1"), 0);
  EXPECT_EQ(quarn_affected_rows(h), 3u);
  EXPECT_EQ(quarn_insert_id(h), 7u);
  EXPECT_EQ(quarn_warning_count(h), 2u);
  EXPECT_STREQ(quarn_info(h), "Rows matched: 3");
  ASSERT_EQ(quarn_query(h, "delete from t"), 0);
  EXPECT_EQ(quarn_info(h), nullptr) << "an information length of 0 leaves info null";
}

TEST_F(QueryTest, TruncatedOkPacketIsMalformed) {
  // The packet stops after the affected-row count of 5, before the insert id. The length of 2 is
  // spelled out because the literal begins with a NUL.
  connect(query_reply({std::string("\0\x05", 2)}));
  EXPECT_NE(quarn_query(h, "x"), 0);
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_MALFORMED_PACKET));
}

// A first byte of 0xFB asks the client for a local file. The client refuses, but the server still
// waits for an upload, so an empty packet (number 2) must go out and the server's error (number 3)
// must be read. Were either step skipped, the following "select 1" would get the wrong reply.
TEST_F(QueryTest, RefusedLocalFileStillAnswersTheServer) {
  connect(query_reply({"\xFB/etc/passwd"}) + frame(3, error_packet(1160, "08S01", "no file")) +
          query_reply({ok_packet(1)}));
  EXPECT_NE(quarn_query(h, "load data local infile '/etc/passwd' into table t"), 0);
  // The client's own error wins over the 1160 that the server sends after the empty upload.
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_MALFORMED_PACKET));
  std::vector<std::string> sent = commands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "") << "an empty upload";
  ASSERT_EQ(quarn_query(h, "select 1"), 0) << quarn_error(h);
  EXPECT_EQ(quarn_affected_rows(h), 1u);
}

// Rows are ("x", NULL) and ("", "12"), so that NULL and the empty string both occur. The closing
// packet reports one warning, which tells it apart from the end packet after the definitions.
std::string two_column_result() {
  return query_reply({lenenc(2), column_41("a", TYPE_VARSTRING, 20),
                      column_41("b", TYPE_BIGINT, 20), eof_packet(), text_row({"x", nullptr}),
                      text_row({"", "12"}), eof_packet(1)});
}

TEST_F(QueryTest, StoredRowsWithNullsAndEmptyValues) {
  connect(two_column_result());
  ASSERT_EQ(quarn_query(h, "select a, b from t"), 0);
  EXPECT_EQ(quarn_field_count(h), 2u);
  QUARN_RES *r = quarn_store_result(h);
  ASSERT_NE(r, nullptr) << quarn_error(h);
  EXPECT_EQ(quarn_num_rows(r), 2u);
  EXPECT_EQ(quarn_fetch_lengths(r), nullptr) << "before the first fetch";
  QUARN_FIELD *f = quarn_fetch_fields(r);
  EXPECT_STREQ(f[0].name, "a");
  EXPECT_STREQ(f[1].org_table, "t");
  EXPECT_STREQ(f[1].db, "db");
  EXPECT_EQ(f[1].type, TYPE_BIGINT);
  EXPECT_NE(f[1].flags & FIELD_FLAG_NUMERIC, 0u);
  EXPECT_EQ(f[0].flags & FIELD_FLAG_NUMERIC, 0u);
  // The longest value actually stored, not the declared width of 20: column a holds lengths 1 and
  // 0, column b a NULL and a length of 2.
  EXPECT_EQ(f[0].max_length, 1u);
  EXPECT_EQ(f[1].max_length, 2u);
  QUARN_ROW row = quarn_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "x");
  EXPECT_EQ(row[1], nullptr);
  uint32_t *lengths = quarn_fetch_lengths(r);
  EXPECT_EQ(lengths[0], 1u);
  // NULL and the empty string both have length 0; only the null pointer in the row distinguishes
  // them.
  EXPECT_EQ(lengths[1], 0u);
  row = quarn_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "");
  EXPECT_STREQ(row[1], "12");
  lengths = quarn_fetch_lengths(r);
  EXPECT_EQ(lengths[0], 0u);
  EXPECT_EQ(lengths[1], 2u);
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  EXPECT_EQ(quarn_warning_count(h), 1u) << "from the final end-of-data packet";
  // Row offsets count from 0, so 1 is the second row. An offset beyond the two stored rows, such
  // as 9, makes the next fetch return null.
  quarn_data_seek(r, 1);
  row = quarn_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[1], "12");
  quarn_data_seek(r, 9);
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  quarn_free_result(r);
}

// While a result is pending, a new command must be refused, first before quarn_use_result takes it
// over and then while its rows are still being read. Sending one would put its reply behind unread
// rows.
TEST_F(QueryTest, UnbufferedRowsAndOutOfSync) {
  connect(two_column_result() + query_reply({ok_packet()}));
  ASSERT_EQ(quarn_query(h, "select a, b from t"), 0);
  EXPECT_NE(quarn_query(h, "select 2"), 0);
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  QUARN_RES *r = quarn_use_result(h);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(quarn_query(h, "select 2"), 0);
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  QUARN_ROW row = quarn_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "x");
  EXPECT_EQ(row[1], nullptr);
  EXPECT_EQ(quarn_fetch_lengths(r)[0], 1u);
  row = quarn_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "");
  EXPECT_STREQ(row[1], "12");
  EXPECT_EQ(quarn_fetch_lengths(r)[1], 2u);
  // This fetch reads the end packet, which both marks the result as finished and frees the
  // connection for the next command.
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  EXPECT_TRUE(quarn_eof(r));
  // For an unbuffered result the count is known only from the rows read so far, so it is checked
  // after the last one.
  EXPECT_EQ(quarn_num_rows(r), 2u);
  quarn_free_result(r);
  // Taken before the final query, so just the first select may be listed.
  std::vector<std::string> before = commands();
  EXPECT_EQ(before.size(), 1u) << "the refused queries sent nothing";
  EXPECT_EQ(quarn_query(h, "select 2"), 0) << quarn_error(h);
}

// One of two rows is fetched, leaving the second row and the end packet on the wire. Freeing the
// result has to read both away, or the delete would take the leftover row for its own reply.
TEST_F(QueryTest, FreeingAnUnbufferedResultEarlyConsumesTheRest) {
  connect(two_column_result() + query_reply({ok_packet(5)}));
  ASSERT_EQ(quarn_query(h, "select a, b from t"), 0);
  QUARN_RES *r = quarn_use_result(h);
  ASSERT_NE(quarn_fetch_row(r), nullptr);
  quarn_free_result(r);
  EXPECT_EQ(h->status, QUARN_STATUS_READY);
  ASSERT_EQ(quarn_query(h, "delete from t"), 0) << quarn_error(h);
  EXPECT_EQ(quarn_affected_rows(h), 5u);
}

// Column definitions and rows that lie about their lengths: an error, never a read past them.
TEST_F(QueryTest, HostileDefinitionsAndRows) {
  // A 4.1 definition consists of six text items and a block of 12 fixed bytes; this one announces
  // and carries 9.
  std::string short_fixed = lenenc_text("def") + lenenc_text("db") + lenenc_text("t") +
                            lenenc_text("t") + lenenc_text("a") + lenenc_text("a") +
                            lenenc_text(std::string(9, '\x01'));
  // The NULL marker 0xFB stands where the fixed block should be, so there is a valid
  // length-encoded item but no bytes to read from it.
  std::string null_fixed = lenenc_text("def") + lenenc_text("db") + lenenc_text("t") +
                           lenenc_text("t") + lenenc_text("a") + lenenc_text("a") + "\xFB";
  std::string missing_items = lenenc_text("def") + lenenc_text("db");
  std::string column = column_41("a", TYPE_VARSTRING);
  // store picks the buffered or the unbuffered path. The two report a bad row differently:
  // CERR_MALFORMED_PACKET when storing, CERR_UNKNOWN_ERROR when fetching row by row.
  struct Case {
    const char *what;
    std::string reply;
    bool store;
    uint32_t error;
  } cases[] = {
      {"short fixed block", query_reply({lenenc(1), short_fixed, eof_packet()}), true,
       CERR_MALFORMED_PACKET},
      {"null fixed block", query_reply({lenenc(1), null_fixed, eof_packet()}), true,
       CERR_MALFORMED_PACKET},
      {"items missing", query_reply({lenenc(1), missing_items, eof_packet()}), true,
       CERR_MALFORMED_PACKET},
      {"fewer definitions than columns", query_reply({lenenc(2), column, eof_packet()}), true,
       CERR_MALFORMED_PACKET},
      {"stored value past the packet",
       query_reply({lenenc(1), column, eof_packet(),
                    "\x09"
                    "abc",
                    eof_packet()}),
       true, CERR_MALFORMED_PACKET},
      {"stored row short of columns",
       query_reply({lenenc(2), column, column, eof_packet(), lenenc_text("x"), eof_packet()}), true,
       CERR_MALFORMED_PACKET},
      {"unbuffered value past the packet",
       query_reply({lenenc(1), column, eof_packet(),
                    "\xFC\xFF\x00"
                    "ab",
                    eof_packet()}),
       false, CERR_UNKNOWN_ERROR},
      {"unbuffered one-byte length past the packet",
       query_reply({lenenc(1), column, eof_packet(),
                    "\x09"
                    "abc",
                    eof_packet()}),
       false, CERR_UNKNOWN_ERROR},
      {"unbuffered row short of columns",
       query_reply({lenenc(2), column, column, eof_packet(), lenenc_text("x"), eof_packet()}),
       false, CERR_UNKNOWN_ERROR},
  };
  for (const Case &c : cases) {
    connect(c.reply);
    int rc = quarn_query(h, "select");
    // Bad definitions can already fail the query itself, as they are read with the result header.
    // Bad rows come to light later, in the store or the first fetch.
    if (rc != 0) {
      EXPECT_EQ(quarn_errno(h), c.error) << c.what;
      continue;
    }
    if (c.store) {
      EXPECT_EQ(quarn_store_result(h), nullptr) << c.what;
      EXPECT_EQ(quarn_errno(h), c.error) << c.what;
    } else {
      QUARN_RES *r = quarn_use_result(h);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(quarn_fetch_row(r), nullptr) << c.what;
      EXPECT_EQ(quarn_errno(h), c.error) << c.what;
      quarn_free_result(r);
    }
  }
}

// A reply that cannot be read (or a lost one) leaves what follows it on the wire unplaced: the
// connection is closed, no further result is pending, and the next command gets 2006 instead of
// reading the rest of the old reply as its own.
TEST_F(QueryTest, MalformedReplyInTheMiddleOfAnExchangeClosesTheConnection) {
  const std::string column = column_41("a", TYPE_VARSTRING);
  const std::string more = ok_packet(1, 0, SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_MORE_RESULTS);
  const std::string short_fixed = lenenc_text("def") + lenenc_text("db") + lenenc_text("t") +
                                  lenenc_text("t") + lenenc_text("a") + lenenc_text("a") +
                                  lenenc_text(std::string(9, '\x01'));
  // A perfectly valid row placed behind the broken packet: a client that went on reading would
  // find something plausible here.
  const std::string rows_after = text_row({"x"});
  // Each run returns the error it ended with (0: it did not fail).
  auto next_result = [](QUARN *q) {
    // The first OK announces more results, so the query succeeds and the broken reply is met only
    // by quarn_next_result, whose positive return means an error.
    EXPECT_EQ(quarn_query(q, "select 1; select 2"), 0) << quarn_error(q);
    EXPECT_TRUE(quarn_more_results(q));
    return quarn_next_result(q) > 0 ? quarn_errno(q) : 0u;
  };
  auto store = [](QUARN *q) {
    EXPECT_EQ(quarn_query(q, "select a"), 0) << quarn_error(q);
    return quarn_store_result(q) == nullptr ? quarn_errno(q) : 0u;
  };
  auto use = [](QUARN *q) {
    EXPECT_EQ(quarn_query(q, "select a"), 0) << quarn_error(q);
    QUARN_RES *r = quarn_use_result(q);
    // A missing result returns 0, which does not match the expected error and so fails the case
    // without dereferencing null.
    if (r == nullptr) return 0u;
    const bool failed = quarn_fetch_row(r) == nullptr;
    // Saved before the result is freed, so that the cleanup cannot influence the reported error.
    uint32_t error = failed ? quarn_errno(q) : 0u;
    quarn_free_result(r);
    return error;
  };
  auto query = [](QUARN *q) { return quarn_query(q, "select a") != 0 ? quarn_errno(q) : 0u; };
  auto prepare = [](QUARN *q) {
    QUARN_STMT *s = quarn_stmt_init(q);
    // The error is read from the statement, not the connection, and before the statement is
    // closed. 8 is the length of "select ?".
    uint32_t error = quarn_stmt_prepare(s, "select ?", 8) != 0 ? quarn_stmt_errno(s) : 0u;
    quarn_stmt_close(s);
    return error;
  };
  // Pairs a reply stream with the call sequence that should run into its defect. std::function
  // lets one table hold lambdas of different types. In the out-of-sequence case packet 9 arrives
  // where 2 is due, which counts as a lost connection and not as a malformed packet.
  struct Case {
    const char *what;
    std::string replies;
    std::function<uint32_t(QUARN *)> run;
    uint32_t error;
  } cases[] = {
      {"batch: second OK packet cut short",
       query_reply({more, std::string("\0\x05", 2), ok_packet()}), next_result,
       CERR_MALFORMED_PACKET},
      {"batch: second result out of sequence (a lost connection)",
       query_reply({more}) + frame(9, ok_packet()), next_result, CERR_SERVER_LOST},
      {"batch: second result header cut short",
       query_reply({more, "\xFC\x01", column, eof_packet(), rows_after, eof_packet()}), next_result,
       CERR_MALFORMED_PACKET},
      {"batch: second result's definition short of its fixed block",
       query_reply({more, lenenc(1), short_fixed, eof_packet(), rows_after, eof_packet()}),
       next_result, CERR_MALFORMED_PACKET},
      {"definition short of its fixed block, rows follow",
       query_reply({lenenc(1), short_fixed, eof_packet(), rows_after, eof_packet()}), query,
       CERR_MALFORMED_PACKET},
      {"stored value past its packet, rows follow",
       query_reply({lenenc(1), column, eof_packet(),
                    "\x09"
                    "abc",
                    rows_after, eof_packet()}),
       store, CERR_MALFORMED_PACKET},
      {"unbuffered value past its packet, rows follow",
       query_reply({lenenc(1), column, eof_packet(),
                    "\x09"
                    "abc",
                    rows_after, eof_packet()}),
       use, CERR_UNKNOWN_ERROR},
      {"prepare reply cut short, definitions follow",
       query_reply({std::string("\0\1\0\0", 4), column, eof_packet()}), prepare,
       CERR_MALFORMED_PACKET},
  };
  for (const Case &c : cases) {
    // A good OK packet is appended after the defect. If the connection stayed open, the delete
    // below could succeed on leftover bytes instead of failing with CERR_SERVER_GONE.
    connect(c.replies + query_reply({ok_packet(7)}));
    EXPECT_EQ(c.run(h), c.error) << c.what;
    EXPECT_EQ(h->net.vio, nullptr) << c.what;
    EXPECT_FALSE(quarn_more_results(h)) << c.what;
    // -1 means that no further result exists; a positive value would be a fresh error, although
    // the pending-results state has already been cleared.
    EXPECT_EQ(quarn_next_result(h), -1) << c.what << ": nothing left to read";
    EXPECT_NE(quarn_query(h, "delete from t"), 0) << c.what;
    EXPECT_EQ(quarn_errno(h), uint32_t(CERR_SERVER_GONE)) << c.what;
  }
}

TEST_F(QueryTest, OlderColumnLayoutAndNumericFlag) {
  uint32_t old_server = CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_TRANSACTIONS;
  // Builds the pre-4.1 definition: table, name, a 3-byte length, a 1-byte type, then two flag
  // bytes and one for decimals. A length of 19 is written as 13 00 00.
  auto old_column = [](const char *name, uint32_t type, uint32_t length) {
    std::string len3 = le16(length) + char(length >> 16);
    return lenenc_text("t") + lenenc_text(name) + lenenc_text(len3) +
           lenenc_text(std::string(1, char(type))) + lenenc_text(le16(0) + char(0));
  };
  connect(
      query_reply({lenenc(3), old_column("ts19", TYPE_TIMESTAMP, 19),
                   old_column("ts14", TYPE_TIMESTAMP, 14), old_column("y", TYPE_YEAR, 4), "\xFE",
                   text_row({"2024-01-01 00:00:00", "20240101000000", "2024"}), "\xFE"}),
      old_server);
  ASSERT_EQ(quarn_query(h, "select"), 0) << quarn_error(h);
  QUARN_RES *r = quarn_store_result(h);
  ASSERT_NE(r, nullptr) << quarn_error(h);
  QUARN_FIELD *f = quarn_fetch_fields(r);
  // A timestamp counts as numeric by its width: 19 characters include punctuation, while the
  // 14-digit form is a plain number.
  EXPECT_EQ(f[0].flags & FIELD_FLAG_NUMERIC, 0u);
  EXPECT_NE(f[1].flags & FIELD_FLAG_NUMERIC, 0u);
  EXPECT_NE(f[2].flags & FIELD_FLAG_NUMERIC, 0u);
  EXPECT_STREQ(f[0].table, "t");
  // The old layout carries neither an original table nor a database, so the first repeats the
  // table name and the second is an empty string rather than null.
  EXPECT_STREQ(f[0].org_table, "t");
  EXPECT_STREQ(f[0].db, "");
  EXPECT_EQ(f[0].length, 19u);
  // Returns the previous position, 0, and moves to the third and last column, so the fetch after
  // "y" finds nothing.
  EXPECT_EQ(quarn_field_seek(r, 2), 0u);
  EXPECT_STREQ(quarn_fetch_field(r)->name, "y");
  EXPECT_EQ(quarn_fetch_field(r), nullptr);
  quarn_free_result(r);
}

// The arguments are chosen wider than the field they travel in, which shows the width and byte
// order of each. 258 is 0x102 and goes out as 02 01 00 00; 0x101 and 0x1FF are cut to one byte, 01
// and FF; 0x10001 is cut to two, 01 00.
TEST_F(QueryTest, AdministrativeCommandArguments) {
  std::string ok = query_reply({ok_packet()});
  connect(ok + ok + ok + ok + ok + ok + query_reply({std::string(1, '\0')}) +
          query_reply({"Uptime: 5"}));
  EXPECT_EQ(quarn_kill(h, 258), 0);
  EXPECT_EQ(quarn_refresh(h, 0x101), 0);
  EXPECT_EQ(quarn_shutdown(h, 0x1FF), 0);
  EXPECT_EQ(quarn_set_server_option(h, 0x10001), 0);
  EXPECT_EQ(quarn_ping(h), 0);
  // Any value other than 0 must be sent as 1, hence the 2 here.
  EXPECT_EQ(quarn_autocommit(h, 2), 0);
  // An empty status makes quarn_stat return the error text itself instead of null, so a caller has
  // to look at quarn_errno to tell the two apart.
  EXPECT_STREQ(quarn_stat(h), "Wrong host info");
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_WRONG_HOST_INFO));
  EXPECT_STREQ(quarn_stat(h), "Uptime: 5");
  std::vector<std::string> sent = commands();
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[0], std::string("\x0c\x02\x01\x00\x00", 5));
  EXPECT_EQ(sent[1], std::string("\x07\x01", 2));
  EXPECT_EQ(sent[2], std::string("\x08\xFF", 2));
  EXPECT_EQ(sent[3], std::string("\x1b\x01\x00", 3));
  EXPECT_EQ(sent[4], "\x0e");
  EXPECT_EQ(sent[5], "\x03set autocommit=1");
}

TEST_F(QueryTest, ListingPatternIsEscapedAndCut) {
  // Both listings are answered with an error, because only the text of the commands matters here.
  connect(query_reply({error_packet(1, "HY000", "no")}) +
          query_reply({error_packet(1, "HY000", "no")}));
  EXPECT_EQ(quarn_list_dbs(h, "o'k\\%"), nullptr);
  EXPECT_EQ(quarn_list_tables(h, std::string(300, 'p').c_str()), nullptr);
  std::vector<std::string> sent = commands();
  ASSERT_EQ(sent.size(), 2u);
  // The quote and the backslash each gain a backslash, while % passes through and keeps its
  // meaning as a wildcard.
  EXPECT_EQ(sent[0], "\x03show databases like 'o\\'k\\\\%'");
  EXPECT_EQ(sent[1].substr(0, 19), "\x03show tables like '");
  // The 300 letters contain no %, so this one was added where the pattern was cut; it keeps the
  // shortened pattern matching the names that the full one would match.
  EXPECT_EQ(sent[1].substr(sent[1].size() - 2), "%'");
  // One command byte plus at most 255 characters of text.
  EXPECT_LE(sent[1].size(), 1u + 255);
}

TEST(ServerVersion, ParsesMajorMinorPatch) {
  // No connection is needed, since only server_version is read. The handle is not closed, as its
  // version text is a local array. 5 * 10000 + 0 * 100 + 95 gives 50095.
  QUARN h{};
  char text[] = "5.0.95-log";
  h.server_version = text;
  EXPECT_EQ(quarn_get_server_version(&h), 50095u);
}

}  // namespace
