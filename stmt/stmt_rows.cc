// Binary result rows: the row readers (unbuffered, stored, cursor batches), unpacking a row into
// the bound buffers, storing and measuring rows, seeks and re-fetching a single column. Every
// value's extent is checked against the row's end before anything reads it.
#include <string.h>

#include "client/client.h"
#include "runtime/memory.h"
#include "stmt/statement.h"

namespace {

// The row bytes of a stored row follow its node in the same allocation.
QUARN_ROWS *node_of(unsigned char *row) { return reinterpret_cast<QUARN_ROWS *>(row) - 1; }

// Where the row handed out by the current reader ends.
const unsigned char *row_end(QUARN_STMT *statement, unsigned char *row) {
  // An unbuffered row still lies in the connection's packet buffer and has no node in front of it.
  // Its end comes from the packet length that unbuffered_fetch recorded, not from node_of.
  if (statement->read_row == read_row_unbuffered && statement->connection != nullptr) {
    const NET &net = statement->connection->net;
    return net.read_pos + statement->connection->packet_length;
  }
  // The node keeps the packet's length, which counts the leading byte that is not stored. A packet
  // of 12 bytes therefore gives a row of 11 bytes, ending at row + 11.
  return row + (node_of(row)->length - 1);
}

void malformed(QUARN_STMT *statement) {
  stmt_set_error(statement, CERR_MALFORMED_PACKET, quarn::kSqlstateGeneral);
}

void drop_stored_rows(QUARN_STMT *statement) {
  free_root(&statement->stored.alloc, XO_KEEP_PREALLOC);
  statement->stored.data = nullptr;
  statement->stored.rows = 0;
  statement->row_cursor = nullptr;
}

bool send_fetch(QUARN_STMT *statement, QUARN *c, uint32_t rows) {
  unsigned char header[8];
  // Four bytes of statement id and four bytes of row count. Only the request is sent here, and the
  // caller must read the rows next or the connection falls out of step.
  quarn::write_le32(header, statement->stmt_id);
  quarn::write_le32(header + 4, rows);
  if (quarn::methods_of(c)->advanced_command(c, CMD_FETCH, header, 8, nullptr, 0, 1, statement)) {
    if (statement->connection != nullptr) stmt_copy_net_error(statement, c);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------------ readers

int read_row_no_result_set(QUARN_STMT *statement, unsigned char **) {
  stmt_set_error(statement, CERR_NO_RESULT_SET, quarn::kSqlstateGeneral);
  return 1;
}

int read_row_no_data(QUARN_STMT *, unsigned char **row) {
  *row = nullptr;
  return QUARN_NO_DATA;
}

int read_row_buffered(QUARN_STMT *statement, unsigned char **row) {
  // The cursor names the next row to hand out, not the current one. Null covers both an empty
  // result and a finished one. The row returned points into stored memory and stays valid until
  // the stored rows are dropped.
  QUARN_ROWS *next = statement->row_cursor;
  if (next == nullptr) {
    *row = nullptr;
    return QUARN_NO_DATA;
  }
  *row = reinterpret_cast<unsigned char *>(next->data);
  statement->row_cursor = next->next;
  // Stored rows are read back long after they were written: ask for the next one early.
  if (next->next != nullptr) __builtin_prefetch(next->next->next);
  return 0;
}

int read_row_unbuffered(QUARN_STMT *statement, unsigned char **row) {
  QUARN *c = statement->connection;
  if (c == nullptr) {
    stmt_set_error(statement, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
    return 1;
  }
  int result = 1;
  // Some other call has taken over the connection. The statement's own flag tells whether its rows
  // were discarded in the process or whether it never had any pending, and the error code follows
  // from that.
  if (c->status != QUARN_STATUS_STATEMENT_RESULT) {
    stmt_set_error(statement,
                   statement->fetch_cancelled ? CERR_FETCH_CANCELED : CERR_COMMANDS_OUT_OF_SYNC,
                   quarn::kSqlstateGeneral);
  } else if (quarn::methods_of(c)->unbuffered_fetch(c, reinterpret_cast<char **>(row))) {
    stmt_copy_net_error(statement, c);
    c->status = QUARN_STATUS_READY;
  } else if (*row == nullptr) {
    c->status = QUARN_STATUS_READY;
    result = QUARN_NO_DATA;
  } else {
    return 0;
  }
  // Reached on failure and at the end of the rows, but not after a row was delivered. The claim is
  // given up only if it is still this statement's, since another reader may have taken the
  // connection by now.
  if (c->unbuffered_fetch_owner == &statement->fetch_cancelled) c->unbuffered_fetch_owner = nullptr;
  return result;
}

int read_row_from_cursor(QUARN_STMT *statement, unsigned char **row) {
  // Rows left in the local batch come first. The last-row flag arrives together with the final
  // batch, so testing it earlier would lose the rows of that batch.
  if (statement->row_cursor != nullptr) return read_row_buffered(statement, row);
  if ((statement->server_status & SERVER_STATUS_LAST_ROW_SENT) != 0) {
    // The flag is cleared once the end has been reported, so that it does not carry over into
    // later use of the statement.
    statement->server_status &= ~SERVER_STATUS_LAST_ROW_SENT;
    *row = nullptr;
    return QUARN_NO_DATA;
  }
  QUARN *c = statement->connection;
  if (c == nullptr) return 1;
  // The previous batch is released before the next is requested, so memory stays bounded by
  // prefetch_rows. Pointers into rows of the old batch are no longer valid from here on.
  drop_stored_rows(statement);
  if (!send_fetch(statement, c, statement->prefetch_rows)) return 1;
  if (quarn::methods_of(c)->read_rows_from_cursor(statement)) return 1;
  statement->server_status = c->server_status;
  // An empty batch leaves the list head null, and the buffered reader then reports the end of the
  // data by itself.
  statement->row_cursor = statement->stored.data;
  return read_row_buffered(statement, row);
}

int unbuffered_fetch(QUARN *handle, char **row) {
  uint32_t length = cli_safe_read(handle);
  if (length == packet_error) return 1;
  // Kept so that the row's end is known when it is unpacked.
  handle->packet_length = length;
  // A leading byte of 254 marks the end of the rows. Otherwise the row handed out starts after
  // that byte, at the NULL bitmap, which is also how stored rows are laid out, so one unpacking
  // routine serves both.
  unsigned char *p = handle->net.read_pos;
  *row = p[0] == 254 ? nullptr : reinterpret_cast<char *>(p + 1);
  return 0;
}

int read_binary_rows(QUARN_STMT *statement) {
  QUARN *owner = statement->connection;
  if (owner == nullptr) {
    stmt_set_error(statement, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
    return 1;
  }
  QUARN *c = owner->last_used_con;
  // New rows are appended after any already stored. quarn_stmt_store_result depends on this when
  // it keeps the unread part of a cursor batch and fetches the rest behind it.
  QUARN_ROWS **link = &statement->stored.data;
  while (*link != nullptr) link = &(*link)->next;
  for (;;) {
    uint32_t length = cli_safe_read(c);
    if (length == packet_error) {
      *link = nullptr;
      if (statement->connection != nullptr) stmt_copy_net_error(statement, statement->connection);
      return 1;
    }
    const unsigned char *p = c->net.read_pos;
    // The leading byte alone does not decide here: the packet must also be shorter than 8 bytes to
    // count as the end marker. Warnings and server status are read only when all 5 bytes they need
    // are present.
    if (p[0] == 254 && length < 8) {
      *link = nullptr;
      if (length >= 5) {
        c->warning_count = quarn::read_le16(p + 1);
        c->server_status = quarn::read_le16(p + 3);
      }
      return 0;
    }
    // Node and row bytes share one allocation, which is what lets node_of step back from a row to
    // its node. The leading byte is dropped, hence length - 1.
    auto *node = static_cast<QUARN_ROWS *>(
        alloc_root(&statement->stored.alloc, sizeof(QUARN_ROWS) + (length - 1)));
    if (node == nullptr) {
      *link = nullptr;
      stmt_set_error(statement, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      return 1;
    }
    node->data = reinterpret_cast<QUARN_ROW>(node + 1);
    node->length = length;
    node->next = nullptr;
    memcpy(node + 1, p + 1, length - 1);
    *link = node;
    link = &node->next;
    statement->stored.rows++;
  }
}

// ------------------------------------------------------------------ unpacking

int stmt_unpack_row(QUARN_STMT *statement, unsigned char *row) {
  const uint32_t columns = statement->field_count;
  if (!statement->results_bound) {
    // No positions are recorded; none from an earlier row may survive either.
    for (uint32_t i = 0; i < columns; ++i) statement->result_binds[i].row_pos = nullptr;
    return 0;
  }
  const unsigned char *end = row_end(statement, row);
  const size_t bitmap_size = quarn::binary_null_bitmap_size(columns);
  // Checked before the first bitmap byte is read, since a short packet would otherwise send the
  // loop beyond the row.
  if (static_cast<size_t>(end - row) < bitmap_size) {
    malformed(statement);
    return 1;
  }
  const unsigned char *null_bits = row;
  unsigned char *value = row + bitmap_size;
  // The first two bits of the bitmap are not used for columns. Column 0 is tested with mask 4 and
  // column 5 with 128. The next shift gives 0x100, so column 6 starts the second byte with mask 1.
  unsigned mask = 4;
  uint32_t truncated = 0;
  for (uint32_t i = 0; i < columns; ++i) {
    QUARN_BIND *bind = &statement->result_binds[i];
    QUARN_FIELD *field = &statement->fields[i];
    *bind->error = 0;
    if ((*null_bits & mask) != 0) {
      bind->row_pos = nullptr;
      *bind->is_null = 1;
    } else {
      size_t extent = 0;
      // Confirms that the whole value lies before the row's end, so the conversion below can read
      // it without checks of its own. It also yields the distance to the next column.
      if (!quarn::binary_value_extent(field->type, value, end, &extent)) {
        // Positions recorded so far point into a row that will not be delivered.
        for (uint32_t k = 0; k <= i; ++k) statement->result_binds[k].row_pos = nullptr;
        malformed(statement);
        return 1;
      }
      *bind->is_null = 0;
      // Remembered so that quarn_stmt_fetch_column can convert the same value again later. Null
      // stands for a column that is NULL in this row.
      bind->row_pos = value;
      unsigned char *position = value;
      // The conversion gets a copy of the position. The loop advances by the checked extent
      // instead, so a converter that reads less than the whole value cannot shift the columns
      // after it.
      bind->fetch_value(bind, field, &position);
      value += extent;
    }
    truncated += *bind->error != 0 ? 1 : 0;
    mask <<= 1;
    if (mask == 0x100) {
      mask = 1;
      ++null_bits;
    }
  }
  // Truncation always shows in each column's error flag, but it changes the return value only if
  // bit 2 of results_bound is set.
  return truncated != 0 && (statement->results_bound & 2) != 0 ? QUARN_DATA_TRUNCATED : 0;
}

void stmt_measure_row(QUARN_STMT *statement, QUARN_ROWS *node) {
  unsigned char *row = reinterpret_cast<unsigned char *>(node->data);
  const unsigned char *end = row + (node->length - 1);
  const uint32_t columns = statement->field_count;
  const size_t bitmap_size = quarn::binary_null_bitmap_size(columns);
  if (static_cast<size_t>(end - row) < bitmap_size) return;  // the fetch reports it
  const unsigned char *null_bits = row;
  unsigned char *value = row + bitmap_size;
  unsigned mask = 4;
  for (uint32_t i = 0; i < columns; ++i) {
    QUARN_FIELD *field = &statement->fields[i];
    if ((*null_bits & mask) == 0) {
      size_t extent = 0;
      if (!quarn::binary_value_extent(field->type, value, end, &extent)) return;
      // Only the text skipper changes anything: it raises max_length to the value's length.
      if (quarn::binary_type(field->type).display_max == quarn::kMeasured) {
        unsigned char *position = value;
        uint64_t n = quarn::checked_value_length(&position);
        if (n > field->max_length) field->max_length = static_cast<uint32_t>(n);
      }
      value += extent;
    }
    mask <<= 1;
    if (mask == 0x100) {
      mask = 1;
      ++null_bits;
    }
  }
}

// ------------------------------------------------------------------ fetching and storing

int quarn_stmt_fetch(QUARN_STMT *statement) {
  unsigned char *row = nullptr;
  // The reader pointer decides where the row comes from: the connection, stored rows or a cursor
  // batch. Execute, store and seek switch it, so this function is the same for all of them.
  int rc = statement->read_row(statement, &row);
  if (rc == 0) rc = stmt_unpack_row(statement, row);
  if (rc == 0 || rc == QUARN_DATA_TRUNCATED) {
    statement->state = STMT_STATE_FETCHED;
    return rc;
  }
  // Back to "prepared" only from a later state: a statement that holds nothing on the server
  // must not start to look as if it did.
  if (statement->state > STMT_STATE_PREPARED) statement->state = STMT_STATE_PREPARED;
  // After the end, repeated fetches keep answering with no data. After a failure they report that
  // there is no result set, and neither case goes back to the connection.
  statement->read_row = rc == QUARN_NO_DATA ? read_row_no_data : read_row_no_result_set;
  // After a failed fetch no further row of this result can be read: rows still pending on the
  // connection are discarded, so that the connection does not stay busy with them.
  QUARN *c = statement->connection;
  if (rc == 1 && c != nullptr && c->unbuffered_fetch_owner == &statement->fetch_cancelled &&
      c->status == QUARN_STATUS_STATEMENT_RESULT) {
    c->unbuffered_fetch_owner = nullptr;
    quarn::methods_of(c)->flush_use_result(c);
    c->status = QUARN_STATUS_READY;
  }
  return rc;
}

int quarn_stmt_store_result(QUARN_STMT *statement) {
  QUARN *owner = statement->connection;
  if (owner == nullptr) {
    stmt_set_error(statement, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
    return 1;
  }
  if (statement->field_count == 0) return 0;
  if (statement->state < STMT_STATE_EXECUTED) {
    stmt_set_error(statement, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  if (statement->last_errno != 0) return 1;
  QUARN *c = owner->last_used_con;
  if (c->status == QUARN_STATUS_READY &&
      (statement->server_status & SERVER_STATUS_CURSOR_OPEN) != 0) {
    // Rows of the current batch already handed out are not handed out again.
    if (statement->row_cursor == nullptr) {
      drop_stored_rows(statement);
    } else {
      statement->stored.data = statement->row_cursor;
      statement->stored.rows = 0;
      for (QUARN_ROWS *r = statement->row_cursor; r != nullptr; r = r->next)
        statement->stored.rows++;
    }
    if (!send_fetch(statement, c, 0xFFFFFFFFu)) return 1;
  } else if (c->status != QUARN_STATUS_STATEMENT_RESULT) {
    stmt_set_error(statement, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  if (statement->update_max_length && !statement->results_bound) {
    memset(statement->result_binds, 0, sizeof(QUARN_BIND) * statement->field_count);
    for (uint32_t i = 0; i < statement->field_count; ++i) {
      statement->result_binds[i].buffer_type = TYPE_NULL;
      statement->result_binds[i].buffer_length = 1;
    }
    if (quarn_stmt_bind_result(statement, statement->result_binds)) return 1;
    statement->results_bound = 0;
  }
  if (quarn::methods_of(c)->read_binary_rows(statement)) {
    drop_stored_rows(statement);
    c->status = QUARN_STATUS_READY;
    return 1;
  }
  if (statement->update_max_length) {
    for (QUARN_ROWS *r = statement->stored.data; r != nullptr; r = r->next)
      stmt_measure_row(statement, r);
  }
  statement->row_cursor = statement->stored.data;
  statement->affected_rows = c->affected_rows = statement->stored.rows;
  statement->read_row = read_row_buffered;
  c->unbuffered_fetch_owner = nullptr;
  c->status = QUARN_STATUS_READY;
  return 0;
}

int quarn_stmt_fetch_column(QUARN_STMT *statement, QUARN_BIND *bind, uint32_t column,
                            uint32_t offset) {
  // Only the state after a successful fetch guarantees recorded positions for the current row. A
  // seek sets the state back, so another fetch is needed before a column can be read.
  if (statement->state < STMT_STATE_FETCHED) {
    stmt_set_error(statement, CERR_NO_ROW_FETCHED, quarn::kSqlstateGeneral);
    return 1;
  }
  if (column >= statement->field_count) {
    stmt_set_error(statement, CERR_INVALID_PARAMETER_NUMBER, quarn::kSqlstateGeneral);
    return 1;
  }
  // An unbuffered row lives in the connection's packet buffer: once another call discarded the
  // rest of the rows, the buffer no longer holds it.
  if (statement->read_row == read_row_unbuffered && statement->fetch_cancelled) {
    stmt_set_error(statement, CERR_FETCH_CANCELED, quarn::kSqlstateGeneral);
    return 1;
  }
  if (bind->error == nullptr) bind->error = &bind->error_slot;
  *bind->error = 0;
  QUARN_BIND *r = &statement->result_binds[column];
  if (r->row_pos != nullptr) {
    // Conversion starts this many bytes into the value, which lets a caller read a long column in
    // pieces: with a 100-byte buffer, offsets 0, 100 and 200 cover 300 bytes.
    bind->offset = offset;
    if (bind->is_null != nullptr) *bind->is_null = 0;
    if (bind->length != nullptr) {
      *bind->length = *r->length;
    } else {
      bind->length = &r->length_slot;
    }
    // A copy again, so the recorded position survives the conversion and the same column can be
    // fetched any number of times.
    unsigned char *position = r->row_pos;
    fetch_with_conversion(bind, &statement->fields[column], &position);
  } else if (bind->is_null != nullptr) {
    *bind->is_null = 1;
  }
  return 0;
}

// ------------------------------------------------------------------ seeks

void quarn_stmt_data_seek(QUARN_STMT *statement, uint64_t row_number) {
  QUARN_ROWS *r = statement->stored.data;
  uint64_t steps = 0;
  // Walks from the first row, so the cost grows with row_number. In a result of 3 rows, seeking to
  // 2 stops at the last row, while seeking to 3 or beyond leaves the cursor null.
  for (; r != nullptr && steps < row_number; ++steps) r = r->next;
  statement->row_cursor = r;
  // The buffered reader is put back because reaching the end earlier had replaced it with one that
  // always answers no data. A seek beyond the rows leaves reader and state unchanged.
  if (steps == row_number && r != nullptr) {
    statement->read_row = read_row_buffered;
    statement->state = STMT_STATE_EXECUTED;
  }
}

QUARN_ROW_OFFSET quarn_stmt_row_seek(QUARN_STMT *statement, QUARN_ROW_OFFSET position) {
  // The old cursor is returned so that a caller can go back to it later. The position must come
  // from this statement's current stored rows, because no check is made here and dropped rows
  // leave old positions dangling.
  QUARN_ROWS *previous = statement->row_cursor;
  statement->row_cursor = position;
  return previous;
}

QUARN_ROW_OFFSET quarn_stmt_row_tell(QUARN_STMT *statement) { return statement->row_cursor; }

// Counts the rows held locally. While a result is read unbuffered nothing is stored, and with a
// cursor this is the size of the current batch rather than of the whole result.
uint64_t quarn_stmt_num_rows(QUARN_STMT *statement) { return statement->stored.rows; }

}  // extern "C"
