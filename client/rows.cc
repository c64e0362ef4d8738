// Reading text rows: all rows of a result into an arena (read_rows, also used for column
// definitions), or one row in place in the packet buffer (read_one_row).
#include <cstring>

#include "client/client.h"
#include "net/packet.h"

namespace {

bool is_end_of_data(const unsigned char *p, uint32_t length, uint32_t limit) {
  return p[0] == 254 && length < limit;
}

// Reads a length prefix at p, bounds-checked against end: the value length, kNull for the null
// marker, or kBad when the prefix or the value runs past end. The one-byte form, which nearly
// every value of a text row has, stays inline; the others go through the packet layer.
constexpr uint64_t kNull = ~uint64_t(0);
constexpr uint64_t kBad = ~uint64_t(0) - 1;

// A length and the position after its prefix, returned in registers.
struct LengthAt {
  uint64_t length;
  const unsigned char *next;
};

// The multi-byte forms, kept out of line so the common path keeps its values in registers.
[[gnu::noinline]] LengthAt read_long_length(const unsigned char *p, const unsigned char *end) {
  uint64_t length = 0;
  bool is_null = false;
  if (!quarn::net_field_length_checked(&p, end, &length, &is_null)) return {kBad, p};
  return {length <= size_t(end - p) ? length : kBad, p};
}

inline LengthAt read_length(const unsigned char *p, const unsigned char *end) {
  if (p >= end) return {kBad, p};
  const uint64_t first = *p;
  if (first < 251) return {first < size_t(end - p) ? first : kBad, p + 1};
  if (first == 251) return {kNull, p + 1};
  return read_long_length(p, end);
}

// Values are copied in whole words when the packet has the bytes to read: a fixed-size copy
// compiles to a few moves, cheaper than a call for the few bytes most columns hold. The bytes
// copied beyond the value land in the row's slack and are overwritten by its NUL and the next
// value.
constexpr size_t kCopySlack = 16;

inline void copy_value(char *to, const unsigned char *from, size_t length, size_t readable) {
  if (length <= 8 && readable >= 8)
    memcpy(to, from, 8);
  else if (length <= 16 && readable >= 16)
    memcpy(to, from, 16);
  else
    memcpy(to, from, length);
}

// Copies the values of one text row behind its pointer array: `to` past the last value's NUL,
// or null when a value runs past the packet. The one-byte prefix is handled inline and the next
// prefix found with one add, which keeps the loop's dependency chain to a load and an add.
template <bool kTrackMaxLength>
inline char *copy_row(QUARN_ROW values, char *to, const unsigned char *p,
                      const unsigned char *end, uint32_t columns, QUARN_FIELD *fields) {
  for (uint32_t i = 0; i < columns; ++i) {
    // The packet layer puts a NUL after the payload, so *p can be read even at the end, where
    // it fails the room check and the slow path rejects the short row.
    uint64_t value_length = *p;
    if (value_length < 251 && value_length < size_t(end - p)) {
      const size_t readable = size_t(end - p) - 1;
      copy_value(to, p + 1, value_length, readable);
      p += value_length + 1;
    } else {
      const LengthAt prefix = read_length(p, end);
      p = prefix.next;
      value_length = prefix.length;
      if (value_length == kNull) {
        values[i] = nullptr;
        continue;
      }
      if (value_length == kBad) return nullptr;
      copy_value(to, p, value_length, size_t(end - p));
      p += value_length;
    }
    to[value_length] = '\0';
    values[i] = to;
    to += value_length + 1;
    if constexpr (kTrackMaxLength) {
      if (fields[i].max_length < value_length) fields[i].max_length = static_cast<uint32_t>(value_length);
    }
  }
  return to;
}

// Stored rows are carved from chunks taken from the result's arena, each row trimmed to what it
// holds: one arena request per chunk instead of one per row, and no row keeps the room its worst
// case needed. Chunks double from a small first one (column definitions and short results stay
// small) up to a size where the waste at a chunk's end no longer matters.
class RowCarver {
 public:
  void *take(MEM_ROOT *arena, size_t worst_case) {
    worst_case = align(worst_case);
    if (worst_case > left_) {
      const size_t size = worst_case > next_chunk_ ? worst_case : next_chunk_;
      at_ = static_cast<char *>(alloc_root(arena, size));
      if (at_ == nullptr) {
        left_ = 0;
        return nullptr;
      }
      left_ = size;
      if (next_chunk_ < kLargestChunk) next_chunk_ *= 2;
    }
    return at_;
  }
  // The row just taken ended `used` bytes after its start.
  void keep(size_t used) {
    used = align(used);
    at_ += used;
    left_ -= used;
  }

 private:
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLargestChunk = size_t(1) << 20;
  static size_t align(size_t n) { return (n + alignof(QUARN_ROWS) - 1) & ~(alignof(QUARN_ROWS) - 1); }
  char *at_ = nullptr;
  size_t left_ = 0;
  size_t next_chunk_ = kFirstChunk;
};

// Warnings and status of an end-of-data packet, when the server sent them.
void read_end_of_data(QUARN *h, const unsigned char *p, uint32_t length) {
  if (length >= 5) {
    h->warning_count = quarn::read_le16(p + 1);
    h->server_status = quarn::read_le16(p + 3);
  }
}

}  // namespace

extern "C" {

void free_rows(QUARN_DATA *data) {
  if (data == nullptr) return;
  free_root(&data->alloc, 0);
  xo_no_flags_free(data);
}

QUARN_DATA *read_rows(QUARN *handle, QUARN_FIELD *fields, uint32_t columns) {
  NET *net = &handle->net;
  uint32_t length = cli_safe_read(handle);
  if (length == packet_error) return nullptr;
  auto *data = static_cast<QUARN_DATA *>(xo_malloc(sizeof(QUARN_DATA), XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (data == nullptr) {
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  init_root(&data->alloc, 8192, 0);
  data->alloc.min_malloc = sizeof(QUARN_ROWS);
  data->fields = columns;
  QUARN_ROWS **link = &data->data;
  const size_t pointers = (size_t(columns) + 1) * sizeof(char *);
  RowCarver carver;
  while (!is_end_of_data(net->read_pos, length, 8)) {
    // One piece per row: the node, its pointer array and the values copied behind it. Every
    // value takes at least its one-byte length prefix in the packet, so the values and their
    // NULs fit in the packet's length (plus the slack of the word copies).
    auto *node = static_cast<QUARN_ROWS *>(
        carver.take(&data->alloc, sizeof(QUARN_ROWS) + pointers + length + kCopySlack));
    if (node == nullptr) {
      *link = nullptr;
      free_rows(data);
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      return nullptr;
    }
    data->rows++;
    node->data = reinterpret_cast<QUARN_ROW>(node + 1);
    node->length = 0;
    char *to = reinterpret_cast<char *>(node->data) + pointers;
    const unsigned char *p = net->read_pos;
    to = fields != nullptr ? copy_row<true>(node->data, to, p, p + length, columns, fields)
                           : copy_row<false>(node->data, to, p, p + length, columns, nullptr);
    if (to == nullptr) {
      *link = nullptr;
      free_rows(data);
      set_quarn_error(handle, CERR_MALFORMED_PACKET, quarn::kSqlstateGeneral);
      return nullptr;
    }
    node->data[columns] = to;
    carver.keep(size_t(to - reinterpret_cast<char *>(node)));
    *link = node;
    link = &node->next;
    length = cli_safe_read(handle);
    if (length == packet_error) {
      *link = nullptr;
      free_rows(data);
      return nullptr;
    }
  }
  *link = nullptr;
  read_end_of_data(handle, net->read_pos, length);
  return data;
}

int read_one_row(QUARN *handle, uint32_t columns, QUARN_ROW row, uint32_t *lengths) {
  uint32_t length = cli_safe_read(handle);
  if (length == packet_error) return -1;
  unsigned char *p = handle->net.read_pos;
  if (length <= 8 && p[0] == 254) {
    read_end_of_data(handle, p, length);
    return 1;
  }
  const unsigned char *end = p + length;
  for (uint32_t i = 0; i < columns; ++i) {
    // The packet layer puts a NUL after the payload, so *p can be read even at the end; there a
    // zero "length" fails the room check below and the slow path reports the short row.
    const size_t short_length = *p;
    if (short_length < 251 && short_length < size_t(end - p)) {
      // The length prefix has been read: it can now end the previous value (the first one
      // overwrites only its own prefix).
      *p = '\0';
      row[i] = reinterpret_cast<char *>(p + 1);
      lengths[i] = static_cast<uint32_t>(short_length);
      p = p + 1 + short_length;
      continue;
    }
    const LengthAt prefix = read_length(p, end);
    const uint64_t value_length = prefix.length;
    if (value_length == kBad) {
      set_quarn_error(handle, CERR_UNKNOWN_ERROR, quarn::kSqlstateGeneral);
      return -1;
    }
    *p = '\0';
    p = const_cast<unsigned char *>(prefix.next);
    if (value_length == kNull) {
      row[i] = nullptr;
      lengths[i] = 0;
    } else {
      row[i] = reinterpret_cast<char *>(p);
      lengths[i] = static_cast<uint32_t>(value_length);
      p += value_length;
    }
  }
  row[columns] = reinterpret_cast<char *>(p + 1);
  *p = '\0';  // the packet layer leaves room for a NUL after the payload
  return 0;
}

void fetch_lengths(uint32_t *lengths, QUARN_ROW row, uint32_t columns) {
  char *previous = nullptr;
  uint32_t *previous_length = nullptr;
  for (uint32_t i = 0; i <= columns; ++i) {
    char *value = row[i];
    if (value == nullptr) {
      if (i < columns) lengths[i] = 0;
      continue;
    }
    if (previous_length != nullptr)
      *previous_length = static_cast<uint32_t>(value - previous - 1);
    previous = value;
    previous_length = i < columns ? &lengths[i] : nullptr;
  }
}

}  // extern "C"
