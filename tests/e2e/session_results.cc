// Results against quarn-testd: stored and unbuffered rows with NULLs, empty values and a 20 MB
// value, multi-statements, commands out of sync, freeing an unbuffered result early, listings.
#include <cstring>

#include "session_support.h"

namespace {

using namespace session_e2e;

// Runs the text-query interface against a private test server, with a new server, handle and
// three-row table for each test. A test body sends a query on the handle, takes its result stored
// or unbuffered, fetches rows, frees the result and then goes on to the next command. The handle
// is the shared state: pending results, the affected-row count and the last error are read from
// it, so the order of calls matters. Several tests finish a step with one more query, because a
// handle left out of step would fail it.
struct ResultsTest : ::testing::Test {
  quarn_test::TestServer server;
  // Declared after the server and so destroyed before it: the connection is closed while the
  // server object still exists.
  Handle h = new_handle();
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    // ThreeResultsFromOneQuery sends several statements in one string and needs this flag. A
    // failed assertion here also keeps gtest from running the test body.
    ASSERT_TRUE(connect(h.get(), server, "root", "", "test", CAP_MULTI_STATEMENTS))
        << quarn_error(h.get());
    ASSERT_EQ(quarn_query(h.get(),
                          "CREATE TABLE items (id INT PRIMARY KEY AUTO_INCREMENT, name VARCHAR(20),"
                          " note TEXT, price DECIMAL(6,2) NOT NULL DEFAULT 0)"),
              0)
        << quarn_error(h.get());
    // The rows get ids 1, 2 and 3 in this order. They cover a NULL note, an empty name and an
    // empty note, and later tests count on these values.
    ASSERT_EQ(quarn_query(h.get(),
                          "INSERT INTO items (name, note, price) VALUES "
                          "('apple', NULL, 1.25), ('', 'empty name', 0), ('pear', '', 3)"),
              0)
        << quarn_error(h.get());
    EXPECT_EQ(quarn_affected_rows(h.get()), 3u);
  }
};

TEST_F(ResultsTest, StoredAndUnbufferedAgree) {
  const char *query = "SELECT id, name, note, price FROM items ORDER BY id";
  // The second pass uses the same handle, so it also shows that the first pass left nothing
  // pending.
  for (bool unbuffered : {false, true}) {
    ASSERT_EQ(quarn_query(h.get(), query), 0) << quarn_error(h.get());
    QUARN_RES *r = unbuffered ? quarn_use_result(h.get()) : quarn_store_result(h.get());
    ASSERT_NE(r, nullptr) << quarn_error(h.get());
    ASSERT_EQ(quarn_num_fields(r), 4u);
    QUARN_FIELD *f = quarn_fetch_fields(r);
    EXPECT_STREQ(f[1].name, "name");
    EXPECT_STREQ(f[1].table, "items");
    EXPECT_EQ(f[0].type, TYPE_INT);
    EXPECT_NE(f[0].flags & FIELD_FLAG_NUMERIC, 0u);
    EXPECT_EQ(f[1].flags & FIELD_FLAG_NUMERIC, 0u);
    EXPECT_EQ(f[3].decimals, 2u);
    // These two need the whole result in memory: an unbuffered result has read no rows yet at this
    // point. The longest name is "apple", hence 5.
    if (!unbuffered) {
      EXPECT_EQ(quarn_num_rows(r), 3u);
      EXPECT_EQ(f[1].max_length, 5u);
    }
    QUARN_ROW row = quarn_fetch_row(r);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[1], "apple");
    EXPECT_EQ(row[2], nullptr);
    // The length is 0 for NULL and for an empty value alike, as the next row shows, so the row
    // pointer has to tell them apart.
    EXPECT_EQ(quarn_fetch_lengths(r)[2], 0u);
    row = quarn_fetch_row(r);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[1], "");
    EXPECT_EQ(quarn_fetch_lengths(r)[1], 0u);
    EXPECT_STREQ(row[2], "empty name");
    row = quarn_fetch_row(r);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[2], "");
    EXPECT_NE(row[2], nullptr) << "an empty value is not NULL";
    EXPECT_EQ(quarn_fetch_row(r), nullptr);
    // A null row can mean the end or a failed read; the error number of the handle separates the
    // two.
    EXPECT_EQ(quarn_errno(h.get()), 0u);
    EXPECT_TRUE(quarn_eof(r));
    // By now the unbuffered result has counted its rows too, so the check holds in both passes.
    EXPECT_EQ(quarn_num_rows(r), 3u);
    quarn_free_result(r);
  }
}

TEST_F(ResultsTest, TwentyMegabyteValue) {
  for (bool unbuffered : {false, true}) {
    ASSERT_EQ(quarn_query(h.get(), "SELECT REPEAT('x', 20000000) AS big, 'after' AS tail"), 0)
        << quarn_error(h.get());
    QUARN_RES *r = unbuffered ? quarn_use_result(h.get()) : quarn_store_result(h.get());
    ASSERT_NE(r, nullptr) << quarn_error(h.get());
    QUARN_ROW row = quarn_fetch_row(r);
    ASSERT_NE(row, nullptr) << quarn_error(h.get());
    // The lengths belong to the row fetched last, so they are asked for after the fetch.
    uint32_t *lengths = quarn_fetch_lengths(r);
    EXPECT_EQ(lengths[0], 20000000u);
    EXPECT_EQ(row[0][0], 'x');
    EXPECT_EQ(row[0][19999999], 'x');
    // The value fills indexes 0 to 19999999; the byte after it is a terminator that its length
    // does not count.
    EXPECT_EQ(row[0][20000000], '\0');
    // The short column behind the big one would come out wrong if the end of the big value were
    // misjudged.
    EXPECT_STREQ(row[1], "after");
    EXPECT_EQ(quarn_fetch_row(r), nullptr);
    quarn_free_result(r);
  }
}

TEST_F(ResultsTest, ThreeResultsFromOneQuery) {
  ASSERT_EQ(quarn_query(h.get(),
                        "SELECT 1 AS a; UPDATE items SET price = price + 1; "
                        "SELECT name FROM items WHERE name <> '' ORDER BY id"),
            0)
      << quarn_error(h.get());
  QUARN_RES *r = quarn_store_result(h.get());
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(quarn_fetch_row(r)[0], "1");
  quarn_free_result(r);
  EXPECT_TRUE(quarn_more_results(h.get()));
  // The refused query must not disturb the batch: the call to quarn_next_result below still finds
  // the second result.
  EXPECT_NE(quarn_query(h.get(), "SELECT 2"), 0) << "results still pending";
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  ASSERT_EQ(quarn_next_result(h.get()), 0) << quarn_error(h.get());
  // A null result is no error when the field count is 0: the UPDATE has no rows to give. The
  // helper rows_of tells the cases apart in the same way.
  EXPECT_EQ(quarn_store_result(h.get()), nullptr);
  EXPECT_EQ(quarn_field_count(h.get()), 0u);
  EXPECT_EQ(quarn_affected_rows(h.get()), 3u);
  ASSERT_EQ(quarn_next_result(h.get()), 0) << quarn_error(h.get());
  r = quarn_store_result(h.get());
  ASSERT_NE(r, nullptr);
  // The empty name is filtered out, which leaves "apple" and "pear".
  EXPECT_EQ(quarn_num_rows(r), 2u);
  quarn_free_result(r);
  EXPECT_FALSE(quarn_more_results(h.get()));
  // The return value has three cases: 0 for another result, -1 for none left, and above 0 for an
  // error.
  EXPECT_EQ(quarn_next_result(h.get()), -1);
  EXPECT_EQ(value_of(h.get(), "SELECT 2"), "2");

  // An error ends the batch.
  ASSERT_EQ(quarn_query(h.get(), "SELECT 1; SELECT * FROM missing; SELECT 3"), 0);
  // The query call returned 0 because the first statement worked; the missing table shows up only
  // when moving on to the second.
  quarn_free_result(quarn_store_result(h.get()));
  EXPECT_GT(quarn_next_result(h.get()), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1146u);
  // The third statement yields no result after the error, and the handle is free for new queries.
  EXPECT_EQ(quarn_next_result(h.get()), -1);
  EXPECT_EQ(value_of(h.get(), "SELECT 4"), "4");
}

TEST_F(ResultsTest, OutOfSyncAndFreeingAnUnbufferedResultEarly) {
  ASSERT_EQ(quarn_query(h.get(), "SELECT id FROM items"), 0);
  // The first query has succeeded but its result was not taken, which is enough to block the next
  // command.
  EXPECT_NE(quarn_query(h.get(), "SELECT 1"), 0);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  QUARN_RES *r = quarn_use_result(h.get());
  ASSERT_NE(r, nullptr);
  // The rows were already claimed by quarn_use_result, so they cannot be stored as well.
  EXPECT_EQ(quarn_store_result(h.get()), nullptr);
  ASSERT_NE(quarn_fetch_row(r), nullptr);
  EXPECT_NE(quarn_ping(h.get()), 0);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_COMMANDS_OUT_OF_SYNC));
  quarn_free_result(r);  // reads and discards the two other rows
  EXPECT_EQ(quarn_ping(h.get()), 0) << quarn_error(h.get());

  ASSERT_EQ(quarn_query(h.get(), "SELECT * FROM items"), 0);
  quarn_free_result(quarn_use_result(h.get()));  // nothing fetched at all
  EXPECT_EQ(value_of(h.get(), "SELECT COUNT(*) FROM items"), "3");
}

TEST_F(ResultsTest, CursorsOfAStoredResult) {
  ASSERT_EQ(quarn_query(h.get(), "SELECT id FROM items ORDER BY id"), 0);
  QUARN_RES *r = quarn_store_result(h.get());
  ASSERT_NE(r, nullptr);
  // Row offsets count from 0, so offset 2 is the third row, with id 3.
  quarn_data_seek(r, 2);
  EXPECT_STREQ(quarn_fetch_row(r)[0], "3");
  quarn_data_seek(r, 0);
  // The position is taken before the fetch, so seeking back to it delivers row 1 a second time.
  QUARN_ROW_OFFSET first = quarn_row_tell(r);
  EXPECT_STREQ(quarn_fetch_row(r)[0], "1");
  quarn_row_seek(r, first);
  EXPECT_STREQ(quarn_fetch_row(r)[0], "1");
  // Offset 3 equals the row count and stands just past the last row; the fetch then reports the
  // end.
  quarn_data_seek(r, 3);
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  EXPECT_EQ(quarn_fetch_field_direct(r, 0)->type, TYPE_INT);
  quarn_free_result(r);

  ASSERT_EQ(quarn_query(h.get(), "SELECT id FROM items WHERE id > 99"), 0);
  r = quarn_store_result(h.get());
  // A SELECT without matches still gives a result object, with zero rows, unlike the UPDATE above,
  // which gives null.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(quarn_num_rows(r), 0u);
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  quarn_free_result(r);
}

TEST_F(ResultsTest, Listings) {
  ASSERT_EQ(quarn_query(h.get(), "CREATE DATABASE its_db"), 0) << quarn_error(h.get());
  QUARN_RES *r = quarn_list_dbs(h.get(), nullptr);
  ASSERT_NE(r, nullptr) << quarn_error(h.get());
  bool found_test = false;
  while (QUARN_ROW row = quarn_fetch_row(r)) found_test |= strcmp(row[0], "test") == 0;
  EXPECT_TRUE(found_test);
  quarn_free_result(r);
  // The pattern works as in LIKE: "its%" matches its_db but not test.
  r = quarn_list_dbs(h.get(), "its%");
  ASSERT_NE(r, nullptr) << quarn_error(h.get());
  EXPECT_EQ(quarn_num_rows(r), 1u);
  quarn_free_result(r);
  r = quarn_list_dbs(h.get(), "it's%");  // the quote is escaped, not ending the pattern
  ASSERT_NE(r, nullptr) << quarn_error(h.get());
  EXPECT_EQ(quarn_num_rows(r), 0u);
  quarn_free_result(r);

  r = quarn_list_tables(h.get(), "ite%");
  ASSERT_NE(r, nullptr) << quarn_error(h.get());
  ASSERT_EQ(quarn_num_rows(r), 1u);
  EXPECT_STREQ(quarn_fetch_row(r)[0], "items");
  quarn_free_result(r);

  r = quarn_list_fields(h.get(), "items", nullptr);
  ASSERT_NE(r, nullptr) << quarn_error(h.get());
  EXPECT_EQ(quarn_num_fields(r), 4u);
  // A field listing carries its information in the column descriptors, including the default
  // value, and has no rows.
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  QUARN_FIELD *price = quarn_fetch_field_direct(r, 3);
  EXPECT_STREQ(price->name, "price");
  ASSERT_NE(price->def, nullptr);
  // The default arrives as text, as written in the DEFAULT 0 clause of the table.
  EXPECT_STREQ(price->def, "0");
  quarn_free_result(r);

  r = quarn_list_processes(h.get());
  ASSERT_NE(r, nullptr) << quarn_error(h.get());
  // The listing connection is itself a process, so at least one row is expected.
  EXPECT_GE(quarn_num_rows(r), 1u);
  quarn_free_result(r);
  EXPECT_EQ(value_of(h.get(), "SELECT 'after listings'"), "after listings");
}

TEST_F(ResultsTest, ServerErrorsKeepTheConnection) {
  EXPECT_NE(quarn_query(h.get(), "SELEKT 1"), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1064u);
  EXPECT_STREQ(quarn_sqlstate(h.get()), "42000");
  // Id 1 already belongs to "apple". The failed insert does not use up a generated id: the next
  // row gets 4.
  EXPECT_NE(quarn_query(h.get(), "INSERT INTO items (id, name) VALUES (1, 'dup')"), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1062u);
  ASSERT_EQ(quarn_query(h.get(), "INSERT INTO items (name) VALUES ('fig')"), 0);
  EXPECT_EQ(quarn_insert_id(h.get()), 4u);
  // A command that succeeds clears the error number and SQL state left by the failed one before
  // it.
  EXPECT_EQ(quarn_errno(h.get()), 0u);
  EXPECT_STREQ(quarn_sqlstate(h.get()), "00000");
}

TEST_F(ResultsTest, LocalFileRequestRefusedWhileUploadsAreOff) {
  EXPECT_NE(quarn_query(h.get(), "LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE items"), 0);
  // The test server itself refuses a client that did not offer uploads (1148); a server that
  // asks anyway is refused by the client (2027, see the unit tests). Either way nothing is read
  // from the client's disk and the connection stays in step.
  EXPECT_TRUE(quarn_errno(h.get()) == 1148u || quarn_errno(h.get()) == CERR_MALFORMED_PACKET)
      << quarn_error(h.get());
  EXPECT_EQ(value_of(h.get(), "SELECT 'in step'"), "in step") << "the connection stays usable";
}

}  // namespace
