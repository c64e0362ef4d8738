// Golden traces: the packets of a few whole exchanges with quarn-testd, compared line by line
// with the traces committed in tests/golden/ (tests/README.md says how to write them anew). A
// change of what the library sends, or of how it follows the server, shows here first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "session_support.h"
#include "tests/support/packet_trace.h"

namespace {

using session_e2e::Handle;
using session_e2e::new_handle;
using session_e2e::rows_of;

// Each test here runs one whole exchange through a Traced, which joins a server, a packet trace
// built from that server's host and port, and a client handle. The handle starts unconnected, so a
// test can set options on it before calling connect. Notes placed between the steps label the
// parts of the trace. Closing the handle is part of the recorded exchange, so finish comes last,
// and its text goes to matches_golden under the name of a golden trace.
struct Traced {
  quarn_test::TestServer server;
  quarn_test::PacketTrace trace;
  Handle handle = new_handle();
  // Members are initialised in the order they are declared, so server must stay above trace: the
  // trace takes its host and port from a server that is already constructed.
  explicit Traced(const std::vector<std::string> &args = {})
      : server(args), trace(server.host(), server.port()) {}
  bool connect(const char *user = "root", const char *password = "", const char *db = "test") {
    return session_e2e::connect(handle.get(), server, user, password, db);
  }
  // Closes the handle (its CMD_QUIT ends the trace) and returns the trace.
  const std::string &finish() {
    handle.reset();
    return trace.text();
  }
};

struct Scramble {
  // Also serves as the test's name suffix, so it must be unique among the rows and made of
  // letters, digits and underscores.
  const char *golden;
  const char *note;
  std::vector<std::string> server_args;
  const char *user;
  const char *password;
};

class ConnectTrace : public ::testing::TestWithParam<Scramble> {};

TEST_P(ConnectTrace, MatchesGolden) {
  const Scramble &s = GetParam();
  Traced t(s.server_args);
  ASSERT_TRUE(t.server.ok()) << t.server.error();
  // Noted before connecting, so that the label stands ahead of the handshake it describes.
  t.trace.note(s.note);
  ASSERT_TRUE(t.connect(s.user, s.password)) << quarn_error(t.handle.get());
  EXPECT_TRUE(quarn_test::matches_golden(s.golden, t.finish()));
}

INSTANTIATE_TEST_SUITE_P(
    EachScramble, ConnectTrace,
    ::testing::Values(
        Scramble{"connect_new_scramble",
                 "connect with the SHA-1 scramble",
                 {"--user", "alice:secret"},
                 "alice",
                 "secret"},
        Scramble{"connect_old_scramble_request",
                 "an account with only the old hash: the server asks again for the old scramble",
                 {"--old-user", "bob:oldpw"},
                 "bob",
                 "oldpw"},
        Scramble{"connect_old_server",
                 "a server without secure connection gets the old scramble",
                 {"--user", "carol:pw", "--clear-capabilities", "32768"},
                 "carol",
                 "pw"},
        Scramble{"connect_empty_password", "an empty password sends no scramble", {}, "root", ""}),
    [](const ::testing::TestParamInfo<Scramble> &p) { return std::string(p.param.golden); });

TEST(GoldenTrace, QueryWithResult) {
  Traced t;
  ASSERT_TRUE(t.server.ok()) << t.server.error();
  ASSERT_TRUE(t.connect()) << quarn_error(t.handle.get());
  // Borrowed from the handle: finish closes it, so h must not be used after that call.
  QUARN *h = t.handle.get();
  t.trace.note("a table, two rows, and a result with a NULL");
  // Every Traced starts a server of its own, so the table name t can be used again in each test
  // without dropping it first.
  ASSERT_EQ(quarn_query(h, "CREATE TABLE t (i INT, s VARCHAR(10))"), 0) << quarn_error(h);
  ASSERT_EQ(quarn_query(h, "INSERT INTO t VALUES (1, 'one'), (2, NULL)"), 0) << quarn_error(h);
  EXPECT_EQ(rows_of(h, "SELECT i, s FROM t ORDER BY i").size(), 2u);
  t.trace.note("an error reply");
  // The check here is just that the call fails; what the error reply contains is left to the
  // comparison with the golden trace.
  EXPECT_NE(quarn_query(h, "SELECT * FROM missing"), 0);
  EXPECT_TRUE(quarn_test::matches_golden("query_with_result", t.finish()));
}

TEST(GoldenTrace, PreparedStatementLife) {
  Traced t;
  ASSERT_TRUE(t.server.ok()) << t.server.error();
  ASSERT_TRUE(t.connect()) << quarn_error(t.handle.get());
  QUARN *h = t.handle.get();
  ASSERT_EQ(quarn_query(h, "CREATE TABLE t (i INT, s VARCHAR(10), d DATETIME)"), 0)
      << quarn_error(h);

  t.trace.note("prepare an insert, bind its parameters, execute it twice, once with long data");
  QUARN_STMT *insert = quarn_stmt_init(h);
  const char *sql = "INSERT INTO t VALUES (?, ?, ?)";
  ASSERT_EQ(quarn_stmt_prepare(insert, sql, uint32_t(strlen(sql))), 0) << quarn_stmt_error(insert);
  int32_t i = 7;
  char s[] = "seven";
  // Counts the five letters of "seven" without the terminating NUL, which the array s also holds.
  uint32_t s_length = 5;
  QUARN_TIME d{2024, 1, 31, 12, 30, 45, 0, 0, TIME_KIND_DATETIME};
  QUARN_BIND p[3] = {};
  // The bindings hold the addresses of i, s and d, so these variables must stay alive and in place
  // until the last execute.
  p[0].buffer_type = TYPE_INT, p[0].buffer = &i;
  p[1].buffer_type = TYPE_VARSTRING, p[1].buffer = s, p[1].buffer_length = 5,
  p[1].length = &s_length;
  p[2].buffer_type = TYPE_DATETIME, p[2].buffer = &d;
  ASSERT_EQ(quarn_stmt_bind_param(insert, p), 0) << quarn_stmt_error(insert);
  ASSERT_EQ(quarn_stmt_execute(insert), 0) << quarn_stmt_error(insert);
  // Changing the bound variable is enough for the second execute to send 8; nothing is bound
  // again.
  i = 8;
  // Parameters count from 0, so 1 is the column s. The two pieces, 3 and 2 bytes, join to "eight"
  // and stand in for the bound "seven" in the next execute.
  ASSERT_EQ(quarn_stmt_send_long_data(insert, 1, "eig", 3), 0) << quarn_stmt_error(insert);
  ASSERT_EQ(quarn_stmt_send_long_data(insert, 1, "ht", 2), 0) << quarn_stmt_error(insert);
  ASSERT_EQ(quarn_stmt_execute(insert), 0) << quarn_stmt_error(insert);
  // Closed before the next note, so that the close is recorded with the insert's part of the
  // trace.
  EXPECT_EQ(quarn_stmt_close(insert), 0);

  t.trace.note("prepare a select, execute it, fetch its binary rows, reset and close it");
  QUARN_STMT *select = quarn_stmt_init(h);
  sql = "SELECT i, s, d FROM t WHERE i > ? ORDER BY i";
  ASSERT_EQ(quarn_stmt_prepare(select, sql, uint32_t(strlen(sql))), 0) << quarn_stmt_error(select);
  // The stored values of i are 7 and 8, so a bound of 0 lets both rows through.
  int32_t above = 0;
  QUARN_BIND q[1] = {};
  q[0].buffer_type = TYPE_INT, q[0].buffer = &above;
  ASSERT_EQ(quarn_stmt_bind_param(select, q), 0) << quarn_stmt_error(select);
  ASSERT_EQ(quarn_stmt_execute(select), 0) << quarn_stmt_error(select);
  int32_t got_i = 0;
  char got_s[16];
  QUARN_TIME got_d;
  QUARN_BIND r[3] = {};
  r[0].buffer_type = TYPE_INT, r[0].buffer = &got_i;
  r[1].buffer_type = TYPE_VARSTRING, r[1].buffer = got_s, r[1].buffer_length = sizeof(got_s);
  r[2].buffer_type = TYPE_DATETIME, r[2].buffer = &got_d;
  ASSERT_EQ(quarn_stmt_bind_result(select, r), 0) << quarn_stmt_error(select);
  // The fetch loop ends at any non-zero return, so it is this count that shows both rows arrived.
  int rows = 0;
  while (quarn_stmt_fetch(select) == 0) ++rows;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(quarn_stmt_reset(select), 0) << quarn_stmt_error(select);
  // The statement belongs to the connection, so it is closed while the handle is still open, ahead
  // of finish.
  EXPECT_EQ(quarn_stmt_close(select), 0);
  EXPECT_TRUE(quarn_test::matches_golden("prepared_statement_life", t.finish()));
}

// The upload's bytes come from the application's handler, so the trace does not depend on a file.
struct Upload {
  // Counts the calls to upload_read, not bytes.
  int sent = 0;
};
// The file name is ignored and userdata becomes the state, so upload_read works on the very Upload
// that the test registered.
int upload_init(void **state, const char *, void *userdata) {
  *state = userdata;
  return 0;
}
int upload_read(void *state, char *buffer, unsigned int length) {
  Upload *u = static_cast<Upload *>(state);
  // The first call finds 0 and delivers the rows; the second finds 1 and returns 0, which ends the
  // upload.
  if (u->sent++ > 0) return 0;
  const char rows[] = "1\tone\n2\ttwo\n";
  // The text is 12 bytes, two rows of 6, as sizeof also counts the NUL. It goes out in a single
  // call, so the buffer needs room for all 12.
  const unsigned n = sizeof(rows) - 1 < length ? unsigned(sizeof(rows) - 1) : length;
  memcpy(buffer, rows, n);
  return int(n);
}
// Nothing to release: the state is a local variable of the test.
void upload_end(void *) {}
int upload_error(void *, char *, unsigned int) { return 0; }

TEST(GoldenTrace, LocalUpload) {
  Traced t;
  ASSERT_TRUE(t.server.ok()) << t.server.error();
  unsigned int on = 1;
  // Has to be set before connecting, which is why the test does not connect first and set up
  // afterwards.
  quarn_options(t.handle.get(), QUARN_OPT_LOCAL_INFILE, &on);
  ASSERT_TRUE(t.connect()) << quarn_error(t.handle.get());
  QUARN *h = t.handle.get();
  ASSERT_EQ(quarn_query(h, "CREATE TABLE t (i INT, s TEXT)"), 0) << quarn_error(h);
  t.trace.note("the server asks for the file; the handler's rows go up, then an empty packet");
  Upload upload;
  // The library keeps a pointer to upload, so it must live until the LOAD DATA statement has
  // returned. No rows.txt is needed on disk.
  quarn_set_local_infile_handler(h, upload_init, upload_read, upload_end, upload_error, &upload);
  ASSERT_EQ(quarn_query(h, "LOAD DATA LOCAL INFILE 'rows.txt' INTO TABLE t"), 0) << quarn_error(h);
  EXPECT_EQ(quarn_affected_rows(h), 2u);
  EXPECT_TRUE(quarn_test::matches_golden("local_upload", t.finish()));
}

TEST(GoldenTrace, CompressedExchange) {
  Traced t;
  ASSERT_TRUE(t.server.ok()) << t.server.error();
  quarn_options(t.handle.get(), QUARN_OPT_COMPRESS, nullptr);
  ASSERT_TRUE(t.connect()) << quarn_error(t.handle.get());
  QUARN *h = t.handle.get();
  t.trace.note("a short query goes as it is; a long reply is packed");
  EXPECT_EQ(rows_of(h, "SELECT 1").size(), 1u);
  // The reply carries 300 bytes of a repeating pattern, which packs well, while the reply to
  // SELECT 1 is tiny.
  EXPECT_EQ(rows_of(h, "SELECT REPEAT('abc', 100)").size(), 1u);
  EXPECT_TRUE(quarn_test::matches_golden("compressed_exchange", t.finish()));
}

}  // namespace
