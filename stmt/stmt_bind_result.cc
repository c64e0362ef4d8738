// Result binding: the decoder and skipper each bound buffer gets from the table of binary types
// (a direct copy when the column's wire form matches the buffer, the converting decoder
// otherwise), and the extent check every row value passes before it is decoded.
#include <string.h>

#include "client/client.h"
#include "net/packet.h"
#include "runtime/format.h"
#include "stmt/binary_types.h"
#include "stmt/statement.h"

extern "C" {

xo_bool types_binary_compatible(int32_t a, int32_t b) {
  if (a == b) return 1;
  const quarn::WireFamily family = quarn::binary_type(a).family;
  return family != quarn::WireFamily::kNone && family == quarn::binary_type(b).family;
}

xo_bool setup_fetch_functions(QUARN_BIND *bind, QUARN_FIELD *field) {
  // On failure the binding still gets the converting decoder, which reads every value by its
  // column type: a binding left behind by a failed set-up never misreads a row.
  bind->fetch_value = fetch_with_conversion;
  bind->skip_value = quarn::skip_length_encoded;
  const quarn::BinaryType &buffer = quarn::binary_type(bind->buffer_type);
  if (buffer.fetch == nullptr) return 1;
  if (buffer.fetch_length >= 0) *bind->length = static_cast<uint32_t>(buffer.fetch_length);
  const quarn::BinaryType &column = quarn::binary_type(field->type);
  if (column.skip == nullptr) return 1;
  if (types_binary_compatible(bind->buffer_type, field->type)) bind->fetch_value = buffer.fetch;
  bind->skip_value = column.skip;
  if (column.wire_size != 0)
    bind->fixed_size = column.wire_size < 0 ? 0 : uint32_t(column.wire_size);
  if (column.display_max != quarn::kMeasured) field->max_length = uint32_t(column.display_max);
  return 0;
}

xo_bool quarn_stmt_bind_result(QUARN_STMT *statement, QUARN_BIND *binds) {
  if (statement->field_count == 0) {
    stmt_set_error(
        statement,
        statement->state < STMT_STATE_PREPARED ? CERR_STMT_NOT_PREPARED : CERR_NO_STMT_METADATA,
        quarn::kSqlstateGeneral);
    return 1;
  }
  if (binds != statement->result_binds)
    memcpy(statement->result_binds, binds, sizeof(QUARN_BIND) * statement->field_count);
  for (uint32_t i = 0; i < statement->field_count; ++i) {
    QUARN_BIND *b = &statement->result_binds[i];
    if (b->is_null == nullptr) b->is_null = &b->is_null_slot;
    if (b->length == nullptr) b->length = &b->length_slot;
    if (b->error == nullptr) b->error = &b->error_slot;
    b->position = i;
    b->offset = 0;
    if (setup_fetch_functions(b, &statement->fields[i])) {
      memcpy(statement->sqlstate, quarn::kSqlstateGeneral, sizeof(quarn::kSqlstateGeneral));
      statement->last_errno = CERR_UNSUPPORTED_BUFFER_TYPE;
      format_text(statement->last_error, sizeof(statement->last_error),
                  CERR_TEXT(CERR_UNSUPPORTED_BUFFER_TYPE), int(statement->fields[i].type),
                  int(i + 1));
      // The copy replaced the earlier bindings and the later columns are not set up: nothing
      // may be decoded into them until a binding succeeds.
      statement->results_bound = 0;
      return 1;
    }
  }
  QUARN *c = statement->connection;
  statement->results_bound = (c != nullptr && c->options.report_data_truncation) ? 3 : 1;
  return 0;
}

}  // extern "C"

namespace quarn {

// Takes no end pointer, so it may be called only on a value that binary_value_extent has accepted.
// It leaves *position on the first byte after the prefix.
uint64_t checked_value_length(unsigned char **position) { return net_field_length_ll(position); }

// Gets what the inline form leaves over: no bytes at all, or a first byte of 251 or more.
bool binary_value_extent_slow(int32_t, const unsigned char *value, const unsigned char *end,
                              size_t *extent) {
  // Every type that is not fixed-size (dates and times included) is a length-encoded value.
  const unsigned char *p = value;
  uint64_t n = 0;
  bool is_null = false;
  if (!net_field_length_checked(&p, end, &n, &is_null) || is_null) return false;
  // n is compared with the bytes left instead of being added to p, so a huge length cannot
  // overflow the pointer. A 3-byte prefix announcing 300 bytes gives an extent of 303.
  if (n > static_cast<uint64_t>(end - p)) return false;
  *extent = static_cast<size_t>(p - value) + static_cast<size_t>(n);
  return true;
}

}  // namespace quarn
