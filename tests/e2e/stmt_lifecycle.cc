// Statement lifecycle through the test server: long data in pieces, reset and re-execute with
// new values, cursors with prefetch, stored rows and seeks, statements cut loose by closing or
// losing the connection and by changing the user, cancelled rows and changed metadata.
#include <string>
#include <vector>

#include "stmt_support.h"

namespace {

using namespace stmt_e2e;

// Follows prepared statements through their life: prepare, bind, execute, fetch, then reset, free
// or close, and what becomes of them when the connection goes away or changes. SetUp fills a table
// with seven rows, and the helpers bind the id and name columns to fixture members that a fetch
// overwrites. Statements share the one connection of the fixture, so unread rows of one block
// commands of another until they are read, stored, reset or cancelled. Failures are checked on the
// statement, which keeps its own error apart from that of the handle.
struct LifecycleTest : ServerTest {
  void SetUp() override {
    ServerTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function; without this check the
    // queries below would run on a handle that is not connected.
    if (HasFatalFailure()) return;
    // The inserts leave body NULL; the long-data test fills it for one row.
    query("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(32), body BLOB)");
    query(
        "INSERT INTO t (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four'),"
        " (5, 'five'), (6, 'six'), (7, 'seven')");
  }
  // Binds (id, name) result buffers.
  void bind_id_name(QUARN_STMT *s) {
    // The targets are members, so they outlive this call. Fetches write to them later, and the
    // binding lasts across a reset and another execute.
    result[0] = bind_of(TYPE_INT, &id);
    // The array has 33 bytes: 32 for the longest name the column takes and one for the terminator.
    result[1] = bind_of(TYPE_VARSTRING, name, sizeof(name), &name_length);
    ASSERT_EQ(quarn_stmt_bind_result(s, result), 0) << quarn_stmt_error(s);
  }
  // Drains the statement and collects the ids. It needs bind_id_name first, because a fetch
  // delivers into the member id and not into a return value.
  std::vector<int32_t> fetch_ids(QUARN_STMT *s) {
    std::vector<int32_t> ids;
    int rc;
    while ((rc = quarn_stmt_fetch(s)) == 0) ids.push_back(id);
    // The loop stops on any nonzero code, so an error or a truncated value has to be told from the
    // normal end of rows.
    EXPECT_EQ(rc, QUARN_NO_DATA) << quarn_stmt_error(s);
    return ids;
  }
  int32_t id = 0;
  char name[33] = {};
  uint32_t name_length = 0;
  QUARN_BIND result[2];
};

TEST_F(LifecycleTest, LongDataInSeveralPieces) {
  Statement up = prepare("UPDATE t SET body = ? WHERE id = ?");
  int32_t which = 3;
  // The first parameter has no buffer, since its value is sent separately in pieces; the second is
  // read from which.
  QUARN_BIND p[2] = {bind_of(TYPE_BLOB, nullptr), bind_of(TYPE_INT, &which)};
  ASSERT_EQ(quarn_stmt_bind_param(up.get(), p), 0);
  std::string expected;
  for (int piece = 0; piece < 4; ++piece) {
    // The pieces are 10000, 10001, 10002 and 10003 bytes of a, b, c and d, 40006 in all. Different
    // lengths and letters make a lost, repeated or swapped piece visible.
    std::string chunk(10000 + piece, char('a' + piece));
    expected += chunk;
    ASSERT_EQ(quarn_stmt_send_long_data(up.get(), 0, chunk.data(), uint32_t(chunk.size())), 0)
        << quarn_stmt_error(up.get());
  }
  ASSERT_EQ(quarn_stmt_execute(up.get()), 0) << quarn_stmt_error(up.get());
  EXPECT_EQ(quarn_stmt_affected_rows(up.get()), 1u);

  Statement sel = prepare("SELECT body FROM t WHERE id = 3");
  // The buffer is exactly as long as the value, with no room offered for a terminator. The fetch
  // still returns 0, so an exact fit does not count as truncation.
  std::string body(expected.size(), '\0');
  uint32_t length = 0;
  QUARN_BIND r = bind_of(TYPE_BLOB, body.data(), uint32_t(body.size()), &length);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0);
  ASSERT_EQ(quarn_stmt_bind_result(sel.get(), &r), 0);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(length, expected.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing 40006 bytes.
  EXPECT_TRUE(body == expected);
}

TEST_F(LifecycleTest, ResetAndExecuteAgainWithNewValues) {
  Statement sel = prepare("SELECT id, name FROM t WHERE id >= ? ORDER BY id");
  int32_t from = 6;
  QUARN_BIND p = bind_of(TYPE_INT, &from);
  ASSERT_EQ(quarn_stmt_bind_param(sel.get(), &p), 0);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  bind_id_name(sel.get());
  // Ids 6 and 7 match; this reads 6 and leaves 7 unread for the reset to discard.
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  EXPECT_EQ(id, 6);
  // Reset with a row still unread, then execute again with a new value in the same buffer.
  ASSERT_EQ(quarn_stmt_reset(sel.get()), 0) << quarn_stmt_error(sel.get());
  // The parameter is bound by address and read at execute, so changing the variable is enough and
  // no new bind is needed.
  from = 2;
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(fetch_ids(sel.get()), (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
  // The fetch that reported the end left the buffers alone, so they still hold the last row.
  EXPECT_STREQ(name, "seven");
  EXPECT_EQ(name_length, 5u);
  // The connection serves text queries again.
  query("SELECT 1");
  QUARN_RES *r = quarn_store_result(h.get());
  ASSERT_NE(r, nullptr);
  quarn_free_result(r);
  // Binding new buffers and a new value works the same.
  int64_t from64 = 7;
  // The type changes along with the buffer, from 32 to 64 bits. The result binding from before
  // stays in force.
  p = bind_of(TYPE_BIGINT, &from64);
  ASSERT_EQ(quarn_stmt_bind_param(sel.get(), &p), 0);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(fetch_ids(sel.get()), (std::vector<int32_t>{7}));
}

TEST_F(LifecycleTest, CursorWithPrefetchRows) {
  Statement sel = prepare("SELECT id, name FROM t ORDER BY id");
  uint32_t cursor = CURSOR_TYPE_READ_ONLY, prefetch = 3;
  // Both attributes are set before the execute, which is what opens the cursor.
  ASSERT_EQ(quarn_stmt_attr_set(sel.get(), STMT_ATTR_CURSOR_TYPE, &cursor), 0);
  ASSERT_EQ(quarn_stmt_attr_set(sel.get(), STMT_ATTR_PREFETCH_ROWS, &prefetch), 0);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  // Between batches the connection is free for other commands.
  query("SELECT 1");
  QUARN_RES *r = quarn_store_result(h.get());
  ASSERT_NE(r, nullptr);
  quarn_free_result(r);
  bind_id_name(sel.get());
  std::vector<uint64_t> batch_sizes;
  std::vector<int32_t> ids;
  int rc;
  while ((rc = quarn_stmt_fetch(sel.get())) == 0) {
    ids.push_back(id);
    // With a cursor the row count is that of the current batch. Seven rows in threes make batches
    // of 3, 3 and 1, and noting the size once per row gives six 3s and a single 1.
    batch_sizes.push_back(quarn_stmt_num_rows(sel.get()));
  }
  EXPECT_EQ(rc, QUARN_NO_DATA) << quarn_stmt_error(sel.get());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(batch_sizes, (std::vector<uint64_t>{3, 3, 3, 3, 3, 3, 1}));
  // Fetching past the end again repeats the end code and is not an error.
  EXPECT_EQ(quarn_stmt_fetch(sel.get()), QUARN_NO_DATA);
  // Executing again opens a new cursor.
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  ASSERT_EQ(quarn_stmt_store_result(sel.get()), 0) << quarn_stmt_error(sel.get());
  // Storing gathers the rows of the whole cursor, so the count is 7 and not the batch size 3.
  EXPECT_EQ(quarn_stmt_num_rows(sel.get()), 7u);
}

TEST_F(LifecycleTest, StoredRowsAndSeeks) {
  Statement sel = prepare("SELECT id, name FROM t ORDER BY id");
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0);
  bind_id_name(sel.get());
  ASSERT_EQ(quarn_stmt_store_result(sel.get()), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(quarn_stmt_num_rows(sel.get()), 7u);
  EXPECT_EQ(quarn_stmt_affected_rows(sel.get()), 7u);
  query("SELECT 1");  // the connection is free while stored rows are read
  quarn_free_result(quarn_store_result(h.get()));
  EXPECT_EQ(fetch_ids(sel.get()).size(), 7u);
  // fetch_ids has run to the end, and the seek makes stored rows readable again. Offsets count
  // from 0, so 4 is the row with id 5.
  quarn_stmt_data_seek(sel.get(), 4);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  EXPECT_EQ(id, 5);
  // The position is that of the next row to fetch: id 5 has been read, so it marks id 6.
  QUARN_ROW_OFFSET at6 = quarn_stmt_row_tell(sel.get());
  quarn_stmt_data_seek(sel.get(), 0);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  EXPECT_EQ(id, 1);
  quarn_stmt_row_seek(sel.get(), at6);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  EXPECT_EQ(id, 6);
  char piece[3];
  uint32_t length = 0;
  QUARN_BIND b = bind_of(TYPE_VARSTRING, piece, sizeof(piece), &length);
  // Reads column 1 of the current row again, from byte 1: "six" gives "ix". The reported length is
  // still that of the full value, 3, and not of the part copied.
  ASSERT_EQ(quarn_stmt_fetch_column(sel.get(), &b, 1, 1), 0);
  EXPECT_EQ(std::string(piece, 2), "ix");
  EXPECT_EQ(length, 3u);
  ASSERT_EQ(quarn_stmt_free_result(sel.get()), 0);
  EXPECT_EQ(quarn_stmt_num_rows(sel.get()), 0u);
  // After the free a fetch is an error and not a plain end of rows, since there is no result to be
  // at the end of.
  EXPECT_EQ(quarn_stmt_fetch(sel.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(sel.get()), uint32_t(CERR_NO_RESULT_SET));
}

TEST_F(LifecycleTest, ClosingTheConnectionCutsStatementsLoose) {
  // One statement is prepared and the other only created, because closing the connection leaves
  // them with different errors.
  QUARN_STMT *prepared = quarn_stmt_init(h.get());
  QUARN_STMT *created = quarn_stmt_init(h.get());
  // The last argument is the length of the text in bytes, 16 here, and must change with it.
  ASSERT_EQ(quarn_stmt_prepare(prepared, "SELECT id FROM t", 16), 0);
  // Releasing the handle hands over ownership, so the fixture does not close it a second time.
  quarn_close(h.release());
  EXPECT_EQ(quarn_stmt_errno(prepared), uint32_t(CERR_SERVER_LOST));
  EXPECT_EQ(quarn_stmt_errno(created), uint32_t(CERR_STMT_CLOSED));
  EXPECT_STREQ(quarn_stmt_error(created),
               "Statement closed indirectly because of a preceeding quarn_close() call");
  EXPECT_EQ(quarn_stmt_execute(prepared), 1);
  // Statements outlive their connection and still have to be closed by their owner, which succeeds
  // without a server.
  EXPECT_EQ(quarn_stmt_close(prepared), 0);
  EXPECT_EQ(quarn_stmt_close(created), 0);
}

TEST_F(LifecycleTest, ChangingTheUserClosesStatements) {
  Statement s = prepare("SELECT id FROM t");
  ASSERT_EQ(quarn_change_user(h.get(), "root", "", "test"), 0) << quarn_error(h.get());
  // The connection itself stays open here, so even a prepared statement reports that it was
  // closed, not that the server was lost.
  EXPECT_EQ(quarn_stmt_errno(s.get()), uint32_t(CERR_STMT_CLOSED));
  EXPECT_STREQ(quarn_stmt_error(s.get()),
               "Statement closed indirectly because of a preceeding quarn_change_user() call");
  EXPECT_EQ(quarn_stmt_execute(s.get()), 1);
}

TEST_F(LifecycleTest, LostConnectionCutsPreparedStatementsLoose) {
  Statement s = prepare("SELECT id FROM t");
  // This command is itself answered; the execute after it is the one that finds the connection
  // gone.
  query("QUARN_TESTD FAULT close-now");
  EXPECT_EQ(quarn_stmt_execute(s.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(s.get()), uint32_t(CERR_SERVER_LOST));
  // The statement is detached from the handle, so the later calls fail on it with the same error.
  EXPECT_EQ(s->connection, nullptr);
  EXPECT_EQ(quarn_stmt_execute(s.get()), 1);
  EXPECT_EQ(quarn_stmt_reset(s.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(s.get()), uint32_t(CERR_SERVER_LOST));
}

TEST_F(LifecycleTest, StatementsNeverPreparedFollowAnAutomaticReconnect) {
  xo_bool on = 1;
  ASSERT_EQ(quarn_options(h.get(), QUARN_OPT_RECONNECT, &on), 0);
  Statement created(quarn_stmt_init(h.get()));
  Statement prepared = prepare("SELECT id FROM t");
  query("QUARN_TESTD FAULT close-now");
  // The option does not rescue the command that discovers the loss: it fails, and the one after it
  // reconnects.
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_stmt_errno(prepared.get()), uint32_t(CERR_SERVER_LOST));
  // The next command reconnects; the statement that held nothing on the server goes along.
  query("SELECT 1");
  quarn_free_result(quarn_store_result(h.get()));
  // The statement was created on the lost connection and is prepared here on the new one. The
  // length 31 counts the bytes of the text.
  ASSERT_EQ(quarn_stmt_prepare(created.get(), "SELECT name FROM t WHERE id = 2", 31), 0)
      << quarn_stmt_error(created.get());
  char text[8];
  QUARN_BIND r = bind_of(TYPE_VARSTRING, text, sizeof(text));
  ASSERT_EQ(quarn_stmt_execute(created.get()), 0) << quarn_stmt_error(created.get());
  ASSERT_EQ(quarn_stmt_bind_result(created.get(), &r), 0);
  ASSERT_EQ(quarn_stmt_fetch(created.get()), 0);
  EXPECT_STREQ(text, "two");
  // A reconnect does not bring back what was prepared on the old connection, so this statement
  // stays unusable.
  EXPECT_EQ(quarn_stmt_execute(prepared.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(prepared.get()), uint32_t(CERR_SERVER_LOST));
}

TEST_F(LifecycleTest, ClosingAnotherStatementCancelsUnbufferedRows) {
  Statement reader = prepare("SELECT id, name FROM t ORDER BY id");
  // Both are prepared before the first execute, because preparing is a command too and would be
  // refused while rows are pending.
  Statement other = prepare("SELECT name FROM t");
  ASSERT_EQ(quarn_stmt_execute(reader.get()), 0);
  bind_id_name(reader.get());
  ASSERT_EQ(quarn_stmt_fetch(reader.get()), 0);
  // Another command cannot be sent while the rows are pending.
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  // Release keeps the smart pointer from closing it again. Closing needs the connection, so the
  // six unread rows of reader are given up.
  EXPECT_EQ(quarn_stmt_close(other.release()), 0);
  EXPECT_EQ(quarn_stmt_fetch(reader.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(reader.get()), uint32_t(CERR_FETCH_CANCELED));
  EXPECT_STREQ(quarn_stmt_error(reader.get()),
               "Row retrieval was canceled by quarn_stmt_close() call");
  // The connection is usable again, and so is the statement.
  query("SELECT 1");
  quarn_free_result(quarn_store_result(h.get()));
  ASSERT_EQ(quarn_stmt_execute(reader.get()), 0) << quarn_stmt_error(reader.get());
  // Executing again starts from the first row, and the buffers bound earlier are still in use.
  EXPECT_EQ(fetch_ids(reader.get()).size(), 7u);
}

TEST_F(LifecycleTest, ChangedMetadataAtExecute) {
  Statement sel = prepare("SELECT * FROM t");
  ASSERT_EQ(quarn_stmt_field_count(sel.get()), 3u);
  query("ALTER TABLE t ADD COLUMN extra INT");
  // The prepared statement knows three columns but the table now has four. Failing here keeps rows
  // from being fetched into bindings made for the old columns.
  EXPECT_EQ(quarn_stmt_execute(sel.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(sel.get()), uint32_t(CERR_NEW_STMT_METADATA));
  // The rows of the failed execute still occupy the connection, so they must be freed before the
  // next query.
  ASSERT_EQ(quarn_stmt_free_result(sel.get()), 0);
  query("SELECT 1");  // the rows went with the free
  quarn_free_result(quarn_store_result(h.get()));
  // Preparing again takes the new columns.
  ASSERT_EQ(quarn_stmt_prepare(sel.get(), "SELECT * FROM t", 15), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(quarn_stmt_field_count(sel.get()), 4u);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
}

TEST_F(LifecycleTest, ServerErrorsReachTheStatement) {
  QUARN_STMT *s = quarn_stmt_init(h.get());
  // The table name is checked when preparing, so the error arrives before any execute.
  EXPECT_EQ(quarn_stmt_prepare(s, "SELECT * FROM missing", 21), 1);
  EXPECT_EQ(quarn_stmt_errno(s), 1146u);
  EXPECT_STREQ(quarn_stmt_sqlstate(s), "42S02");
  // A never-prepared statement executes with id 0; the server's refusal is reported.
  EXPECT_EQ(quarn_stmt_execute(s), 1);
  EXPECT_NE(quarn_stmt_errno(s), 0u);
  EXPECT_EQ(quarn_stmt_close(s), 0);
  // Duplicate keys on execute.
  Statement ins = prepare("INSERT INTO t (id) VALUES (?)");
  // Id 1 is among the rows of SetUp. Preparing the insert works, and the conflict appears only
  // when it executes.
  int32_t one = 1;
  QUARN_BIND p = bind_of(TYPE_INT, &one);
  ASSERT_EQ(quarn_stmt_bind_param(ins.get(), &p), 0);
  EXPECT_EQ(quarn_stmt_execute(ins.get()), 1);
  EXPECT_EQ(quarn_stmt_errno(ins.get()), 1062u);
}

}  // namespace
