// Listings that wrap simple server commands: databases, tables, columns and connections.
#include <cstring>

#include "client/client.h"
#include "net/packet.h"

namespace {

// Sends listing requests and turns each reply into a QUARN_RES. Databases and tables go out as SQL
// text through run_listing and the ordinary query path. Columns and connections have command codes
// of their own, so their replies are unpacked here: read_rows fetches the definition rows and
// unpack_fields_checked turns them into fields allocated in handle->field_alloc. The column
// listing ends with those definitions, while the process list goes on to fetch its rows with
// quarn_store_result.
constexpr size_t kListingBuffer = 256;

// Appends " like '<pattern>'" with quotes and backslashes escaped; a pattern too long for the
// buffer is cut and ends with the wildcard.
void append_pattern(char *buffer, size_t used, const char *pattern) {
  char *to = buffer + used;
  if (pattern != nullptr && *pattern != '\0') {
    static const char like[] = " like '";
    memcpy(to, like, sizeof(like) - 1);
    to += sizeof(like) - 1;
    const char *from = pattern;
    // Stopping at 250 leaves room for the tail: an escaped character started at offset 249 ends at
    // 250, then the wildcard, the quote and the terminator take 251 to 253 of the 256 bytes.
    while (*from != '\0' && to < buffer + 250) {
      if (*from == '\\' || *from == '\'') *to++ = '\\';
      *to++ = *from++;
    }
    if (*from != '\0') *to++ = '%';
    *to++ = '\'';
  }
  *to = '\0';
}

QUARN_RES *run_listing(QUARN *handle, const char *statement, const char *pattern) {
  char buffer[kListingBuffer];
  size_t used = strlen(statement);
  memcpy(buffer, statement, used);
  append_pattern(buffer, used, pattern);
  if (quarn_query(handle, buffer) != 0) return nullptr;
  return quarn_store_result(handle);
}

}  // namespace

extern "C" {

QUARN_RES *quarn_list_dbs(QUARN *handle, const char *pattern) {
  return run_listing(handle, "show databases", pattern);
}

QUARN_RES *quarn_list_tables(QUARN *handle, const char *pattern) {
  return run_listing(handle, "show tables", pattern);
}

QUARN_FIELD *list_fields(QUARN *handle) {
  uint32_t items = (handle->server_capabilities & CAP_PROTOCOL_41) != 0 ? 8 : 6;
  QUARN_DATA *rows = quarn::methods_of(handle)->read_rows(handle, nullptr, items);
  if (rows == nullptr) return nullptr;
  handle->field_count = static_cast<uint32_t>(rows->rows);
  uint32_t error = 0;
  QUARN_FIELD *fields = quarn::unpack_fields_checked(
      rows, &handle->field_alloc, handle->field_count, 1, handle->server_capabilities, &error);
  if (fields == nullptr) quarn::report_unpack_failure(handle, error);
  return fields;
}

QUARN_RES *quarn_list_fields(QUARN *handle, const char *table, const char *pattern) {
  unsigned char argument[128 + 1 + 128];
  size_t table_length = table != nullptr ? strnlen(table, 128) : 0;
  size_t pattern_length = pattern != nullptr ? strnlen(pattern, 128) : 0;
  if (table_length != 0) memcpy(argument, table, table_length);
  argument[table_length] = '\0';
  if (pattern_length != 0) memcpy(argument + table_length + 1, pattern, pattern_length);
  free_old_query(handle);
  if (simple_command(handle, CMD_FIELD_LIST, argument,
                     static_cast<uint32_t>(table_length + 1 + pattern_length), 1))
    return nullptr;
  QUARN_FIELD *fields = quarn::methods_of(handle)->list_fields(handle);
  if (fields == nullptr) return nullptr;
  auto *result =
      static_cast<QUARN_RES *>(xo_malloc(sizeof(QUARN_RES), XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (result == nullptr) {
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  result->methods = quarn::methods_of(handle);
  result->field_alloc = handle->field_alloc;
  init_root(&handle->field_alloc, 8192, 0);
  handle->fields = nullptr;
  result->field_count = handle->field_count;
  result->fields = fields;
  result->eof = 1;
  return result;
}

QUARN_RES *quarn_list_processes(QUARN *handle) {
  if (simple_command(handle, CMD_PROCESS_INFO, nullptr, 0, 0)) return nullptr;
  free_old_query(handle);
  const unsigned char *p = handle->net.read_pos;
  const unsigned char *end = p + handle->packet_length;
  uint64_t columns = 0;
  bool is_null = false;
  if (!quarn::net_field_length_checked(&p, end, &columns, &is_null) || is_null || columns == 0 ||
      columns > 0xFFFFu) {
    quarn::reply_out_of_step(handle, CERR_MALFORMED_PACKET);
    return nullptr;
  }
  uint32_t items = (handle->server_capabilities & CAP_PROTOCOL_41) != 0 ? 7 : 5;
  QUARN_DATA *rows = quarn::methods_of(handle)->read_rows(handle, nullptr, items);
  if (rows == nullptr) return nullptr;
  uint32_t error = 0;
  handle->fields =
      quarn::unpack_fields_checked(rows, &handle->field_alloc, static_cast<uint32_t>(columns), 0,
                                   handle->server_capabilities, &error);
  if (handle->fields == nullptr) {
    quarn::report_unpack_failure(handle, error);
    return nullptr;
  }
  handle->status = QUARN_STATUS_GET_RESULT;
  handle->field_count = static_cast<uint32_t>(columns);
  return quarn_store_result(handle);
}

}  // extern "C"
