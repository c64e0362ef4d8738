// The table of binary column types and the small functions its rows point at: the parameter
// encoders, the direct decoders (a buffer that matches its column's wire form), the skippers of
// stored rows, and the readers of the converting decoder, which read a value by its column type
// and hand it to one of the conversions of stmt_convert.cc.
#include "stmt/binary_types.h"

#include <string.h>

#include <type_traits>

#include "client/client.h"
#include "net/little_endian.h"
#include "net/packet.h"
#include "stmt/statement.h"
#include "stmt/time.h"

namespace {

using quarn::BinaryTimeKind;

// ------------------------------------------------------------------ parameter encoders

// Fixed-size values travel little-endian; the buffer holds them in the machine's order.
template <typename T>
void encode_fixed(NET *net, QUARN_BIND *bind) {
  T value;
  memcpy(&value, bind->buffer, sizeof(T));
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof(T));
  quarn::write_le(net->write_pos, bits, sizeof(T));
  net->write_pos += sizeof(T);
}

void encode_time(NET *net, QUARN_BIND *bind) {
  encode_binary_time(net, static_cast<const QUARN_TIME *>(bind->buffer));
}

void encode_date(NET *net, QUARN_BIND *bind) {
  QUARN_TIME day = *static_cast<const QUARN_TIME *>(bind->buffer);
  day.hour = day.minute = day.second = day.microseconds = 0;
  encode_binary_datetime(net, &day);
}

void encode_datetime(NET *net, QUARN_BIND *bind) {
  encode_binary_datetime(net, static_cast<const QUARN_TIME *>(bind->buffer));
}

void encode_bytes(NET *net, QUARN_BIND *bind) {
  uint32_t n = *bind->length;
  net->write_pos = net_store_length(net->write_pos, n);
  if (n != 0) memcpy(net->write_pos, bind->buffer, n);
  net->write_pos += n;
}

// ------------------------------------------------------------------ direct decoders

bool column_unsigned(const QUARN_FIELD *field) { return (field->flags & FIELD_FLAG_UNSIGNED) != 0; }

// Integers: the bytes are copied as they are; a value whose top bit is set is flagged when the
// buffer's signedness differs from the column's, since it then reads as another number.
template <typename T>
void fetch_integer(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  const uint64_t bits = quarn::read_le(*row, sizeof(T));
  T value = static_cast<T>(bits);
  memcpy(bind->buffer, &value, sizeof(T));
  const uint64_t top = uint64_t(1) << (8 * sizeof(T) - 1);
  *bind->error = (bind->is_unsigned != 0) != column_unsigned(field) && (bits & top) != 0;
  *row += sizeof(T);
}

template <typename T>
void fetch_floating(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) {
  const uint64_t bits = quarn::read_le(*row, sizeof(T));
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

template <BinaryTimeKind kKind>
void fetch_time(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) {
  const unsigned char *p = *row;
  // The extent was checked before: the value's length and bytes are all there.
  unsigned char *after_length = *row;
  const uint64_t value_length = quarn::checked_value_length(&after_length);
  const unsigned char *end = after_length + value_length;
  QUARN_TIME value;
  zero_time_value(&value, TIME_KIND_DATE);
  if (quarn::decode_binary_checked(kKind, &value, &p, end))
    memcpy(bind->buffer, &value, sizeof(value));
  *row = const_cast<unsigned char *>(p);
}

// Bytes: as much as fits; the full length goes to *length.
size_t copy_bytes(QUARN_BIND *bind, unsigned char **row) {
  uint64_t n = quarn::checked_value_length(row);
  size_t copied = n < bind->buffer_length ? size_t(n) : bind->buffer_length;
  if (copied != 0) memcpy(bind->buffer, *row, copied);
  *bind->length = static_cast<uint32_t>(n);
  *bind->error = copied < n;
  *row += n;
  return copied;
}

void fetch_bytes(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) { copy_bytes(bind, row); }

// Text: as bytes, NUL-terminated when there is room for the NUL.
void fetch_text(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) {
  size_t copied = copy_bytes(bind, row);
  if (copied != bind->buffer_length) static_cast<char *>(bind->buffer)[copied] = '\0';
}

void fetch_nothing(QUARN_BIND *, QUARN_FIELD *, unsigned char **) {}

// ------------------------------------------------------------------ skippers of stored rows

void skip_fixed(QUARN_BIND *bind, QUARN_FIELD *, unsigned char **row) { *row += bind->fixed_size; }

// Text columns: the value's length raises the column's max_length.
void skip_text(QUARN_BIND *, QUARN_FIELD *field, unsigned char **row) {
  uint64_t n = quarn::checked_value_length(row);
  if (n > field->max_length) field->max_length = static_cast<uint32_t>(n);
  *row += n;
}

// ------------------------------------------------------------------ readers for conversion

// Integers narrower than 64 bits are widened by the column's signedness and passed on as signed.
template <typename Signed>
void read_integer(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  using Unsigned = std::make_unsigned_t<Signed>;
  const unsigned char *p = *row;
  const uint64_t bits = quarn::read_le(p, sizeof(Signed));
  const Unsigned u = static_cast<Unsigned>(bits);
  int64_t v = column_unsigned(field) ? int64_t(u) : int64_t(static_cast<Signed>(u));
  *row += sizeof(Signed);
  convert_from_integer(bind, field, v, 0);
}

void read_bigint(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  int64_t v = static_cast<int64_t>(quarn::read_le64(*row));
  *row += 8;
  convert_from_integer(bind, field, v, column_unsigned(field) ? 1 : 0);
}

void read_float(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  uint32_t bits = quarn::read_le32(*row);
  float f;
  memcpy(&f, &bits, 4);
  *row += 4;
  convert_from_double(bind, field, double(f), 6);
}

void read_double(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  uint64_t bits = quarn::read_le64(*row);
  double d;
  memcpy(&d, &bits, 8);
  *row += 8;
  convert_from_double(bind, field, d, 15);
}

template <BinaryTimeKind kKind>
void read_time(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  unsigned char *after_length = *row;
  const uint64_t value_length = quarn::checked_value_length(&after_length);
  const unsigned char *end = after_length + value_length;
  QUARN_TIME value;
  zero_time_value(&value, kKind == BinaryTimeKind::kTime ? TIME_KIND_TIME : TIME_KIND_DATE);
  const unsigned char *q = *row;
  quarn::decode_binary_checked(kKind, &value, &q, end);
  *row = const_cast<unsigned char *>(end);
  convert_from_time(bind, field, &value);
}

// A column that can only hold NULL has no bytes of its own.
void read_null(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  convert_from_text(bind, field, *row, 0);
}

void read_text(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  unsigned char *p = *row;
  uint64_t n = quarn::checked_value_length(&p);
  *row = p + n;
  convert_from_text(bind, field, p, static_cast<size_t>(n));
}

// ------------------------------------------------------------------ the table

using quarn::BinaryType;
using quarn::kMeasured;
using quarn::skip_length_encoded;
using F = quarn::WireFamily;
using P = quarn::ParameterUse;
using quarn::ValueDecoder;

// The kinds of row: fixed-size numbers, dates and times, and length-encoded text or bytes.

// A number of wire_size bytes: its buffer takes it as it is; a parameter of the type always
// sends wire_size bytes.
constexpr BinaryType fixed(int8_t wire_size, int16_t display_max, ValueDecoder reader, F family,
                           ValueDecoder fetch, quarn::ParameterEncoder encode) {
  const uint8_t size = static_cast<uint8_t>(wire_size);
  return {wire_size, display_max, skip_fixed, reader, family, fetch,
          wire_size, P::kValue,   encode,     size,   size,   true};
}

// The same for a column type no parameter may have.
constexpr BinaryType fixed_column(int8_t wire_size, int16_t display_max, ValueDecoder reader,
                                  F family, ValueDecoder fetch) {
  return {wire_size, display_max, skip_fixed, reader, family, fetch,
          wire_size, P::kRefused, nullptr,    0,      0,      false};
}

// A length-prefixed date or time: its buffer is a QUARN_TIME; a parameter gets a buffer_length
// of parameter_size and needs at most room bytes on the wire.
template <BinaryTimeKind kKind>
constexpr BinaryType time_like(int16_t display_max, F family, quarn::ParameterEncoder encode,
                               uint8_t parameter_size, uint8_t room) {
  return {0,
          display_max,
          skip_length_encoded,
          read_time<kKind>,
          family,
          fetch_time<kKind>,
          static_cast<int8_t>(QUARN_TIME_SIZE),
          P::kValue,
          encode,
          parameter_size,
          room,
          false};
}

// Length-encoded text or bytes, measured when rows are stored; fetch is null for a column type
// no buffer takes as its own, and parameter says whether a parameter may have the type.
constexpr BinaryType length_encoded(ValueDecoder fetch, F family, P parameter) {
  return {0,         kMeasured, skip_text,
          read_text, family,    fetch,
          -1,        parameter, parameter == P::kValue ? encode_bytes : nullptr,
          0,         0,         false};
}

// Type codes the protocol does not define: refused everywhere, read as text by the converting
// decoder should a refreshed column ever carry one.
constexpr BinaryType kUnknown = {0,  0,           nullptr, read_text, F::kNone, nullptr,
                                 -1, P::kRefused, nullptr, 0,         0,        false};

constexpr BinaryType kDateTime = time_like<BinaryTimeKind::kDateTime>(
    30, F::kDateTime, encode_datetime, 12, BINARY_DATETIME_MAX_SIZE);
constexpr BinaryType kBlob = length_encoded(fetch_bytes, F::kBytes, P::kValue);
constexpr BinaryType kString = length_encoded(fetch_text, F::kBytes, P::kValue);
constexpr BinaryType kBytesColumn = length_encoded(nullptr, F::kBytes, P::kRefused);

struct Row {
  int32_t code;
  BinaryType type;
};

constexpr Row kRows[] = {
    {TYPE_DECIMAL, kString},
    {TYPE_TINYINT,
     fixed(1, 4, read_integer<int8_t>, F::kNone, fetch_integer<uint8_t>, encode_fixed<uint8_t>)},
    {TYPE_SMALLINT, fixed(2, 6, read_integer<int16_t>, F::kShort, fetch_integer<uint16_t>,
                          encode_fixed<uint16_t>)},
    {TYPE_INT, fixed(4, 11, read_integer<int32_t>, F::kLong, fetch_integer<uint32_t>,
                     encode_fixed<uint32_t>)},
    {TYPE_FLOAT, fixed(4, 331, read_float, F::kNone, fetch_floating<float>, encode_fixed<float>)},
    {TYPE_DOUBLE,
     fixed(8, 331, read_double, F::kNone, fetch_floating<double>, encode_fixed<double>)},
    // No bytes on the wire, and a parameter of the type is always NULL.
    {TYPE_NULL,
     {-1, 0, skip_fixed, read_null, F::kNone, fetch_nothing, 0, P::kAlwaysNull, nullptr, 0, 0,
      false}},
    {TYPE_TIMESTAMP, kDateTime},
    {TYPE_BIGINT,
     fixed(8, 21, read_bigint, F::kNone, fetch_integer<uint64_t>, encode_fixed<uint64_t>)},
    {TYPE_MEDIUMINT, fixed_column(4, 9, read_integer<int32_t>, F::kLong, fetch_integer<uint32_t>)},
    {TYPE_DATE,
     time_like<BinaryTimeKind::kDate>(10, F::kNone, encode_date, 5, BINARY_DATETIME_MAX_SIZE)},
    {TYPE_TIME,
     time_like<BinaryTimeKind::kTime>(15, F::kNone, encode_time, 13, BINARY_TIME_MAX_SIZE)},
    {TYPE_DATETIME, kDateTime},
    {TYPE_YEAR, fixed_column(2, 6, read_integer<int16_t>, F::kShort, fetch_integer<uint16_t>)},
    {TYPE_DATE_TEXT, length_encoded(fetch_text, F::kNone, P::kRefused)},
    // A parameter only: no result column or buffer has this type.
    {TYPE_VARCHAR,
     {0, 0, nullptr, read_text, F::kNone, nullptr, -1, P::kValue, encode_bytes, 0, 0, false}},
    {TYPE_BIT, length_encoded(fetch_bytes, F::kNone, P::kRefused)},
    {TYPE_NUMERIC, length_encoded(fetch_text, F::kNone, P::kValue)},
    {TYPE_ENUM, kBytesColumn},
    {TYPE_SET, kBytesColumn},
    {TYPE_TINYBLOB, kBlob},
    {TYPE_MEDIUMBLOB, kBlob},
    {TYPE_LONGBLOB, kBlob},
    {TYPE_BLOB, kBlob},
    {TYPE_VARSTRING, kString},
    {TYPE_FIXSTRING, kString},
    {TYPE_GEOMETRY, kBytesColumn},
};

constexpr quarn::BinaryTypeTable build_table() {
  quarn::BinaryTypeTable table{};
  for (BinaryType &t : table.by_code) t = kUnknown;
  for (const Row &r : kRows) table.by_code[r.code] = r.type;
  table.unknown = kUnknown;
  return table;
}

}  // namespace

namespace quarn {

constexpr BinaryTypeTable kBinaryTypes = build_table();

void skip_length_encoded(QUARN_BIND *, QUARN_FIELD *, unsigned char **row) {
  uint64_t n = checked_value_length(row);
  *row += n;
}

}  // namespace quarn

extern "C" void fetch_with_conversion(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row) {
  quarn::binary_type(field->type).read_converted(bind, field, row);
}
