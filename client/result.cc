// Result handles: storing a result, reading it unbuffered, fetching rows, the cursors and the
// accessors, and releasing a result (flushing what an unbuffered one left unread).
#include <cstring>
#include <utility>

#include "client/client.h"
#include "client/row_walk.h"

namespace {

// A result record with room for the lengths of one row right behind it.
QUARN_RES *new_result(uint32_t columns, size_t extra) {
  // One length more than there are columns: the slot lengths[columns] carries the marker that
  // finish_row_lengths tests. The zero fill matters too, since a new record must start with no
  // rows, no handle and a clear cancelled flag.
  size_t size = sizeof(QUARN_RES) + sizeof(uint32_t) * (size_t(columns) + 1) + extra;
  auto *result = static_cast<QUARN_RES *>(xo_malloc(size, XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (result != nullptr) result->lengths = reinterpret_cast<uint32_t *>(result + 1);
  return result;
}

// Moves the pending metadata (and its arena) from the connection to the result.
void take_fields(QUARN_RES *result, QUARN *h) {
  // The arena is copied by value, so ownership moves with it. Without the init_root below, both
  // records would refer to the same blocks. The connection keeps its field_count, which
  // quarn_field_count still reads afterwards.
  result->fields = h->fields;
  result->field_alloc = h->field_alloc;
  result->field_count = h->field_count;
  h->fields = nullptr;
  init_root(&h->field_alloc, 8192, 0);
}

// Ends an unbuffered result: after its last row, an error, or with the connection taken over.
[[gnu::noinline]] QUARN_ROW finish_unbuffered(QUARN_RES *result, QUARN *k) {
  // With eof set and the handle cleared, later fetches return null without touching the
  // connection, and quarn_free_result has nothing to flush.
  result->eof = 1;
  k->status = QUARN_STATUS_READY;
  // Another result may have registered its flag since, so only this result's own registration is
  // removed.
  if (k->unbuffered_fetch_owner == &result->unbuffered_fetch_cancelled)
    k->unbuffered_fetch_owner = nullptr;
  result->handle = nullptr;
  return nullptr;
}

// The connection went on to another command (or the result was cancelled): no more rows.
[[gnu::noinline]] QUARN_ROW refuse_unbuffered_fetch(QUARN_RES *result, QUARN *k) {
  set_quarn_error(
      k, result->unbuffered_fetch_cancelled ? CERR_FETCH_CANCELED : CERR_COMMANDS_OUT_OF_SYNC,
      quarn::kSqlstateGeneral);
  return finish_unbuffered(result, k);
}

// One unbuffered row, an instance per width so that the walk is unrolled in place.
template <uint32_t kColumns>
QUARN_ROW fetch_unbuffered(QUARN_RES *result, QUARN *k) {
  // Both the end of the rows (1) and an error (-1) leave here as a null row; only the error is
  // recorded on the handle. The row count grows with each fetch, so it is the full total only
  // after the last row.
  if (quarn::read_row_in_place<kColumns>(k, result->field_count, result->row, result->lengths) == 0)
      [[likely]] {
    result->row_count++;
    return result->current_row = result->row;
  }
  return finish_unbuffered(result, k);
}

using FetchUnbuffered = QUARN_ROW (*)(QUARN_RES *, QUARN *);

// Entry n holds the instance for n columns, because the sequence runs from 0 to kUnrolledColumns.
// With the limit at 16, 5 columns use entry 5, while 20 columns use entry 0 and its plain counted
// loop.
template <size_t... kCounts>
constexpr FetchUnbuffered kFetchUnbuffered[] = {&fetch_unbuffered<kCounts>...};

template <size_t... kCounts>
FetchUnbuffered fetch_unbuffered_for(uint32_t columns, std::index_sequence<kCounts...>) {
  return kFetchUnbuffered<kCounts...>[quarn::unrolled_entry(columns)];
}

FetchUnbuffered fetch_unbuffered_for(uint32_t columns) {
  return fetch_unbuffered_for(columns, std::make_index_sequence<quarn::kUnrolledColumns + 1>());
}

}  // namespace

extern "C" {

// The result is read from last_used_con, since a routed query may have gone to another member of
// the ring. Null without a new error means that no metadata is pending, as after a result was
// already taken.
QUARN_RES *quarn_store_result(QUARN *handle) {
  QUARN *h = handle->last_used_con;
  if (h->fields == nullptr) return nullptr;
  if (h->status != QUARN_STATUS_GET_RESULT) {
    set_quarn_error(h, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return nullptr;
  }
  h->status = QUARN_STATUS_READY;
  QUARN_RES *result = new_result(h->field_count, 0);
  if (result == nullptr) {
    set_quarn_error(h, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  result->methods = quarn::methods_of(h);
  result->eof = 1;
  // read_rows still needs the metadata on the connection, so take_fields waits until it has
  // succeeded. On failure the result owns nothing else yet and only its record is freed.
  result->data = result->methods->read_rows(h, h->fields, h->field_count);
  if (result->data == nullptr) {
    xo_no_flags_free(result);
    return nullptr;
  }
  h->affected_rows = result->row_count = result->data->rows;
  result->data_cursor = result->data->data;
  take_fields(result, h);
  h->unbuffered_fetch_owner = nullptr;
  return result;
}

QUARN_RES *use_result(QUARN *handle) {
  QUARN *h = handle->last_used_con;
  if (h->fields == nullptr) return nullptr;
  if (h->status != QUARN_STATUS_GET_RESULT) {
    set_quarn_error(h, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return nullptr;
  }
  // One pointer more than the columns, because split_row stores the end of the last value in
  // row[columns]. The further pointer's size in the allocation is room for the alignment below.
  size_t row_size = sizeof(char *) * (size_t(h->field_count) + 1);
  QUARN_RES *result = new_result(h->field_count, row_size + sizeof(char *));
  if (result == nullptr) {
    // Reported, so that a caller can tell it from "no result pending".
    set_quarn_error(h, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  // The row array follows the lengths, aligned for pointers.
  uintptr_t row_at = reinterpret_cast<uintptr_t>(result->lengths + h->field_count + 1);
  // Rounds up to the next multiple of the pointer alignment: with 8, an address ending in 12 moves
  // to 16, and 16 stays put.
  row_at = (row_at + alignof(char *) - 1) & ~uintptr_t(alignof(char *) - 1);
  result->row = reinterpret_cast<QUARN_ROW>(row_at);
  result->methods = quarn::methods_of(h);
  take_fields(result, h);
  result->current_field = 0;
  result->handle = h;
  result->current_row = nullptr;
  h->status = QUARN_STATUS_USE_RESULT;
  // The connection keeps a pointer into this record, through which the fetch can be cancelled; it
  // has to be cleared before the record is freed.
  h->unbuffered_fetch_owner = &result->unbuffered_fetch_cancelled;
  return result;
}

QUARN_RES *quarn_use_result(QUARN *handle) { return quarn::methods_of(handle)->use_result(handle); }

QUARN_ROW quarn_fetch_row(QUARN_RES *result) {
  // Stored rows come from the linked list without any I/O; the cursor already points at the row
  // after the one returned.
  if (result->data != nullptr) {
    QUARN_ROWS *next = result->data_cursor;
    if (next == nullptr) {
      result->current_row = nullptr;
      return nullptr;
    }
    result->data_cursor = next->next;
    return result->current_row = next->data;
  }
  if (result->eof || result->handle == nullptr) return nullptr;
  QUARN *k = result->handle;
  if (k->status != QUARN_STATUS_USE_RESULT) [[unlikely]]
    return refuse_unbuffered_fetch(result, k);
  return fetch_unbuffered_for(result->field_count)(result, k);
}

// Unbuffered lengths may be worked out only now, from neighbouring pointers: values starting at
// offsets 1 and 5 give 5 - 1 - 1 = 3, the last 1 being the NUL. A repeated call finds the marker
// cleared and keeps the lengths.
uint32_t *quarn_fetch_lengths(QUARN_RES *result) {
  if (result->current_row == nullptr) return nullptr;
  if (result->data != nullptr)
    result->methods->fetch_lengths(result->lengths, result->current_row, result->field_count);
  else
    quarn::finish_row_lengths(result->lengths, result->current_row, result->field_count);
  return result->lengths;
}

// Unread rows are dropped up to the end packet, so that the next reply starts at a packet
// boundary. Bytes 1-2 hold the warnings and bytes 3-4 the status, hence the minimum of 5.
void flush_use_result(QUARN *handle) {
  for (;;) {
    uint32_t length = cli_safe_read(handle);
    if (length == packet_error) return;
    const unsigned char *p = handle->net.read_pos;
    if (quarn::is_end_of_rows(p, length)) {
      if ((handle->server_capabilities & CAP_PROTOCOL_41) != 0 && length >= 5) {
        handle->warning_count = quarn::read_le16(p + 1);
        handle->server_status = quarn::read_le16(p + 3);
      }
      return;
    }
  }
}

void quarn_free_result(QUARN_RES *result) {
  if (result == nullptr) return;
  QUARN *k = result->handle;
  if (k != nullptr) {
    // This result's flag is unregistered first, so a pointer still set after the flush belongs to
    // another result, which is then marked cancelled.
    if (k->unbuffered_fetch_owner == &result->unbuffered_fetch_cancelled)
      k->unbuffered_fetch_owner = nullptr;
    if (k->status == QUARN_STATUS_USE_RESULT) {
      result->methods->flush_use_result(k);
      k->status = QUARN_STATUS_READY;
      if (k->unbuffered_fetch_owner != nullptr) *k->unbuffered_fetch_owner = 1;
    }
  }
  // Rows and metadata are reached through the record, so it goes last; the lengths and any row
  // array share its block.
  free_rows(result->data);
  free_root(&result->field_alloc, 0);
  xo_no_flags_free(result);
}

uint64_t quarn_num_rows(QUARN_RES *result) { return result->row_count; }
uint32_t quarn_num_fields(QUARN_RES *result) { return result->field_count; }
xo_bool quarn_eof(QUARN_RES *result) { return result->eof; }
uint32_t quarn_field_count(QUARN *handle) { return handle->last_used_con->field_count; }

QUARN_FIELD *quarn_fetch_field(QUARN_RES *result) {
  if (result->current_field >= result->field_count) return nullptr;
  return &result->fields[result->current_field++];
}

QUARN_FIELD *quarn_fetch_fields(QUARN_RES *result) { return result->fields; }

// The number is not checked: it must be below field_count.
QUARN_FIELD *quarn_fetch_field_direct(QUARN_RES *result, uint32_t number) {
  return &result->fields[number];
}

QUARN_FIELD_OFFSET quarn_field_seek(QUARN_RES *result, QUARN_FIELD_OFFSET offset) {
  QUARN_FIELD_OFFSET previous = result->current_field;
  result->current_field = offset;
  return previous;
}

QUARN_FIELD_OFFSET quarn_field_tell(QUARN_RES *result) { return result->current_field; }

// Walks from the first row, so the cost grows with row_number. A number past the end leaves a null
// cursor, and the next fetch returns null.
void quarn_data_seek(QUARN_RES *result, uint64_t row_number) {
  QUARN_ROWS *row = nullptr;
  if (result->data != nullptr) {
    row = result->data->data;
    for (; row != nullptr && row_number > 0; --row_number) row = row->next;
  }
  result->data_cursor = row;
  result->current_row = nullptr;
}

// The position must come from quarn_row_tell or an earlier seek on the same result. Clearing
// current_row makes quarn_fetch_lengths return null until a row is fetched again.
QUARN_ROW_OFFSET quarn_row_seek(QUARN_RES *result, QUARN_ROW_OFFSET position) {
  QUARN_ROW_OFFSET previous = result->data_cursor;
  result->data_cursor = position;
  result->current_row = nullptr;
  return previous;
}

QUARN_ROW_OFFSET quarn_row_tell(QUARN_RES *result) { return result->data_cursor; }

}  // extern "C"
