// The bytes of the statement commands (prepare, execute, long data, reset, close, fetch) and the
// errors of the calls that send them, against an in-memory server end.
#include <gtest/gtest.h>

#include <cstring>

#include "stmt_wire.h"

namespace stmt_test {
namespace {

// Nine bytes that open an execute payload: a 4-byte statement id, a flag byte and a 4-byte 1.
// Bitmap, types and values follow when there are parameters.
std::string execute_header(uint32_t id, uint8_t flags = 0) {
  return le32(id) + std::string(1, char(flags)) + le32(1);
}

// Each test gets a connection to an in-memory server end and one statement on it. Replies are
// queued with feed() before the call that reads them, and take_sent() returns and empties what the
// client wrote, so a comparison covers the bytes since the last take. An empty result after a
// failing call therefore shows that the error was found before sending.
class Statement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w_.connected());
    s_ = quarn_stmt_init(w_.handle());
    ASSERT_NE(s_, nullptr);
  }
  // Runs even when SetUp failed, hence the null test. It also runs before w_ is destroyed, so the
  // statement is closed while the connection object still exists.
  void TearDown() override {
    if (s_ != nullptr) quarn_stmt_close(s_);
  }
  // Leaves s_ prepared under the given id with the sent bytes emptied. The query text plays no
  // part; the queued reply sets the numbers of parameters and columns. A failed ASSERT here
  // returns from this helper, not from the test that called it.
  void prepare(uint32_t id, uint32_t params, const std::vector<std::string> &columns = {}) {
    w_.feed(prepare_reply(id, columns, params));
    ASSERT_EQ(quarn_stmt_prepare(s_, "INSERT", 6), 0) << quarn_stmt_error(s_);
    w_.take_sent();
  }
  WireConnection w_;
  QUARN_STMT *s_ = nullptr;
};

TEST_F(Statement, WithoutParametersOrColumnsOnlyTheHeaderIsSent) {
  w_.feed(prepare_reply(3, {}, 0));
  ASSERT_EQ(quarn_stmt_prepare(s_, "DO 1", 4), 0);
  EXPECT_EQ(w_.take_sent(), command(CMD_PREPARE, "DO 1"));
  EXPECT_EQ(quarn_stmt_param_count(s_), 0u);
  EXPECT_EQ(quarn_stmt_field_count(s_), 0u);
  EXPECT_EQ(quarn_stmt_bind_param(s_, nullptr), 0) << "the array is not read";
  EXPECT_EQ(quarn_stmt_result_metadata(s_), nullptr);
  // A null result with no error means there is no result set; errno has to be read to tell that
  // from a failure.
  EXPECT_EQ(quarn_stmt_errno(s_), 0u);
  w_.feed(packets({ok_packet(4, 9)}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(w_.take_sent(), command(CMD_EXECUTE, execute_header(3)));
  EXPECT_EQ(quarn_stmt_affected_rows(s_), 4u);
  EXPECT_EQ(quarn_stmt_insert_id(s_), 9u);
  EXPECT_EQ(quarn_stmt_param_metadata(s_), nullptr);
}

// Nine parameters are one more than a byte of bitmap covers, so the bitmap takes (9 + 7) / 8 = 2
// bytes. Values follow in parameter order, with nothing in place of a NULL or of a parameter sent
// as long data.
TEST_F(Statement, ExecuteCarriesNullBitmapTypesAndValues) {
  prepare(5, 9);
  uint32_t u = 5;
  char text[] = "hi";
  uint32_t text_length = 2;
  xo_bool yes = 1;
  // The buffer type picks the wire form, not kind: bound as TYPE_DATE below, this value is sent
  // without its time of day.
  QUARN_TIME day{2024, 1, 31, 13, 14, 15, 16, 0, TIME_KIND_DATETIME};
  double d = 2.5;
  QUARN_TIME span{0, 0, 1, 2, 0, 0, 0, 0, TIME_KIND_TIME};
  int8_t tiny = -1;
  int64_t big = -2;
  QUARN_BIND p[9] = {};
  p[0].buffer_type = TYPE_INT, p[0].buffer = &u, p[0].is_unsigned = 1;
  p[1].buffer_type = TYPE_VARSTRING, p[1].buffer = text, p[1].length = &text_length,
  p[1].is_null = &yes;
  p[2].buffer_type = TYPE_NULL;
  p[3].buffer_type = TYPE_DATE, p[3].buffer = &day;
  p[4].buffer_type = TYPE_BLOB, p[4].is_null = &yes;  // its value goes as long data
  p[5].buffer_type = TYPE_DOUBLE, p[5].buffer = &d;
  p[6].buffer_type = TYPE_TIME, p[6].buffer = &span;
  p[7].buffer_type = TYPE_TINYINT, p[7].buffer = &tiny;
  p[8].buffer_type = TYPE_BIGINT, p[8].buffer = &big;
  ASSERT_EQ(quarn_stmt_bind_param(s_, p), 0) << quarn_stmt_error(s_);
  ASSERT_EQ(quarn_stmt_send_long_data(s_, 4, "abc", 3), 0);
  // A long data packet names its parameter by zero-based index and carries the raw bytes without a
  // length.
  EXPECT_EQ(w_.take_sent(), command(CMD_LONG_DATA, le32(5) + le16(4) + "abc"));

  const std::string values_without_blob = le32(5) + binary_date(2024, 1, 31) + binary_double(2.5) +
                                          binary_time(false, 1, 2, 0, 0) + "\xff" +
                                          le64(uint64_t(-2));
  // Types are listed for the NULL and long data parameters too. The first entry is parameter 0's
  // type with the top bit set for is_unsigned.
  const std::string types = le16(0x8003) + le16(TYPE_VARSTRING) + le16(TYPE_NULL) +
                            le16(TYPE_DATE) + le16(TYPE_BLOB) + le16(TYPE_DOUBLE) +
                            le16(TYPE_TIME) + le16(TYPE_TINYINT) + le16(TYPE_BIGINT);
  w_.feed(packets({ok_packet()}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  // Parameters 1 and 2 are NULL; parameter 4 is neither NULL nor a value: it went as long data.
  EXPECT_EQ(w_.take_sent(), command(CMD_EXECUTE, execute_header(5) + std::string("\x06\x00", 2) +
                                                     "\x01" + types + values_without_blob));
  // The second execute sends no types, and parameter 4 is now its own NULL.
  w_.feed(packets({ok_packet()}));
  // Bitmap 0x16 adds bit 4 (2 + 4 + 16): the first execute used up the long data, so is_null
  // applies again. The zero byte in place of 1 says that no types follow.
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(w_.take_sent(), command(CMD_EXECUTE, execute_header(5) + std::string("\x16\x00", 2) +
                                                     std::string(1, '\0') + values_without_blob));
}

// Sending zero bytes still tells the server that the parameter is long data, so the first call
// writes a packet. Repeats would add nothing and are dropped until an execute uses up the long
// data and the cycle starts over.
TEST_F(Statement, EmptyLongDataIsSentOnceUntilTheNextExecute) {
  prepare(6, 1);
  QUARN_BIND p{};
  p.buffer_type = TYPE_LONGBLOB;
  ASSERT_EQ(quarn_stmt_bind_param(s_, &p), 0);
  EXPECT_EQ(quarn_stmt_send_long_data(s_, 0, nullptr, 0), 0);
  EXPECT_EQ(w_.take_sent(), command(CMD_LONG_DATA, le32(6) + le16(0)));
  EXPECT_EQ(quarn_stmt_send_long_data(s_, 0, nullptr, 0), 0);
  EXPECT_EQ(w_.take_sent(), "");
  w_.feed(packets({ok_packet()}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0);
  w_.take_sent();
  EXPECT_EQ(quarn_stmt_send_long_data(s_, 0, nullptr, 0), 0);
  EXPECT_EQ(w_.take_sent(), command(CMD_LONG_DATA, le32(6) + le16(0)));
}

// The steps build on each other: not prepared, prepared without columns, not bound, badly bound,
// then bound. The take_sent() at the end covers everything since prepare(), which shows that these
// errors were raised without asking the server.
TEST_F(Statement, CallErrorsBeforeAnythingIsSent) {
  QUARN_BIND p[3] = {};
  EXPECT_EQ(quarn_stmt_bind_param(s_, p), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_STMT_NOT_PREPARED));
  EXPECT_STREQ(quarn_stmt_sqlstate(s_), "HY000");
  EXPECT_EQ(quarn_stmt_bind_result(s_, p), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_STMT_NOT_PREPARED));

  prepare(8, 3);
  EXPECT_EQ(quarn_stmt_errno(s_), 0u);
  EXPECT_EQ(quarn_stmt_bind_result(s_, p), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NO_STMT_METADATA));
  EXPECT_EQ(quarn_stmt_execute(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_PARAMS_NOT_BOUND));
  // Zeroed bindings: long data before binding finds no string type.
  EXPECT_EQ(quarn_stmt_send_long_data(s_, 0, "x", 1), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_INVALID_LONG_DATA_TYPE));

  int32_t v = 1;
  p[0].buffer_type = TYPE_NUMERIC, p[0].buffer = &v;
  p[1].buffer_type = TYPE_INT, p[1].buffer = &v;
  p[2].buffer_type = TYPE_MEDIUMINT, p[2].buffer = &v;
  EXPECT_EQ(quarn_stmt_bind_param(s_, p), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_UNSUPPORTED_BUFFER_TYPE));
  // The binding error counts parameters from 1, so index 2 is reported as 3, while the long data
  // error further down counts from 0.
  EXPECT_STREQ(quarn_stmt_error(s_), "Using unsupported buffer type: 9  (parameter: 3)");
  EXPECT_EQ(quarn_stmt_execute(s_), 1) << "a failed binding leaves the parameters unbound";
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_PARAMS_NOT_BOUND));
  for (int32_t bad : {9, 13, 14, 16, 247, 248, 255, -1, 100}) {
    p[2].buffer_type = bad;
    EXPECT_EQ(quarn_stmt_bind_param(s_, p), 1) << bad;
  }
  p[2].buffer_type = TYPE_INT;
  ASSERT_EQ(quarn_stmt_bind_param(s_, p), 0);
  EXPECT_EQ(quarn_stmt_send_long_data(s_, 0, "x", 1), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_INVALID_LONG_DATA_TYPE));
  EXPECT_STREQ(quarn_stmt_error(s_),
               "Can't send long data for non-string/non-binary data types (parameter: 0)");
  EXPECT_EQ(quarn_stmt_send_long_data(s_, 3, "x", 1), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_INVALID_PARAMETER_NUMBER));
  EXPECT_EQ(w_.take_sent(), "");
}

// quarn_query leaves its rows unread, and a command sent now would take them for its reply. The
// execute is refused before sending, and the statement stays prepared and bound, so it works once
// the result has been stored.
TEST_F(Statement, ExecuteWhileATextResultIsPendingIsOutOfSync) {
  prepare(9, 1);
  int32_t v = 1;
  QUARN_BIND p{};
  p.buffer_type = TYPE_INT, p.buffer = &v;
  ASSERT_EQ(quarn_stmt_bind_param(s_, &p), 0);
  w_.feed(packets({lenenc(1), column_def("x", TYPE_VARSTRING, 8), eof_packet(), lenenc_text("1"),
                   eof_packet()}));
  ASSERT_EQ(quarn_query(w_.handle(), "SELECT 1"), 0);
  w_.take_sent();
  EXPECT_EQ(quarn_stmt_execute(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  EXPECT_EQ(w_.take_sent(), "");
  QUARN_RES *r = quarn_store_result(w_.handle());
  ASSERT_NE(r, nullptr);
  quarn_free_result(r);
  w_.feed(packets({ok_packet()}));
  EXPECT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
}

TEST_F(Statement, ParameterValuesBeyondThePacketLimitFailBeforeSending) {
  prepare(10, 1);
  std::string big(20000, 'x');
  uint32_t length = uint32_t(big.size());
  QUARN_BIND p{};
  p.buffer_type = TYPE_BLOB, p.buffer = big.data(), p.length = &length;
  ASSERT_EQ(quarn_stmt_bind_param(s_, &p), 0);
  // Lowered after the prepare to less than the 20000 bytes of the value alone, so the payload has
  // to be refused before a byte of it is written.
  w_.handle()->net.max_packet_size = 16384;
  EXPECT_EQ(quarn_stmt_execute(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), 1153u);
  EXPECT_STREQ(quarn_stmt_error(s_), "Got packet bigger than 'max_allowed_packet' bytes");
  EXPECT_EQ(w_.take_sent(), "");
  // Within the limit the payload grows the packet buffer as needed.
  w_.handle()->net.max_packet_size = 1 << 20;
  w_.feed(packets({ok_packet()}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  std::string sent = w_.take_sent();
  // Packet header 4, command 1, execute header 9, null bitmap 1, types flag 1, type 2, length
  // prefix 3 and the value: 21 + 20000 = 20021 bytes. The prefix takes 3 bytes because lengths
  // from 251 to 65535 are a marker and two bytes.
  EXPECT_EQ(sent.size(), 4 + 1 + 9 + 1 + 1 + 2 + 3 + big.size());
  EXPECT_EQ(sent.substr(sent.size() - 5), "xxxxx");
}

TEST_F(Statement, PrepareReplyWarningsAndMalformedReplies) {
  // An 11-byte first packet carries no warning count.
  std::string eleven = prepare_ok(1, 0, 0, 3).substr(0, 11);
  // A stale count that the prepare must overwrite; without it the 0 below would prove nothing.
  w_.handle()->warning_count = 9;
  w_.feed(packets({eleven}));
  ASSERT_EQ(quarn_stmt_prepare(s_, "DO 1", 4), 0);
  EXPECT_EQ(quarn_warning_count(w_.handle()), 0u);
  w_.feed(packets({prepare_ok(2, 0, 0, 3)}));
  ASSERT_EQ(quarn_stmt_prepare(s_, "DO 1", 4), 0);
  EXPECT_EQ(quarn_warning_count(w_.handle()), 3u);
  // A malformed reply closes the connection (what follows it could no longer be placed), so
  // each case gets a connection of its own.
  const std::string malformed[] = {
      packets({std::string("\0\1\0\0\0\0", 6)}),
      // A column count the definitions do not match.
      packets({prepare_ok(3, 2, 0), column_def("a", TYPE_INT), eof_packet()}),
  };
  for (const std::string &reply : malformed) {
    WireConnection wire;
    ASSERT_TRUE(wire.connected());
    QUARN_STMT *s = quarn_stmt_init(wire.handle());
    wire.feed(reply);
    EXPECT_EQ(quarn_stmt_prepare(s, "SELECT", 6), 1);
    EXPECT_EQ(quarn_stmt_errno(s), uint32_t(CERR_MALFORMED_PACKET));
    // Back to the state of a fresh statement, with no columns left over from the partial reply.
    EXPECT_EQ(s->state, STMT_STATE_CREATED);
    EXPECT_EQ(quarn_stmt_field_count(s), 0u);
    EXPECT_EQ(wire.handle()->net.vio, nullptr);
    quarn_stmt_close(s);
  }
}

TEST_F(Statement, ServerErrorOfThePrepareIsCopied) {
  w_.feed(packets({error_packet(1146, "42S02", "Table 'test.nope' doesn't exist")}));
  EXPECT_EQ(quarn_stmt_prepare(s_, "SELECT * FROM nope", 18), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), 1146u);
  EXPECT_STREQ(quarn_stmt_sqlstate(s_), "42S02");
  EXPECT_STREQ(quarn_stmt_error(s_), "Table 'test.nope' doesn't exist");
  EXPECT_EQ(quarn_errno(w_.handle()), 1146u) << "the connection keeps it too";
}

TEST_F(Statement, PreparingAgainClosesTheOldStatementFirst) {
  prepare(11, 0, {column_def("a", TYPE_INT)});
  // One reply is enough for the two commands that follow, as the server does not answer a close.
  w_.feed(prepare_reply(12, {}, 0));
  ASSERT_EQ(quarn_stmt_prepare(s_, "DO 2", 4), 0);
  EXPECT_EQ(w_.take_sent(), command(CMD_CLOSE_STMT, le32(11)) + command(CMD_PREPARE, "DO 2"));
  EXPECT_EQ(quarn_stmt_field_count(s_), 0u);
  EXPECT_EQ(s_->stmt_id, 12u);
}

TEST_F(Statement, ResetOnTheServerAndItsRefusal) {
  prepare(13, 0);
  w_.feed(packets({ok_packet()}));
  ASSERT_EQ(quarn_stmt_reset(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(w_.take_sent(), command(CMD_RESET_STMT, le32(13)));
  w_.feed(packets({error_packet(1243, "HY000", "Unknown prepared statement handler")}));
  EXPECT_EQ(quarn_stmt_reset(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), 1243u);
  EXPECT_EQ(s_->state, STMT_STATE_CREATED);
  w_.take_sent();
  // Treated as holding no server statement: the next prepare closes nothing.
  w_.feed(prepare_reply(14, {}, 0));
  ASSERT_EQ(quarn_stmt_prepare(s_, "DO 3", 4), 0);
  EXPECT_EQ(w_.take_sent(), command(CMD_PREPARE, "DO 3"));
}

TEST_F(Statement, Attributes) {
  uint32_t value = 2;
  EXPECT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_CURSOR_TYPE, &value), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NOT_IMPLEMENTED));
  EXPECT_EQ(quarn_stmt_attr_set(s_, static_cast<enum quarn_stmt_attr_type>(7), &value), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NOT_IMPLEMENTED));
  // Cleared by hand, so that the 0 after the next call shows that the null value was refused
  // without recording an error.
  s_->last_errno = 0;
  EXPECT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_PREFETCH_ROWS, nullptr), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), 0u) << "no error is recorded";
  value = 0;
  EXPECT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_PREFETCH_ROWS, &value), 0);
  value = CURSOR_TYPE_READ_ONLY;
  EXPECT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_CURSOR_TYPE, &value), 0);
  // This attribute is a single byte, unlike the two 32-bit ones, so both set and get need an
  // xo_bool.
  xo_bool on = 1;
  EXPECT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_UPDATE_MAX_LENGTH, &on), 0);
  uint32_t out = 99;
  xo_bool out_byte = 9;
  EXPECT_EQ(quarn_stmt_attr_get(s_, STMT_ATTR_PREFETCH_ROWS, &out), 0);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(quarn_stmt_attr_get(s_, STMT_ATTR_CURSOR_TYPE, &out), 0);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(quarn_stmt_attr_get(s_, STMT_ATTR_UPDATE_MAX_LENGTH, &out_byte), 0);
  EXPECT_EQ(out_byte, 1);
  EXPECT_EQ(quarn_stmt_attr_get(s_, static_cast<enum quarn_stmt_attr_type>(7), &out), 1);
  // A null value selects cursor type 0 here, whereas for the prefetch rows it was refused.
  EXPECT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_CURSOR_TYPE, nullptr), 0);
  EXPECT_EQ(s_->cursor_type, 0u);
}

// The prepare reply announced no columns, so the fields come from the reply to the execute and
// binding has to wait until then. Tried earlier, it would fail with CERR_NO_STMT_METADATA.
TEST_F(Statement, ResultOfAStatementPreparedWithoutColumnsTakesTheReplysMetadata) {
  prepare(15, 0);
  w_.feed(result_reply({column_def("name", TYPE_VARSTRING, 32), column_def("n", TYPE_BIGINT, 20)},
                       {binary_row({lenenc_text("alpha"), le64(3)})}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  ASSERT_EQ(quarn_stmt_field_count(s_), 2u);
  EXPECT_STREQ(s_->fields[0].name, "name");
  char name[16];
  int64_t n = 0;
  QUARN_BIND r[2] = {};
  r[0].buffer_type = TYPE_VARSTRING, r[0].buffer = name, r[0].buffer_length = sizeof(name);
  r[1].buffer_type = TYPE_BIGINT, r[1].buffer = &n;
  ASSERT_EQ(quarn_stmt_bind_result(s_, r), 0);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(quarn_stmt_fetch(s_), QUARN_NO_DATA);
}

TEST_F(Statement, UnsupportedResultColumnTypeFailsTheBinding) {
  prepare(16, 0, {column_def("a", TYPE_INT), column_def("b", TYPE_VARCHAR, 10)});
  int32_t v;
  QUARN_BIND r[2] = {};
  r[0].buffer_type = TYPE_INT, r[0].buffer = &v;
  // Both buffers have a valid type; the refusal comes from the type of the second column, which
  // the message counts from 1.
  r[1].buffer_type = TYPE_INT, r[1].buffer = &v;
  EXPECT_EQ(quarn_stmt_bind_result(s_, r), 1);
  EXPECT_STREQ(quarn_stmt_error(s_), "Using unsupported buffer type: 15  (parameter: 2)");
  r[1].buffer_type = TYPE_VARCHAR;
  EXPECT_EQ(quarn_stmt_bind_result(s_, r), 1);
  EXPECT_EQ(s_->results_bound, 0);
  // Buffer types no result can be bound to, codes outside every known type among them.
  for (int32_t bad : {15, 17, 245, 247, 248, 255, -1, 256, 100000}) {
    r[0].buffer_type = bad;
    EXPECT_EQ(quarn_stmt_bind_result(s_, r), 1) << bad;
  }
}

// Sizes and starting widths come from the column type: the buffers are all TYPE_NULL, so a
// difference between rows is the column's doing. Where a type sets nothing, the value already
// there has to survive.
TEST_F(Statement, BindingGivesEachColumnItsSizeAndStartingMaxLength) {
  struct Case {
    int32_t type;
    uint32_t fixed_size;  // kept: the sentinel stays where the type sets none
    uint32_t max_length;  // kept: text columns are measured, not set
  };
  // Differs from the other numbers in the table, so a kept value cannot be mistaken for a set one.
  constexpr uint32_t kKept = 77;
  // The widths leave room for the sign: TINYINT takes 4 for "-128" and INT takes 11 for
  // "-2147483648".
  const Case cases[] = {{TYPE_NULL, 0, 0},
                        {TYPE_TINYINT, 1, 4},
                        {TYPE_SMALLINT, 2, 6},
                        {TYPE_YEAR, 2, 6},
                        {TYPE_MEDIUMINT, 4, 9},
                        {TYPE_INT, 4, 11},
                        {TYPE_BIGINT, 8, 21},
                        {TYPE_FLOAT, 4, 331},
                        {TYPE_DOUBLE, 8, 331},
                        {TYPE_TIME, kKept, 15},
                        {TYPE_DATE, kKept, 10},
                        {TYPE_DATETIME, kKept, 30},
                        {TYPE_TIMESTAMP, kKept, 30},
                        {TYPE_DECIMAL, kKept, kKept},
                        {TYPE_BIT, kKept, kKept},
                        {TYPE_DATE_TEXT, kKept, kKept},
                        {TYPE_GEOMETRY, kKept, kKept},
                        {TYPE_VARSTRING, kKept, kKept}};
  std::vector<std::string> columns;
  for (const Case &c : cases) columns.push_back(column_def("c", c.type, 10));
  prepare(17, 0, columns);
  std::vector<QUARN_BIND> r(columns.size());
  for (size_t i = 0; i < r.size(); ++i) {
    r[i].buffer_type = TYPE_NULL;
    r[i].fixed_size = kKept;
    s_->fields[i].max_length = kKept;
  }
  ASSERT_EQ(quarn_stmt_bind_result(s_, r.data()), 0) << quarn_stmt_error(s_);
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(s_->result_binds[i].fixed_size, cases[i].fixed_size) << cases[i].type;
    EXPECT_EQ(s_->fields[i].max_length, cases[i].max_length) << cases[i].type;
  }
}

// ------------------------------------------------------------------ the connection's statements

TEST(StatementList, CloseCutsStatementsLoose) {
  WireConnection w;
  QUARN_STMT *created = quarn_stmt_init(w.handle());
  QUARN_STMT *prepared = quarn_stmt_init(w.handle());
  w.feed(prepare_reply(1, {}, 0));
  ASSERT_EQ(quarn_stmt_prepare(prepared, "DO 1", 4), 0);
  w.close();
  EXPECT_EQ(quarn_stmt_errno(prepared), uint32_t(CERR_SERVER_LOST));
  EXPECT_STREQ(quarn_stmt_error(prepared), "Lost connection to Quarn server during query");
  EXPECT_EQ(quarn_stmt_errno(created), uint32_t(CERR_STMT_CLOSED));
  EXPECT_STREQ(quarn_stmt_error(created),
               "Statement closed indirectly because of a preceeding quarn_close() call");
  EXPECT_STREQ(quarn_stmt_sqlstate(created), "HY000");
  // Loose statements still answer calls and close without a connection.
  EXPECT_EQ(quarn_stmt_prepare(created, "DO 1", 4), 1);
  EXPECT_EQ(quarn_stmt_errno(created), uint32_t(CERR_SERVER_LOST));
  EXPECT_EQ(quarn_stmt_reset(prepared), 1);
  EXPECT_EQ(quarn_stmt_execute(prepared), 1);
  EXPECT_EQ(quarn_stmt_store_result(prepared), 1);
  EXPECT_EQ(quarn_stmt_free_result(prepared), 0);
  EXPECT_EQ(quarn_stmt_close(created), 0);
  EXPECT_EQ(quarn_stmt_close(prepared), 0);
}

// A prepared statement is lost with the server's session, so it is detached from the connection.
// One that was just created has nothing on the server and stays linked.
TEST(StatementList, LostConnectionPrunesPreparedStatementsOnly) {
  WireConnection w;
  QUARN_STMT *created = quarn_stmt_init(w.handle());
  QUARN_STMT *prepared = quarn_stmt_init(w.handle());
  w.feed(prepare_reply(1, {}, 0));
  ASSERT_EQ(quarn_stmt_prepare(prepared, "DO 1", 4), 0);
  // No reply: the execute finds the connection gone.
  EXPECT_EQ(quarn_stmt_execute(prepared), 1);
  EXPECT_EQ(quarn_stmt_errno(prepared), uint32_t(CERR_SERVER_LOST));
  EXPECT_EQ(prepared->connection, nullptr);
  EXPECT_EQ(created->connection, w.handle());
  ASSERT_NE(w.handle()->stmts, nullptr);
  EXPECT_EQ(w.handle()->stmts->data, created);
  EXPECT_EQ(w.handle()->stmts->next, nullptr);
  quarn_stmt_close(prepared);
  quarn_stmt_close(created);
  // Closing a listed statement unlinks it, so the head is null again and w is destroyed without a
  // stale pointer.
  EXPECT_EQ(w.handle()->stmts, nullptr);
}

}  // namespace
}  // namespace stmt_test
