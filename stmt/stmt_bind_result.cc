// Result binding: which decoder each bound buffer gets (a direct copy when the column's wire
// form matches the buffer, the converting decoder otherwise), the skippers that measure stored
// rows, and the extent check every row value passes before it is decoded.
#include <string.h>

#include "client/client.h"
#include "net/packet.h"
#include "runtime/format.h"
#include "stmt/statement.h"
#include "stmt/time.h"

namespace {

bool column_unsigned(const QUARN_FIELD *field) { return (field->flags & FIELD_FLAG_UNSIGNED) != 0; }

// Integers: the bytes are copied as they are; a value whose top bit is set is flagged when the
// buffer's signedness differs from the column's, since it then reads as another number.
template <typename T>
void fetch_integer(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  // The value is put together byte by byte, low byte first, so the result does not depend on the
  // host's byte order: the bytes 2C 01 give 0x012C, 300, in a two-byte buffer.
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t((*row)[i]) << (8 * i);
  T value = static_cast<T>(bits);
  memcpy(bind->buffer, &value, sizeof(T));
  // For one byte top is 0x80. An unsigned column holding 200 (0xC8) would read as -56 in a signed
  // buffer, so it is flagged; 100 has the bit clear and reads the same either way.
  const uint64_t top = uint64_t(1) << (8 * sizeof(T) - 1);
  *bind->error = (bind->is_unsigned != 0) != column_unsigned(field) && (bits & top) != 0;
  *row += sizeof(T);
}

// Chosen only when buffer and column have the same floating type, so the bits pass through exactly
// and *bind->error is left untouched.
template <typename T>
void fetch_floating(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) {
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t((*row)[i]) << (8 * i);
  T value;
  if constexpr (sizeof(T) == 4) {
    uint32_t narrow = static_cast<uint32_t>(bits);
    memcpy(&value, &narrow, 4);
  } else {
    memcpy(&value, &bits, 8);
  }
  memcpy(bind->buffer, &value, sizeof(T));
  *row += sizeof(T);
}

// Two cursors walk the same value: after_length steps over the prefix only to find the end, while
// p starts again at the prefix, which the decoder reads itself. The caller's buffer is written
// only when decoding succeeds.
template <quarn::BinaryTimeKind kKind>
void fetch_time(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) {
  const unsigned char *p = *row;
  // The extent was checked before: the value's length and bytes are all there.
  unsigned char *after_length = *row;
  const uint64_t value_length = quarn::checked_value_length(&after_length);
  const unsigned char *end = after_length + value_length;
  QUARN_TIME value;
  zero_time_value(&value, TIME_KIND_DATE);
  if (quarn::decode_binary_checked(kKind, &value, &p, end)) memcpy(bind->buffer, &value, sizeof(value));
  *row = const_cast<unsigned char *>(p);
}

// Bytes: as much as fits; the full length goes to *length.
size_t copy_bytes(QUARN_BIND *bind, unsigned char **row) {
  // This moves *row past the length prefix, so the copy below starts at the first data byte.
  uint64_t n = quarn::checked_value_length(row);
  // With a 10-byte value and a 4-byte buffer, 4 bytes are copied, *length becomes 10, *error is
  // set and the row still advances by 10, which keeps the next column aligned.
  size_t copied = n < bind->buffer_length ? size_t(n) : bind->buffer_length;
  if (copied != 0) memcpy(bind->buffer, *row, copied);
  *bind->length = static_cast<uint32_t>(n);
  *bind->error = copied < n;
  *row += n;
  // The count stored, not the full length, tells fetch_text where its NUL may go.
  return copied;
}

void fetch_bytes(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) { copy_bytes(bind, row); }

// Text: as bytes, NUL-terminated when there is room for the NUL.
void fetch_text(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) {
  size_t copied = copy_bytes(bind, row);
  // A 5-byte value in an 8-byte buffer gets its NUL at index 5. One that fills the buffer exactly
  // gets no NUL and no error flag, so readers must go by *length. A zero-length buffer is not
  // written at all.
  if (copied != bind->buffer_length) static_cast<char *>(bind->buffer)[copied] = '\0';
}

// Leaving the row where it is is correct because this decoder survives set-up only for a TYPE_NULL
// column, which has no bytes; with another column type the converting decoder replaces it.
void fetch_nothing(QUARN_BIND *, QUARN_FIELD *, unsigned char **) {}

// Depends on fixed_size, which setup_fetch_functions fills in from the column type, not from the
// buffer type.
void skip_fixed(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) { *row += bind->fixed_size; }

void skip_length_encoded(QUARN_BIND *, QUARN_FIELD *, unsigned char **row) {
  uint64_t n = quarn::checked_value_length(row);
  *row += n;
}

// Besides stepping over the value, this raises the column's max_length to the longest value met so
// far; set-up gives these columns no max_length of their own.
void skip_text(QUARN_BIND *, QUARN_FIELD *field, unsigned char **row) {
  uint64_t n = quarn::checked_value_length(row);
  if (n > field->max_length) field->max_length = static_cast<uint32_t>(n);
  *row += n;
}

bool in_group(int32_t type, const int32_t *group, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (group[i] == type) return true;
  return false;
}

}  // namespace

extern "C" {

// Tells whether two types share one wire form, so that the bytes of one can be decoded as the
// other. Types outside the groups, such as TYPE_BIT or TYPE_NUMERIC, match only themselves.
xo_bool types_binary_compatible(int32_t a, int32_t b) {
  if (a == b) return 1;
  static constexpr int32_t kShort[] = {TYPE_SMALLINT, TYPE_YEAR};
  static constexpr int32_t kLong[] = {TYPE_MEDIUMINT, TYPE_INT};
  static constexpr int32_t kDateTime[] = {TYPE_DATETIME, TYPE_TIMESTAMP};
  static constexpr int32_t kBytes[] = {TYPE_ENUM,     TYPE_SET,       TYPE_TINYBLOB,
                                       TYPE_MEDIUMBLOB, TYPE_LONGBLOB, TYPE_BLOB,
                                       TYPE_VARSTRING, TYPE_FIXSTRING, TYPE_GEOMETRY,
                                       TYPE_DECIMAL};
  struct Group {
    const int32_t *types;
    size_t size;
  };
  // The sizes are written by hand and must be changed together with the arrays above.
  static constexpr Group kGroups[] = {{kShort, 2}, {kLong, 2}, {kDateTime, 2}, {kBytes, 10}};
  for (const Group &g : kGroups) {
    bool has_a = in_group(a, g.types, g.size), has_b = in_group(b, g.types, g.size);
    // The first group that holds either type settles the answer, which works only while no type is
    // listed in two groups.
    if (has_a || has_b) return has_a && has_b;
  }
  return 0;
}

// Works in two passes: the buffer type picks the decoder and the fixed *length, then the column
// type picks the skipper and max_length. bind->length must already point somewhere, since the
// first pass writes through it.
xo_bool setup_fetch_functions(QUARN_BIND *bind, QUARN_FIELD *field) {
  using quarn::BinaryTimeKind;
  // On failure the binding still gets the converting decoder, which reads every value by its
  // column type: a binding left behind by a failed set-up never misreads a row.
  bind->fetch_value = fetch_with_conversion;
  bind->skip_value = skip_length_encoded;
  switch (bind->buffer_type) {
    case TYPE_NULL:
      bind->fetch_value = fetch_nothing;
      *bind->length = 0;
      break;
    case TYPE_TINYINT:
      bind->fetch_value = fetch_integer<uint8_t>;
      *bind->length = 1;
      break;
    case TYPE_SMALLINT:
    case TYPE_YEAR:
      bind->fetch_value = fetch_integer<uint16_t>;
      *bind->length = 2;
      break;
    case TYPE_INT:
    case TYPE_MEDIUMINT:
      bind->fetch_value = fetch_integer<uint32_t>;
      *bind->length = 4;
      break;
    case TYPE_BIGINT:
      bind->fetch_value = fetch_integer<uint64_t>;
      *bind->length = 8;
      break;
    case TYPE_FLOAT:
      bind->fetch_value = fetch_floating<float>;
      *bind->length = 4;
      break;
    case TYPE_DOUBLE:
      bind->fetch_value = fetch_floating<double>;
      *bind->length = 8;
      break;
    case TYPE_TIME:
      bind->fetch_value = fetch_time<BinaryTimeKind::kTime>;
      *bind->length = QUARN_TIME_SIZE;
      break;
    case TYPE_DATE:
      bind->fetch_value = fetch_time<BinaryTimeKind::kDate>;
      *bind->length = QUARN_TIME_SIZE;
      break;
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP:
      bind->fetch_value = fetch_time<BinaryTimeKind::kDateTime>;
      *bind->length = QUARN_TIME_SIZE;
      break;
    // No *length is set for the byte and text buffers; copy_bytes reports it for each value.
    case TYPE_BIT:
    case TYPE_TINYBLOB:
    case TYPE_MEDIUMBLOB:
    case TYPE_LONGBLOB:
    case TYPE_BLOB:
      bind->fetch_value = fetch_bytes;
      break;
    case TYPE_DECIMAL:
    case TYPE_DATE_TEXT:
    case TYPE_NUMERIC:
    case TYPE_VARSTRING:
    case TYPE_FIXSTRING:
      bind->fetch_value = fetch_text;
      break;
    // TYPE_ENUM, TYPE_SET and TYPE_GEOMETRY end up here: they are accepted as column types further
    // down, but not as buffer types.
    default:
      bind->fetch_value = fetch_with_conversion;
      return 1;
  }
  // An INT buffer on a BIGINT column would otherwise take 4 of the 8 bytes and leave the row in
  // the middle of the value. *length keeps the size of the buffer's type.
  if (!types_binary_compatible(bind->buffer_type, field->type))
    bind->fetch_value = fetch_with_conversion;
  // The default for fixed-size columns; the cases with a length prefix replace it below.
  bind->skip_value = skip_fixed;
  auto fixed = [bind, field](uint32_t size, uint32_t max_length) {
    bind->fixed_size = size;
    field->max_length = max_length;
  };
  switch (field->type) {
    case TYPE_NULL: fixed(0, 0); break;
    case TYPE_TINYINT: fixed(1, 4); break;
    case TYPE_SMALLINT:
    case TYPE_YEAR: fixed(2, 6); break;
    case TYPE_MEDIUMINT: fixed(4, 9); break;
    case TYPE_INT: fixed(4, 11); break;
    case TYPE_BIGINT: fixed(8, 21); break;
    case TYPE_FLOAT: fixed(4, 331); break;
    case TYPE_DOUBLE: fixed(8, 331); break;
    // Dates and times have a max_length known from the type, yet their wire size varies, so they
    // are skipped by their prefix.
    case TYPE_TIME:
      field->max_length = 15;
      bind->skip_value = skip_length_encoded;
      break;
    case TYPE_DATE:
      field->max_length = 10;
      bind->skip_value = skip_length_encoded;
      break;
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP:
      field->max_length = 30;
      bind->skip_value = skip_length_encoded;
      break;
    case TYPE_DECIMAL:
    case TYPE_DATE_TEXT:
    case TYPE_BIT:
    case TYPE_NUMERIC:
    case TYPE_ENUM:
    case TYPE_SET:
    case TYPE_TINYBLOB:
    case TYPE_MEDIUMBLOB:
    case TYPE_LONGBLOB:
    case TYPE_BLOB:
    case TYPE_VARSTRING:
    case TYPE_FIXSTRING:
    case TYPE_GEOMETRY:
      bind->skip_value = skip_text;
      break;
    default:
      bind->fetch_value = fetch_with_conversion;
      bind->skip_value = skip_length_encoded;
      return 1;
  }
  return 0;
}

xo_bool quarn_stmt_bind_result(QUARN_STMT *statement, QUARN_BIND *binds) {
  // A statement without columns cannot be bound; its state decides whether the error says that it
  // is not prepared or that it has no result metadata.
  if (statement->field_count == 0) {
    stmt_set_error(statement,
                   statement->state < STMT_STATE_PREPARED ? CERR_STMT_NOT_PREPARED
                                                          : CERR_NO_STMT_METADATA,
                   quarn::kSqlstateGeneral);
    return 1;
  }
  // Binding the statement's own array again is allowed; the copy is then left out, because memcpy
  // must not be given overlapping regions.
  if (binds != statement->result_binds)
    memcpy(statement->result_binds, binds, sizeof(QUARN_BIND) * statement->field_count);
  for (uint32_t i = 0; i < statement->field_count; ++i) {
    QUARN_BIND *b = &statement->result_binds[i];
    // Pointers the caller left null are aimed at slots inside the statement's own copy, so the
    // decoders can write through them without testing. This has to come before
    // setup_fetch_functions, which already stores into *length.
    if (b->is_null == nullptr) b->is_null = &b->is_null_slot;
    if (b->length == nullptr) b->length = &b->length_slot;
    if (b->error == nullptr) b->error = &b->error_slot;
    b->position = i;
    // convert_from_text starts copying at this offset, so a new binding begins at the start of
    // each value.
    b->offset = 0;
    if (setup_fetch_functions(b, &statement->fields[i])) {
      memcpy(statement->sqlstate, quarn::kSqlstateGeneral, sizeof(quarn::kSqlstateGeneral));
      statement->last_errno = CERR_UNSUPPORTED_BUFFER_TYPE;
      // The message carries the column's type and its number counted from 1, so a failure at i = 1
      // names column 2.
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
  // Both values are nonzero, unlike the 0 of the failure path; 3 is stored only when there is a
  // connection whose options ask for truncation reports.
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
