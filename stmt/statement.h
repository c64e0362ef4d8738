// Internal interface of the prepared-statement layer: error setters, the handle reset, the row
// readers, the result decoders and the conversions that the stmt/ files share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn.h"
#include "stmt/binary_types.h"

// Flags of stmt_reset_handle.
#define RESET_ON_SERVER 1
#define RESET_LONG_DATA 2
#define RESET_STORED_RESULT 4
#define RESET_ERROR 8

extern "C" {

// ------------------------------------------------------------------ error state
void stmt_set_error(QUARN_STMT *statement, uint32_t code, const char *sqlstate);
void stmt_copy_net_error(QUARN_STMT *statement, QUARN *connection);
void stmt_clear_error(QUARN_STMT *statement);
// Resets the client side (and with RESET_ON_SERVER the server side) of a statement; 0 success.
xo_bool stmt_reset_handle(QUARN_STMT *statement, uint32_t flags);

// ------------------------------------------------------------------ execute
int stmt_send_execute(QUARN_STMT *statement, const unsigned char *payload, size_t length);
void copy_stmt_fields(QUARN_STMT *statement);
void refresh_stmt_fields(QUARN_STMT *statement);

// ------------------------------------------------------------------ rows
int read_row_no_result_set(QUARN_STMT *statement, unsigned char **row);
int read_row_no_data(QUARN_STMT *statement, unsigned char **row);
int read_row_unbuffered(QUARN_STMT *statement, unsigned char **row);
int read_row_buffered(QUARN_STMT *statement, unsigned char **row);
int read_row_from_cursor(QUARN_STMT *statement, unsigned char **row);
int stmt_unpack_row(QUARN_STMT *statement, unsigned char *row);
void stmt_measure_row(QUARN_STMT *statement, QUARN_ROWS *row);

// ------------------------------------------------------------------ binding and decoding
// Chooses the decoder, skipper and fixed size of a result binding; true on failure.
xo_bool setup_fetch_functions(QUARN_BIND *bind, QUARN_FIELD *field);
xo_bool types_binary_compatible(int32_t a, int32_t b);
// The converting decoder: reads the value by the column's type, stores it by the buffer's.
void fetch_with_conversion(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row);
void convert_from_text(QUARN_BIND *bind, QUARN_FIELD *field, const unsigned char *text,
                       size_t length);
void convert_from_integer(QUARN_BIND *bind, QUARN_FIELD *field, int64_t value,
                          xo_bool source_unsigned);
void convert_from_double(QUARN_BIND *bind, QUARN_FIELD *field, double value, int width);
void convert_from_time(QUARN_BIND *bind, QUARN_FIELD *field, const QUARN_TIME *value);

}  // extern "C"

namespace quarn {

// The library-wide constant NULL marks that parameters without an is_null point at.
extern const xo_bool kParameterNotNull;
extern const xo_bool kParameterIsNull;

// The longer form of binary_value_extent: multi-byte length prefixes.
bool binary_value_extent_slow(int32_t column_type, const unsigned char *value,
                              const unsigned char *end, size_t *extent);

// The bytes the value of a column of this type takes at value (its length prefix included),
// read without passing end; false when the value runs past end or is a null marker. Inline for
// the common cases: fixed sizes and one-byte lengths.
inline bool binary_value_extent(int32_t column_type, const unsigned char *value,
                                const unsigned char *end, size_t *extent) {
  const size_t room = static_cast<size_t>(end - value);
  const int fixed = binary_type(column_type).wire_size;
  if (fixed != 0) {
    const size_t n = fixed < 0 ? 0 : static_cast<size_t>(fixed);
    if (n > room) return false;
    *extent = n;
    return true;
  }
  if (room != 0 && value[0] < 251) {
    if (size_t(value[0]) + 1 > room) return false;
    *extent = size_t(value[0]) + 1;
    return true;
  }
  return binary_value_extent_slow(column_type, value, end, extent);
}

// Size of the NULL bitmap of a binary row of n columns.
inline size_t binary_null_bitmap_size(uint32_t columns) { return (size_t(columns) + 9) / 8; }

// Reads a length-encoded length from a value whose extent has been checked.
uint64_t checked_value_length(unsigned char **position);

}  // namespace quarn
