// Walking the values of one text row packet: the inline per-row path shared by the unbuffered
// reader (quarn_fetch_row) and the stored one (read_rows). Every value is a length prefix and
// its bytes; nearly every prefix of a text row is one byte, so that form is handled inline and
// the others out of line.
#pragma once

#include <cstdint>

#include "client/client.h"

namespace quarn {

// A value's length, the null marker, or a prefix or value that runs past the packet.
constexpr uint64_t kNullValue = ~uint64_t(0);
constexpr uint64_t kBadValue = ~uint64_t(0) - 1;

// A length and the position after its prefix, returned in registers.
struct LengthAt {
  uint64_t length;
  const unsigned char *next;
};

// The multi-byte prefix forms, bounds-checked against end: kBadValue when the prefix or the
// value does not fit.
LengthAt read_long_length(const unsigned char *p, const unsigned char *end);

inline LengthAt read_length(const unsigned char *p, const unsigned char *end) {
  if (p >= end) return {kBadValue, p};
  const uint64_t first = *p;
  if (first < 251) return {first < size_t(end - p) ? first : kBadValue, p + 1};
  if (first == 251) return {kNullValue, p + 1};
  return read_long_length(p, end);
}

// lengths[columns] of an unbuffered row whose lengths are still to be worked out from its
// pointers (0: the lengths are written).
constexpr uint32_t kLengthsFromPointers = 1;

// split_row from column `first` on, every prefix form handled: kept out of line so
// that the common loop below stays small.
bool split_rest_of_row(unsigned char *p, const unsigned char *end, uint32_t first, uint32_t columns,
                       QUARN_ROW row, uint32_t *lengths);

// The per-value loops below are unrolled, through tables of instances for each column count up
// to kUnrolledColumns (entry 0 takes any count, with a plain loop) kept by their callers.
constexpr uint32_t kUnrolledColumns = 16;

inline uint32_t unrolled_entry(uint32_t columns) {
  return columns <= kUnrolledColumns ? columns : 0;
}

// Splits a row packet [p, end) in place: each value gets a pointer, and the NUL that ends it
// is written over the next value's prefix (the packet layer leaves a NUL after the payload for
// the last one). row[columns] points past that last NUL. The lengths (columns + 1 entries) are
// written, or, when every value ended where the next began, left to be worked out from the
// pointers (lengths[columns] says which). False when a value runs past the packet. kColumns is
// the column count when known at compile time, else 0.
template <uint32_t kColumns>
inline bool split_row(unsigned char *p, const unsigned char *end, uint32_t columns, QUARN_ROW row,
                      uint32_t *lengths) {
  const uint32_t count = kColumns != 0 ? kColumns : columns;
  // The walk holds the start of the next value (one past its prefix), as an integer: it is
  // formed before it is known to be inside the packet.
  const uintptr_t stop = reinterpret_cast<uintptr_t>(end) + 1;
  uintptr_t value = reinterpret_cast<uintptr_t>(p) + 1;
#pragma GCC unroll 16
  for (uint32_t i = 0; i < count; ++i) {
    // The prefix can be read even at the end (the NUL there fails the room check).
    unsigned char *prefix = reinterpret_cast<unsigned char *>(value - 1);
    const uintptr_t short_length = *prefix;
    const uintptr_t next = value + short_length + 1;
    if (short_length > 250 || next > stop) [[unlikely]]
      return split_rest_of_row(prefix, end, i, count, row, lengths);
    *prefix = '\0';
    row[i] = reinterpret_cast<char *>(value);
    value = next;
  }
  row[count] = reinterpret_cast<char *>(value);
  *reinterpret_cast<unsigned char *>(value - 1) = '\0';
  // No value was NULL or had a longer prefix: each ends where the next begins, so the lengths
  // follow from the pointers when they are asked for (quarn_fetch_lengths).
  lengths[count] = kLengthsFromPointers;
  return true;
}

// The end-of-data packet that closes a row stream read one row at a time (and the flush).
// These readers also take a packet of exactly 8 bytes as the end, where stored rows
// (is_end_of_stored_rows in rows.cc) want fewer than 8: the two tests meet different servers'
// end packets the way each reader always has. No row is mistaken for either: a row beginning
// with byte 254 has a 9-byte length prefix, so its packet is at least 9 bytes long.
inline bool is_end_of_rows(const unsigned char *p, uint32_t length) {
  return p[0] == 254 && length <= 8;
}

// Warnings and status of an end-of-data packet, when the server sent them.
inline void read_end_of_rows(QUARN *handle, const unsigned char *p, uint32_t length) {
  if (length >= 5) {
    handle->warning_count = read_le16(p + 1);
    handle->server_status = read_le16(p + 3);
  }
}

// The next row of an unbuffered result into row and lengths: 0 a row, 1 the end of the rows
// (status and warnings taken), -1 an error (set on the handle). Split splits the packet.
template <typename Split>
inline int read_row_with(QUARN *handle, Split &&split) {
  const uint32_t length = read_reply(handle);
  if (length == packet_error) return -1;
  unsigned char *p = handle->net.read_pos;
  if (is_end_of_rows(p, length)) [[unlikely]] {
    read_end_of_rows(handle, p, length);
    return 1;
  }
  if (!split(p, p + length)) [[unlikely]] {
    reply_out_of_step(handle, CERR_UNKNOWN_ERROR);
    return -1;
  }
  return 0;
}

// read_row_with for a width known at compile time (0: any).
template <uint32_t kColumns>
inline int read_row_in_place(QUARN *handle, uint32_t columns, QUARN_ROW row, uint32_t *lengths) {
  return read_row_with(handle, [&](unsigned char *p, const unsigned char *end) {
    return split_row<kColumns>(p, end, columns, row, lengths);
  });
}

// Writes the lengths of an unbuffered row that left them to its pointers.
inline void finish_row_lengths(uint32_t *lengths, QUARN_ROW row, uint32_t columns) {
  if (lengths[columns] != kLengthsFromPointers) return;
  for (uint32_t i = 0; i < columns; ++i)
    lengths[i] = static_cast<uint32_t>(row[i + 1] - row[i] - 1);
  lengths[columns] = 0;
}

}  // namespace quarn
