// The binary date, datetime and time forms: a length byte, then only as many parts as the value
// needs (a zero value is the length byte 0 alone).
#include <string.h>

#include "net/little_endian.h"
#include "net/packet.h"
#include "stmt/time.h"

namespace {

using quarn::read_le32;
using quarn::write_le16;
using quarn::write_le32;

// Reads the parts present in the L bytes at value; a part the value is too short for is 0.
// (A well-formed value has L = 0, 4, 7 or 11 for dates, 0, 8 or 12 for times.)
void decode_bytes(quarn::BinaryTimeKind kind, QUARN_TIME *t, const unsigned char *v,
                  size_t length) {
  using quarn::BinaryTimeKind;
  // Past the value's length this gives 0 without touching memory, so the reads below may use the
  // offsets of the full form however short the value is.
  const auto byte_at = [&](size_t i) -> uint32_t { return i < length ? v[i] : 0; };
  // A word counts only when all four of its bytes are present; a partly present one reads as 0.
  const auto word_at = [&](size_t i) -> uint32_t { return i + 4 <= length ? read_le32(v + i) : 0; };
  if (kind == BinaryTimeKind::kTime) {
    if (length == 0) {
      zero_time_value(t, TIME_KIND_TIME);
      return;
    }
    t->negative = static_cast<xo_bool>(byte_at(0));
    uint32_t days = word_at(1);
    t->hour = byte_at(5);
    t->minute = byte_at(6);
    t->second = byte_at(7);
    t->microseconds = length > 8 ? word_at(8) : 0;
    t->year = t->month = 0;
    t->day = days;
    // The record carries the whole span in its hours: 2 days and 3 hours on the wire become hour
    // 51 and day 0.
    if (days != 0) {
      t->hour += days * 24;  // 32-bit, as the record's hours are
      t->day = 0;
    }
    t->kind = TIME_KIND_TIME;
    return;
  }
  const enum enum_quarn_time_kind record_kind =
      kind == BinaryTimeKind::kDate ? TIME_KIND_DATE : TIME_KIND_DATETIME;
  if (length == 0) {
    zero_time_value(t, record_kind);
    return;
  }
  // The year is a signed 16-bit number widened with its sign.
  int16_t year = static_cast<int16_t>(static_cast<uint16_t>(byte_at(0) | (byte_at(1) << 8)));
  // Bytes E8 07 give 2024, while FF FF is -1 and is stored as 4294967295.
  t->year = static_cast<uint32_t>(static_cast<int32_t>(year));
  t->month = byte_at(2);
  t->day = byte_at(3);
  t->negative = 0;
  // Time bytes sent with a date are not read, yet both callers still move past them because they
  // advance by the length.
  if (kind == BinaryTimeKind::kDate) {
    t->hour = t->minute = t->second = t->microseconds = 0;
  } else {
    t->hour = length > 4 ? byte_at(4) : 0;
    t->minute = length > 4 ? byte_at(5) : 0;
    t->second = length > 4 ? byte_at(6) : 0;
    t->microseconds = length > 7 ? word_at(7) : 0;
  }
  t->kind = record_kind;
}

// net_field_length moves *position past the length byte, so the bytes of the value start there
// afterwards. There is no end to compare with, which is why the caller must have checked the room.
void decode_unchecked(quarn::BinaryTimeKind kind, QUARN_TIME *t, unsigned char **position) {
  uint32_t length = net_field_length(position);
  // The NULL marker is handled as an empty value: the record is zeroed and no further bytes are
  // consumed.
  if (length == NULL_LENGTH) length = 0;
  decode_bytes(kind, t, *position, length);
  *position += length;
}

}  // namespace

extern "C" {

void zero_time_value(QUARN_TIME *value, enum enum_quarn_time_kind kind) {
  memset(value, 0, sizeof *value);
  value->kind = kind;
}

// Writes all parts at their fixed offsets first and then picks the length that covers the last
// nonzero one. Bytes beyond that length lie after the new write_pos and the next write covers
// them, but the buffer needs 12 free bytes even for a zero value.
void encode_binary_datetime(NET *net, const QUARN_TIME *t) {
  unsigned char *p = net->write_pos;
  write_le16(p + 1, t->year);
  p[3] = static_cast<unsigned char>(t->month);
  p[4] = static_cast<unsigned char>(t->day);
  p[5] = static_cast<unsigned char>(t->hour);
  p[6] = static_cast<unsigned char>(t->minute);
  p[7] = static_cast<unsigned char>(t->second);
  write_le32(p + 8, t->microseconds);
  unsigned char length;
  // The smallest parts are tested first, since a nonzero one needs everything before it. Midnight
  // on 2024-01-31 takes length 4 and moves write_pos by 5; 12:30:00 that day takes length 7 and
  // moves it by 8.
  if (t->microseconds != 0) {
    length = 11;
  } else if (t->hour != 0 || t->minute != 0 || t->second != 0) {
    length = 7;
  } else if (t->year != 0 || t->month != 0 || t->day != 0) {
    length = 4;
  } else {
    length = 0;
  }
  p[0] = length;
  net->write_pos = p + 1 + length;
}

// Same scheme as the datetime, with a sign byte and a four-byte day count in front, so 13 bytes
// must be free.
void encode_binary_time(NET *net, const QUARN_TIME *t) {
  unsigned char *p = net->write_pos;
  p[1] = t->negative ? 1 : 0;
  write_le32(p + 2, t->day);
  p[6] = static_cast<unsigned char>(t->hour);
  p[7] = static_cast<unsigned char>(t->minute);
  p[8] = static_cast<unsigned char>(t->second);
  write_le32(p + 9, t->microseconds);
  unsigned char length;
  if (t->microseconds != 0) {
    length = 12;
  } else if (t->hour != 0 || t->minute != 0 || t->second != 0 || t->day != 0) {
    // The day counts here too: exactly 2 days has no hour, minute or second but still needs the
    // 8-byte form.
    length = 8;
  } else {
    length = 0;
  }
  p[0] = length;
  net->write_pos = p + 1 + length;
}

void decode_binary_date(QUARN_TIME *value, unsigned char **position) {
  decode_unchecked(quarn::BinaryTimeKind::kDate, value, position);
}

void decode_binary_datetime(QUARN_TIME *value, unsigned char **position) {
  decode_unchecked(quarn::BinaryTimeKind::kDateTime, value, position);
}

void decode_binary_time(QUARN_TIME *value, unsigned char **position) {
  decode_unchecked(quarn::BinaryTimeKind::kTime, value, position);
}
}

namespace quarn {

// Works on a copy of the position and stores it back only after both checks, so a failed call
// leaves the caller where it was.
bool decode_binary_checked(BinaryTimeKind kind, QUARN_TIME *value, const unsigned char **position,
                           const unsigned char *end) {
  const unsigned char *p = *position;
  uint64_t length = 0;
  bool is_null = false;
  if (!net_field_length_checked(&p, end, &length, &is_null)) return false;
  if (is_null) length = 0;
  // Comparing with the bytes left, in 64 bits and before the cast to size_t, keeps a huge length
  // from wrapping a pointer sum or being cut to a small number.
  if (length > static_cast<uint64_t>(end - p)) return false;
  decode_bytes(kind, value, p, static_cast<size_t>(length));
  *position = p + length;
  return true;
}

}  // namespace quarn
