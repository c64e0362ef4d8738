// The binary row reader and the fetch calls around it: NULL bitmap positions, hostile rows,
// truncation reports, end of rows, stored rows and seeks, single columns, max_length, cursors,
// and the rows of one statement discarded by another call.
#include <gtest/gtest.h>

#include <cstring>

#include "stmt/statement.h"
#include "stmt_fetch_helpers.h"

namespace stmt_test {
namespace {

// A statement prepared and executed over an in-memory connection.
class Executed : public ::testing::Test {
 protected:
  // Prepares a statement under id 7, the id that the close and cursor tests expect to find in the
  // bytes sent. The reply has to be fed before the call, because the client reads it from memory
  // during quarn_stmt_prepare. The sent bytes are then dropped, so a later take_sent shows only
  // what came after.
  void prepare(const std::vector<std::string> &columns) {
    columns_ = columns;
    s_ = quarn_stmt_init(w_.handle());
    w_.feed(prepare_reply(7, columns, 0));
    ASSERT_EQ(quarn_stmt_prepare(s_, "SELECT", 6), 0) << quarn_stmt_error(s_);
    w_.take_sent();
  }
  // Answers with the same column definitions as the prepare, so the metadata check at execute
  // passes. Success here says nothing about the rows: they are decoded at fetch, which is why
  // malformed ones get through. Without `with_end` the final EOF is missing and a read past the
  // last row finds no bytes.
  void execute(const std::vector<std::string> &rows, bool with_end = true) {
    w_.feed(result_reply(columns_, rows, with_end));
    ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
    w_.take_sent();
  }
  // Runs before the members are destroyed, so the statement is closed while its connection still
  // exists. A test that closes the statement itself must set s_ to nullptr, or it would be closed
  // twice.
  void TearDown() override {
    if (s_ != nullptr) quarn_stmt_close(s_);
  }
  WireConnection w_;
  QUARN_STMT *s_ = nullptr;
  std::vector<std::string> columns_;
};

// Bindings of n int32 buffers.
struct IntBinds {
  // The starting values -1 and 2 are ones no test row delivers, so an entry the fetch left alone
  // can be told from one it wrote. The bindings point into the two vectors: neither may be resized
  // afterwards, and a copy of this struct would still point into the original.
  explicit IntBinds(size_t n) : values(n, -1), nulls(n, 2), binds(n) {
    for (size_t i = 0; i < n; ++i) {
      binds[i].buffer_type = TYPE_INT;
      binds[i].buffer = &values[i];
      binds[i].is_null = reinterpret_cast<xo_bool *>(&nulls[i]);
    }
  }
  std::vector<int32_t> values;
  std::vector<char> nulls;
  std::vector<QUARN_BIND> binds;
};

// Two bits are reserved before the first column, so column i is bit i + 2 and seven columns need
// nine bits, hence two bytes. Columns 0 and 5 give 0x04 + 0x80 = 0x84, column 6 gives 0x01. The
// row is written by hand, which keeps the check independent of the arithmetic in binary_row.
TEST_F(Executed, NullBitmapOfSevenColumnsStartsAtBitTwo) {
  prepare(std::vector<std::string>(7, column_def("i", TYPE_INT)));
  // Columns 0, 5 and 6 are NULL: bits 2 and 7 of the first byte, bit 0 of the second.
  std::string row = std::string("\0", 1) + "\x84\x01" + le32(11) + le32(22) + le32(33) + le32(44);
  execute({row});
  IntBinds b(7);
  ASSERT_EQ(quarn_stmt_bind_result(s_, b.binds.data()), 0);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(b.nulls, (std::vector<char>{1, 0, 0, 0, 0, 1, 1}));
  // A NULL column has no bytes in the row and its buffer is not written: the four values go to
  // columns 1 to 4, and the other entries keep -1.
  EXPECT_EQ(b.values, (std::vector<int32_t>{-1, 11, 22, 33, 44, -1, -1}));
  EXPECT_EQ(quarn_stmt_fetch(s_), QUARN_NO_DATA);
}

// One malformed row for a result of two columns. The first column is an int in each case;
// `column_type` is the type of the second, which selects the decoder that meets the bad bytes.
struct HostileRow {
  const char *name;
  uint32_t column_type;
  std::string row;
};

// gtest names a case by this instead of dumping its bytes (padding included).
void PrintTo(const HostileRow &c, std::ostream *os) { *os << c.name; }

class HostileRows : public Executed, public ::testing::WithParamInterface<HostileRow> {};

// The malformed row comes first and a good one follows, so there is still something unread when
// the fetch fails. The text buffer is far larger than any honest value here, so the failure cannot
// be mistaken for truncation.
TEST_P(HostileRows, AreMalformedAndNeverReadPastTheRow) {
  const HostileRow &h = GetParam();
  prepare({column_def("a", TYPE_INT), column_def("b", h.column_type, 32)});
  execute({h.row, binary_row({le32(1), lenenc_text("ok")})});
  int32_t a = 0;
  char b[64];
  QUARN_BIND binds[2] = {};
  binds[0].buffer_type = TYPE_INT;
  binds[0].buffer = &a;
  binds[1].buffer_type = TYPE_VARSTRING;
  binds[1].buffer = b;
  binds[1].buffer_length = sizeof(b);
  ASSERT_EQ(quarn_stmt_bind_result(s_, binds), 0);
  EXPECT_EQ(quarn_stmt_fetch(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_MALFORMED_PACKET));
  // The failed fetch leaves no result behind, and the rest of the rows go with a reset.
  EXPECT_EQ(quarn_stmt_fetch(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NO_RESULT_SET));
  // Freeing the result reads the remaining row and the EOF off the connection. Without that the
  // handle would not be ready for another command.
  EXPECT_EQ(quarn_stmt_free_result(s_), 0);
  EXPECT_EQ(w_.handle()->status, QUARN_STATUS_READY);
}

// Storing copies rows without decoding them, so it succeeds and the error appears only when the
// fetch reaches the second row. The good row also suits the date and time types: "ok" with its
// prefix is a value of 2 bytes, a short form that stays within the row.
TEST_P(HostileRows, AreMalformedWhenStoredToo) {
  const HostileRow &h = GetParam();
  prepare({column_def("a", TYPE_INT), column_def("b", h.column_type, 32)});
  execute({binary_row({le32(1), lenenc_text("ok")}), h.row});
  ASSERT_EQ(quarn_stmt_store_result(s_), 0) << quarn_stmt_error(s_);
  int32_t a = 0;
  char b[64];
  QUARN_BIND binds[2] = {};
  binds[0].buffer_type = TYPE_INT;
  binds[0].buffer = &a;
  binds[1].buffer_type = TYPE_VARSTRING;
  binds[1].buffer = b;
  binds[1].buffer_length = sizeof(b);
  ASSERT_EQ(quarn_stmt_bind_result(s_, binds), 0);
  xo_bool on = 1;
  // Set after the rows were stored, so quarn_stmt_store_result has not measured them with this
  // attribute on. The measuring is called directly below.
  ASSERT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_UPDATE_MAX_LENGTH, &on), 0);
  EXPECT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(quarn_stmt_fetch(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_MALFORMED_PACKET));
  // Measuring the stored rows stops at the bad value as well.
  quarn_stmt_data_seek(s_, 0);
  // The node after the first is the malformed row. Nothing is returned to compare; the call has to
  // come back without running over the end of the row.
  stmt_measure_row(s_, s_->stored.data->next);
}

// Two zero bytes at the start are the row header and the bitmap of two columns, (2 + 9) / 8 = 1
// byte, with no NULLs. NoBitmap lacks the second one. IntegerCutShort already fails in the first
// column, with 2 of 4 bytes; the later cases carry a complete int and break in the second.
// TextLongerThanRow announces 10 bytes and has 3, DatetimeCutShort announces 11 and has 4.
// HugeLength announces 2^63 - 1, so adding the length to a pointer could wrap where comparing it
// with the bytes left does not.
const HostileRow kHostileRows[] = {
    {"NoBitmap", TYPE_VARSTRING, std::string(1, '\0')},
    {"IntegerCutShort", TYPE_VARSTRING, std::string(2, '\0') + "\x01\x02"},
    {"TextLongerThanRow", TYPE_VARSTRING,
     std::string(2, '\0') + le32(1) +
         "\x0a"
         "abc"},
    {"LengthPrefixCut", TYPE_VARSTRING, std::string(2, '\0') + le32(1) + "\xfc\x01"},
    {"NullMarkerAsLength", TYPE_VARSTRING, std::string(2, '\0') + le32(1) + "\xfb"},
    {"HugeLength", TYPE_BLOB,
     std::string(2, '\0') + le32(1) +
         "\xfe\xff\xff\xff\xff\xff\xff\xff\x7f"
         "x"},
    {"DatetimeCutShort", TYPE_DATETIME, std::string(2, '\0') + le32(1) + "\x0b\xe8\x07\x01\x1f"},
    {"TimeWithoutBytes", TYPE_TIME, std::string(2, '\0') + le32(1) + "\x0c"},
    {"ValueMissing", TYPE_DATE, std::string(2, '\0') + le32(1)},
};

// Runs both parameterized tests over the nine rows, 18 cases in all. The names become part of the
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rows, HostileRows, ::testing::ValuesIn(kHostileRows),
                         [](const ::testing::TestParamInfo<HostileRow> &param_info) {
                           return param_info.param.name;
                         });

// The length byte decides how much of the value is present. Bytes E8 07 are 0x07E8 = 2024 and
// nothing follows, so the month reads as 0; a length of 0 makes the whole value zero. The explicit
// sizes given to std::string keep the zero byte, at which a plain literal would end.
TEST_F(Executed, ShortDateFormsReadMissingPartsAsZero) {
  prepare({column_def("d", TYPE_DATETIME, 19)});
  // A datetime of 2 bytes is not a full date, but it stays within the row.
  execute({binary_row({std::string("\x02\xe8\x07", 3)}), binary_row({std::string("\x00", 1)})});
  QUARN_TIME t;
  // Filled with a pattern so that a part the reader skipped would show up as 0x5A5A5A5A instead of
  // passing for zero.
  std::memset(&t, 0x5A, sizeof(t));
  QUARN_BIND b{};
  b.buffer_type = TYPE_DATETIME;
  b.buffer = &t;
  ASSERT_EQ(quarn_stmt_bind_result(s_, &b), 0);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.month, 0u);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  // The buffer still holds 2024 from the first row, so this also checks that an empty value
  // overwrites what an earlier fetch left.
  EXPECT_EQ(t.year, 0u);
  EXPECT_EQ(t.kind, TIME_KIND_DATETIME);
}

TEST_F(Executed, TruncationIsReportedOnlyWhenAskedFor) {
  for (xo_bool report : {1, 0}) {
    // Set on the handle before prepare() creates the statement, so each pass tests a fresh
    // statement under its own setting.
    quarn_options(w_.handle(), QUARN_OPT_REPORT_DATA_TRUNCATION, &report);
    prepare({column_def("s", TYPE_VARSTRING, 32)});
    execute({binary_row({lenenc_text("abcdef")})});
    char buffer[3];
    uint32_t length = 0;
    xo_bool error = 0;
    QUARN_BIND b{};
    b.buffer_type = TYPE_VARSTRING;
    b.buffer = buffer;
    b.buffer_length = sizeof(buffer);
    b.length = &length;
    b.error = &error;
    ASSERT_EQ(quarn_stmt_bind_result(s_, &b), 0);
    // Six characters meet a buffer of three. The option changes only the return code: the error
    // flag is set and the length is the full 6 in both passes.
    EXPECT_EQ(quarn_stmt_fetch(s_), report ? QUARN_DATA_TRUNCATED : 0);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(quarn_stmt_errno(s_), 0u) << "truncation is never an error of the statement";
    quarn_stmt_close(s_);
    // TearDown would otherwise close the last statement again.
    s_ = nullptr;
  }
}

// Follows one position through two stored rows. Reaching the end is a lasting state, not an error,
// and a seek is what leaves it.
TEST_F(Executed, EndOfRowsRepeatsUntilStoredRowsAreRewound) {
  prepare({column_def("i", TYPE_INT)});
  execute({binary_row({le32(1)}), binary_row({le32(2)})});
  EXPECT_EQ(quarn_stmt_num_rows(s_), 0u) << "unbuffered rows are not counted";
  ASSERT_EQ(quarn_stmt_store_result(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(quarn_stmt_num_rows(s_), 2u);
  EXPECT_EQ(quarn_stmt_affected_rows(s_), 2u);
  EXPECT_EQ(w_.handle()->status, QUARN_STATUS_READY);
  IntBinds b(1);
  ASSERT_EQ(quarn_stmt_bind_result(s_, b.binds.data()), 0);
  // The position is that of the row the next fetch will read: taken before the first fetch it
  // denotes row 1, after it row 2.
  QUARN_ROW_OFFSET first = quarn_stmt_row_tell(s_);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  QUARN_ROW_OFFSET second = quarn_stmt_row_tell(s_);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(b.values[0], 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(quarn_stmt_fetch(s_), QUARN_NO_DATA);
  quarn_stmt_data_seek(s_, 5);  // past the end: nothing to read
  EXPECT_EQ(quarn_stmt_fetch(s_), QUARN_NO_DATA);
  quarn_stmt_data_seek(s_, 0);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(b.values[0], 1);
  // A row seek returns the position it replaces. One fetch after the rewind that is already
  // `second`, so the first call changes nothing; the next one moves to `first` and again returns
  // `second`.
  EXPECT_EQ(quarn_stmt_row_seek(s_, second), second);
  EXPECT_EQ(quarn_stmt_row_seek(s_, first), second);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(b.values[0], 1);
}

// Reads single columns again from the current row, with a binding of their own. The ordinary fetch
// only has to make a row current: its 8-byte buffer is too small for ten characters, so it reports
// truncation, and the row can still be read.
TEST_F(Executed, FetchColumnHonoursOffsetAndReportsFullLength) {
  prepare({column_def("s", TYPE_VARSTRING, 32), column_def("n", TYPE_INT)});
  execute({binary_row({lenenc_text("abcdefghij"), std::nullopt})});
  char text[8];
  QUARN_BIND r[2] = {};
  r[0].buffer_type = TYPE_VARSTRING;
  r[0].buffer = text;
  r[0].buffer_length = sizeof(text);
  r[1].buffer_type = TYPE_NULL;
  ASSERT_EQ(quarn_stmt_bind_result(s_, r), 0);
  char piece[4];
  uint32_t length = 0;
  xo_bool is_null = 2, error = 2;
  QUARN_BIND b{};
  b.buffer_type = TYPE_VARSTRING;
  b.buffer = piece;
  b.buffer_length = sizeof(piece);
  b.length = &length;
  b.is_null = &is_null;
  b.error = &error;
  EXPECT_EQ(quarn_stmt_fetch_column(s_, &b, 0, 0), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NO_ROW_FETCHED));
  ASSERT_EQ(quarn_stmt_fetch(s_), QUARN_DATA_TRUNCATED);
  // Offset 3 of "abcdefghij" leaves seven characters for a buffer of four: "defg" is copied and
  // the error flag set. The length stays that of the whole value, 10, not of the remaining part,
  // so a caller can work out how many pieces to ask for.
  ASSERT_EQ(quarn_stmt_fetch_column(s_, &b, 0, 3), 0);
  EXPECT_EQ(std::string(piece, 4), "defg");
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(is_null, 0);
  std::memset(piece, 'x', sizeof(piece));
  // Offset 12 lies beyond the ten characters. That is not an error: the buffer gets an empty
  // string, and nothing counts as truncated.
  ASSERT_EQ(quarn_stmt_fetch_column(s_, &b, 0, 12), 0);
  EXPECT_EQ(piece[0], '\0');
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(quarn_stmt_fetch_column(s_, &b, 1, 0), 0);
  EXPECT_EQ(is_null, 1);
  // Columns are numbered from 0, so 2 is the first invalid one of two.
  EXPECT_EQ(quarn_stmt_fetch_column(s_, &b, 2, 0), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_INVALID_PARAMETER_NUMBER));
}

TEST_F(Executed, MaxLengthIsMeasuredWithoutBindingResults) {
  prepare({column_def("s", TYPE_VARSTRING, 32), column_def("n", TYPE_INT)});
  execute({binary_row({lenenc_text("abc"), le32(1)}),
           binary_row({lenenc_text("abcdefg"), std::nullopt}),
           binary_row({std::nullopt, le32(2)})});
  xo_bool on = 1;
  // Has to come before quarn_stmt_store_result, which does the measuring while the attribute is
  // on.
  ASSERT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_UPDATE_MAX_LENGTH, &on), 0);
  ASSERT_EQ(quarn_stmt_store_result(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(s_->fields[0].max_length, 7u);
  // The int column reports 11, also the length column_def declares by default, rather than the
  // single digit its values need. For text the longest value counts, and the NULL in the third row
  // adds nothing.
  EXPECT_EQ(s_->fields[1].max_length, 11u);
  EXPECT_EQ(s_->results_bound, 0);
  // With nothing bound the fetch still succeeds and moves on to the next row.
  EXPECT_EQ(quarn_stmt_fetch(s_), 0);
  QUARN_RES *meta = quarn_stmt_result_metadata(s_);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(quarn_num_fields(meta), 2u);
  EXPECT_EQ(quarn_fetch_field_direct(meta, 0)->max_length, 7u);
  quarn_free_result(meta);
}

// The statement was prepared with two columns and the execute announces three. The rows are
// already on their way when the mismatch is noticed, so they must be read and dropped before the
// connection can be used again.
TEST_F(Executed, ChangedColumnCountAtExecuteFailsAndResetDiscardsTheRows) {
  prepare({column_def("a", TYPE_INT), column_def("b", TYPE_INT)});
  std::vector<std::string> three{column_def("a", TYPE_INT), column_def("b", TYPE_INT),
                                 column_def("c", TYPE_INT)};
  w_.feed(result_reply(three, {binary_row({le32(1), le32(2), le32(3)})}));
  EXPECT_EQ(quarn_stmt_execute(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NEW_STMT_METADATA));
  IntBinds b(2);
  // Binding still works after the failed execute, since it goes by the two prepared columns. The
  // same binding serves the successful fetch at the end, after the reset.
  ASSERT_EQ(quarn_stmt_bind_result(s_, b.binds.data()), 0);
  EXPECT_EQ(quarn_stmt_fetch(s_), 1) << "rows of other metadata are not decoded";
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_NO_RESULT_SET));
  EXPECT_EQ(w_.handle()->status, QUARN_STATUS_READY) << "the failed fetch discarded the rows";
  // The reset is a command with an answer of its own, so an OK packet has to be waiting for it.
  w_.feed(packets({ok_packet()}));
  EXPECT_EQ(quarn_stmt_reset(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(w_.handle()->status, QUARN_STATUS_READY);
  w_.take_sent();
  w_.feed(result_reply(columns_, {binary_row({le32(5), le32(6)})}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(b.values, (std::vector<int32_t>{5, 6}));
}

// Rows that are not stored occupy the connection, and the handle remembers whose they are through
// a pointer to that statement's cancel flag. Another statement that needs the connection drains
// the rows and sets the flag, so the owner learns of it at its next fetch. The second statement is
// prepared before the execute because its own prepare would need the connection too.
TEST_F(Executed, ClosingAnotherStatementCancelsThesePendingRows) {
  prepare({column_def("i", TYPE_INT)});
  QUARN_STMT *other = quarn_stmt_init(w_.handle());
  w_.feed(prepare_reply(8, {column_def("i", TYPE_INT)}, 0));
  ASSERT_EQ(quarn_stmt_prepare(other, "SELECT", 6), 0);
  execute({binary_row({le32(1)}), binary_row({le32(2)})});
  IntBinds b(1);
  ASSERT_EQ(quarn_stmt_bind_result(s_, b.binds.data()), 0);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(w_.handle()->unbuffered_fetch_owner, &s_->fetch_cancelled);
  EXPECT_EQ(quarn_stmt_close(other), 0);
  // Only the close command goes out, and no reply is fed for it: closing a statement does not wait
  // for an answer.
  EXPECT_EQ(w_.take_sent(), command(CMD_CLOSE_STMT, le32(8)));
  EXPECT_EQ(s_->fetch_cancelled, 1);
  EXPECT_EQ(quarn_stmt_fetch(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_FETCH_CANCELED));
}

// The statement's own rows are drained before the close is sent. The owner pointer must be cleared
// as well, since it points into the record being closed.
TEST_F(Executed, ClosingWithOwnRowsPendingDiscardsThem) {
  prepare({column_def("i", TYPE_INT)});
  execute({binary_row({le32(1)}), binary_row({le32(2)})});
  quarn_stmt_close(s_);
  s_ = nullptr;
  EXPECT_EQ(w_.take_sent(), command(CMD_CLOSE_STMT, le32(7)));
  EXPECT_EQ(w_.handle()->unbuffered_fetch_owner, nullptr);
  EXPECT_EQ(w_.handle()->status, QUARN_STATUS_READY);
  EXPECT_EQ(w_.handle()->stmts, nullptr);
}

TEST_F(Executed, LostConnectionWhileReadingRows) {
  prepare({column_def("i", TYPE_INT)});
  execute({binary_row({le32(1)})}, /*with_end=*/false);  // the server goes away after one row
  IntBinds b(1);
  ASSERT_EQ(quarn_stmt_bind_result(s_, b.binds.data()), 0);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(quarn_stmt_fetch(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_SERVER_LOST));
  // The statement is detached from the handle, so the execute that follows fails with the same
  // error and has no connection to try.
  EXPECT_EQ(s_->connection, nullptr);
  EXPECT_EQ(quarn_stmt_execute(s_), 1);
  EXPECT_EQ(quarn_stmt_errno(s_), uint32_t(CERR_SERVER_LOST));
}

// With a cursor the execute reply ends after the column definitions, and rows arrive in batches on
// request. The fetch sends a command only when its batch is used up: rows 1 and 2 cost one round
// trip, row 3 another, and the flag on the final EOF saves a third.
TEST_F(Executed, CursorFetchesBatchesOfPrefetchRows) {
  prepare({column_def("i", TYPE_INT)});
  uint32_t cursor = CURSOR_TYPE_READ_ONLY, prefetch = 2;
  ASSERT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_CURSOR_TYPE, &cursor), 0);
  ASSERT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_PREFETCH_ROWS, &prefetch), 0);
  w_.feed(packets({lenenc(1), column_def("i", TYPE_INT),
                   eof_packet(SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_CURSOR_OPEN)}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  // The execute asked for a read-only cursor.
  EXPECT_EQ(w_.take_sent().substr(4, 6), std::string("\x17\x07\x00\x00\x00\x01", 6));
  EXPECT_EQ(w_.handle()->status, QUARN_STATUS_READY);
  IntBinds b(1);
  ASSERT_EQ(quarn_stmt_bind_result(s_, b.binds.data()), 0);
  w_.feed(packets({binary_row({le32(1)}), binary_row({le32(2)}),
                   eof_packet(SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_CURSOR_OPEN)}));
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(w_.take_sent(), command(CMD_FETCH, le32(7) + le32(2)));
  EXPECT_EQ(quarn_stmt_num_rows(s_), 2u);
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(b.values[0], 2);
  EXPECT_EQ(w_.take_sent(), "") << "the batch is used up before the next round trip";
  w_.feed(packets(
      {binary_row({le32(3)}), eof_packet(SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_LAST_ROW_SENT)}));
  ASSERT_EQ(quarn_stmt_fetch(s_), 0);
  EXPECT_EQ(b.values[0], 3);
  // The count is that of the current batch, not of all rows so far: 2 before, 1 now.
  EXPECT_EQ(quarn_stmt_num_rows(s_), 1u);
  w_.take_sent();
  EXPECT_EQ(quarn_stmt_fetch(s_), QUARN_NO_DATA);
  EXPECT_EQ(w_.take_sent(), "") << "the last batch was marked: no round trip";
}

// Storing ignores the batch size and asks for the largest count four bytes can hold, so a single
// round trip brings the rest.
TEST_F(Executed, StoringFromACursorAsksForAllRemainingRows) {
  prepare({column_def("i", TYPE_INT)});
  uint32_t cursor = CURSOR_TYPE_READ_ONLY;
  ASSERT_EQ(quarn_stmt_attr_set(s_, STMT_ATTR_CURSOR_TYPE, &cursor), 0);
  w_.feed(packets({lenenc(1), column_def("i", TYPE_INT),
                   eof_packet(SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_CURSOR_OPEN)}));
  ASSERT_EQ(quarn_stmt_execute(s_), 0) << quarn_stmt_error(s_);
  w_.take_sent();
  w_.feed(packets({binary_row({le32(1)}), binary_row({le32(2)}), binary_row({le32(3)}),
                   eof_packet(SERVER_STATUS_AUTOCOMMIT | SERVER_STATUS_LAST_ROW_SENT)}));
  ASSERT_EQ(quarn_stmt_store_result(s_), 0) << quarn_stmt_error(s_);
  EXPECT_EQ(w_.take_sent(), command(CMD_FETCH, le32(7) + le32(0xFFFFFFFFu)));
  EXPECT_EQ(quarn_stmt_num_rows(s_), 3u);
}

}  // namespace
}  // namespace stmt_test
