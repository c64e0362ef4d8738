// Reading text rows: all rows of a result into an arena (read_rows, also used for column
// definitions), or one row in place in the packet buffer (read_one_row).
#include <cstring>
#include <utility>

#include "client/client.h"
#include "client/row_walk.h"
#include "net/packet.h"
#include "platform/memory.h"
#include "runtime/memory.h"

namespace {

using quarn::kBadValue;
using quarn::kNullValue;

// The end of stored rows: a 254 packet shorter than 8 bytes (the row-at-a-time readers also
// take exactly 8: see is_end_of_rows in row_walk.h for why the two differ).
bool is_end_of_stored_rows(const unsigned char *p, uint32_t length) {
  return p[0] == 254 && length < 8;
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

inline void note_length(QUARN_FIELD *field, size_t length) {
  if (field->max_length < length) field->max_length = static_cast<uint32_t>(length);
}

// Packs the values [p, end) of a row value by value behind `to`, each followed by its NUL, so
// that the lengths follow from the pointers (fetch_lengths): `to` past the last NUL, or null
// when a value runs past the packet.
template <bool kTrackMaxLength>
char *pack_values(QUARN_ROW values, char *to, const unsigned char *p, const unsigned char *end,
                  uint32_t columns, QUARN_FIELD *fields) {
  for (uint32_t i = 0; i < columns; ++i) {
    const quarn::LengthAt prefix = quarn::read_length(p, end);
    p = prefix.next;
    const uint64_t value_length = prefix.length;
    if (value_length == kNullValue) {
      values[i] = nullptr;
      continue;
    }
    if (value_length == kBadValue) return nullptr;
    copy_value(to, p, value_length, size_t(end - p));
    p += value_length;
    to[value_length] = '\0';
    values[i] = to;
    to += value_length + 1;
    if constexpr (kTrackMaxLength) note_length(&fields[i], value_length);
  }
  return to;
}

// A stored result: its rows and, once they outgrow the first few chunks, the large blocks
// straight from the system that hold the rest (see RowCarver).
struct LargeBlock {
  LargeBlock *next;  // the block taken before this one
  size_t size;       // bytes mapped, this header included
};

struct StoredRows {
  QUARN_DATA data;    // first, so that the result's QUARN_DATA pointer is this record's
  LargeBlock *large;  // newest first
};

StoredRows *stored_rows_of(QUARN_DATA *data) { return reinterpret_cast<StoredRows *>(data); }

size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// Stored rows are carved from chunks, each row trimmed to what it holds: one request per chunk
// instead of one per row, and no row keeps the room its worst case needed. Chunks double from a
// small first one taken from the result's arena (column definitions and short results stay
// small); past 1 MiB they are large blocks mapped straight from the system, doubling up to
// kLargestBlock. Fresh heap memory comes in 4 KiB pages, each a fault of its own, and goes
// back to the system on free; large blocks fault in huge pages and unmap at once, which is
// most of the cost of storing a large result. The last block is cut to what its rows use when
// the rows end, so that the result holds little more than its layout needs.
class RowCarver {
 public:
  explicit RowCarver(StoredRows *stored) : stored_(stored) {}

  void *take(size_t worst_case) {
    worst_case = align(worst_case);
    if (worst_case > left_) {
      size_t size = worst_case > next_chunk_ ? worst_case : next_chunk_;
      at_ = next_chunk_ < kLargeFrom ? static_cast<char *>(alloc_root(&stored_->data.alloc, size))
                                     : take_large_block(size);
      if (at_ == nullptr) {
        left_ = 0;
        return nullptr;
      }
      left_ = size;
      if (next_chunk_ < kLargestBlock) next_chunk_ *= 2;
    }
    return at_;
  }
  // The row just taken ended `used` bytes after its start.
  void keep(size_t used) {
    used = align(used);
    at_ += used;
    left_ -= used;
  }
  // Returns the unused whole granules at the end of the newest large block to the system.
  void trim() {
    LargeBlock *block = stored_->large;
    if (block == nullptr || at_ == nullptr) return;
    const size_t used = size_t(at_ - reinterpret_cast<char *>(block));
    if (used > block->size) return;  // the chunk in use is not in this block
    const size_t keep = round_up(used, quarn::platform::kLargeBlockGranule);
    quarn::large_block_shrink(block, block->size, keep);
    if (keep < block->size) block->size = keep;
    left_ = 0;
  }

 private:
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLargeFrom = size_t(2) << 20;
  static constexpr size_t kLargestBlock = size_t(32) << 20;
  static size_t align(size_t n) {
    return (n + alignof(QUARN_ROWS) - 1) & ~(alignof(QUARN_ROWS) - 1);
  }

  // A large block with room for size bytes after its header; the room, or null.
  char *take_large_block(size_t &size) {
    const size_t mapped =
        round_up(size + align(sizeof(LargeBlock)), quarn::platform::kLargeBlockGranule);
    auto *block = static_cast<LargeBlock *>(quarn::large_block_allocate(mapped));
    if (block == nullptr) return nullptr;
    block->next = stored_->large;
    block->size = mapped;
    stored_->large = block;
    size = mapped - align(sizeof(LargeBlock));
    return reinterpret_cast<char *>(block) + align(sizeof(LargeBlock));
  }

  StoredRows *stored_;
  char *at_ = nullptr;
  size_t left_ = 0;
  size_t next_chunk_ = kFirstChunk;
};

// The longest value seen per column, for the fields' max_length: kept in a local array when
// the width is known at compile time, else in the fields themselves.
template <bool kTrack, uint32_t kColumns>
class LongestValues {
 public:
  explicit LongestValues(QUARN_FIELD *fields) : fields_(fields) {
    if constexpr (kTrack && kColumns != 0)
      for (uint32_t i = 0; i < kColumns; ++i) longest_[i] = 0;
  }
  void note(uint32_t column, size_t length) {
    if constexpr (kTrack && kColumns != 0) {
      if (longest_[column] < length) longest_[column] = static_cast<uint32_t>(length);
    } else if constexpr (kTrack) {
      note_length(&fields_[column], length);
    }
  }
  // The fields from `column` on, for the general loop to keep up to date itself.
  QUARN_FIELD *fields_from(uint32_t column) const { return kTrack ? fields_ + column : nullptr; }
  // Merges what the local array holds into the fields.
  void finish() {
    if constexpr (kTrack && kColumns != 0)
      for (uint32_t i = 0; i < kColumns; ++i) note_length(&fields_[i], longest_[i]);
  }

 private:
  QUARN_FIELD *fields_;
  uint32_t longest_[kColumns != 0 ? kColumns : 1];
};

// Stores one row packet [packet, packet + length] (the NUL the packet layer puts after it
// included) behind its pointer array: `to` past the last value's NUL, or null when a value runs
// past the packet. While every prefix is one byte, a copy of the whole packet already has the
// stored layout: each prefix sits where the previous value's NUL belongs. So the packet is
// copied at once and the walk only writes pointers and NULs; a null or a longer prefix would
// leave a gap, so from there on the values are packed one by one. kColumns is the column count
// when known at compile time (the loop is unrolled), else 0.
template <bool kTrack, uint32_t kColumns>
inline char *store_row(QUARN_ROW values, char *to, const unsigned char *packet, uint32_t length,
                       uint32_t columns, LongestValues<kTrack, kColumns> &longest) {
  const uint32_t count = kColumns != 0 ? kColumns : columns;
  memcpy(to, packet, size_t(length) + 1);
  // Addresses as integers: the next prefix's address is formed before it is known to be inside
  // the packet.
  const uintptr_t stop = reinterpret_cast<uintptr_t>(packet) + length;
  const uintptr_t copy_offset =
      reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(packet);
  uintptr_t at = reinterpret_cast<uintptr_t>(packet);
#pragma GCC unroll 16
  for (uint32_t i = 0; i < count; ++i) {
    const uintptr_t short_length = *reinterpret_cast<const unsigned char *>(at);
    const uintptr_t next = at + short_length + 1;
    char *copy = reinterpret_cast<char *>(at + copy_offset);
    *copy = '\0';
    if (short_length > 250 || next > stop) [[unlikely]]
      return pack_values<kTrack>(values + i, copy + 1, reinterpret_cast<const unsigned char *>(at),
                                 packet + length, count - i, longest.fields_from(i));
    values[i] = copy + 1;
    longest.note(i, short_length);
    at = next;
  }
  char *last_nul = reinterpret_cast<char *>(at + copy_offset);
  *last_nul = '\0';
  return last_nul + 1;
}

// Why storing rows stopped.
enum class StoreEnd { kEndOfRows, kOutOfMemory, kMalformed, kReadFailed };

// Where the stored rows stand: the chain's open end and the length of the packet last read.
struct RowChain {
  QUARN_DATA *data;
  QUARN_ROWS **link;
  uint32_t length;
};

// Reads and stores rows until the end-of-data packet or a failure; one instance per width up
// to kUnrolledColumns (0: any width).
template <bool kTrack, uint32_t kColumns>
StoreEnd store_rows(QUARN *handle, RowChain &chain, uint32_t columns, QUARN_FIELD *fields) {
  NET *net = &handle->net;
  const size_t pointers = (size_t(columns) + 1) * sizeof(char *);
  RowCarver carver(stored_rows_of(chain.data));
  LongestValues<kTrack, kColumns> longest(fields);
  StoreEnd end = StoreEnd::kEndOfRows;
  while (!is_end_of_stored_rows(net->read_pos, chain.length)) {
    // One piece per row: the node, its pointer array and the values copied behind it. Every
    // value takes at least its one-byte length prefix in the packet, so the values and their
    // NULs fit in the packet's length and its NUL (plus the slack of the word copies).
    auto *node = static_cast<QUARN_ROWS *>(
        carver.take(sizeof(QUARN_ROWS) + pointers + chain.length + 1 + kCopySlack));
    if (node == nullptr) {
      end = StoreEnd::kOutOfMemory;
      break;
    }
    node->data = reinterpret_cast<QUARN_ROW>(node + 1);
    node->length = 0;
    // The copy of the packet starts with the first value's prefix, a byte the row does not
    // keep: it lands on the last byte of the end pointer, which is written after the copy.
    char *to = reinterpret_cast<char *>(node->data) + pointers - 1;
    to = store_row(node->data, to, net->read_pos, chain.length, columns, longest);
    if (to == nullptr) {
      end = StoreEnd::kMalformed;
      break;
    }
    node->data[columns] = to;
    carver.keep(size_t(to - reinterpret_cast<char *>(node)));
    chain.data->rows++;
    *chain.link = node;
    chain.link = &node->next;
    chain.length = quarn::read_reply(handle);
    if (chain.length == packet_error) {
      end = StoreEnd::kReadFailed;
      break;
    }
  }
  // Only a complete result keeps its fields: a failed read has already freed them.
  if (end == StoreEnd::kEndOfRows) {
    longest.finish();
    carver.trim();
  }
  return end;
}

using StoreRows = StoreEnd (*)(QUARN *, RowChain &, uint32_t, QUARN_FIELD *);

template <bool kTrack, size_t... kCounts>
constexpr StoreRows kStoreRows[] = {&store_rows<kTrack, kCounts>...};

template <bool kTrack, size_t... kCounts>
constexpr StoreRows store_rows_for(uint32_t columns, std::index_sequence<kCounts...>) {
  return kStoreRows<kTrack, kCounts...>[quarn::unrolled_entry(columns)];
}

// The row loop for this many columns, with or without the fields' max_length kept.
StoreRows store_rows_for(uint32_t columns, bool track_max_length) {
  constexpr auto counts = std::make_index_sequence<quarn::kUnrolledColumns + 1>();
  return track_max_length ? store_rows_for<true>(columns, counts)
                          : store_rows_for<false>(columns, counts);
}

}  // namespace

namespace quarn {

LengthAt read_long_length(const unsigned char *p, const unsigned char *end) {
  uint64_t length = 0;
  bool is_null = false;
  if (!net_field_length_checked(&p, end, &length, &is_null)) return {kBadValue, p};
  if (is_null) return {kNullValue, p};
  return {length <= size_t(end - p) ? length : kBadValue, p};
}

bool split_rest_of_row(unsigned char *p, const unsigned char *end, uint32_t first, uint32_t columns,
                       QUARN_ROW row, uint32_t *lengths) {
  // The values before `first` each end where the next prefix begins.
  for (uint32_t i = 0; i + 1 < first; ++i)
    lengths[i] = static_cast<uint32_t>(row[i + 1] - row[i] - 1);
  if (first > 0)
    lengths[first - 1] = static_cast<uint32_t>(reinterpret_cast<char *>(p) - row[first - 1]);
  lengths[columns] = 0;
  for (uint32_t i = first; i < columns; ++i) {
    const LengthAt prefix = read_length(p, end);
    if (prefix.length == kBadValue) return false;
    *p = '\0';
    p = const_cast<unsigned char *>(prefix.next);
    if (prefix.length == kNullValue) {
      row[i] = nullptr;
      lengths[i] = 0;
    } else {
      row[i] = reinterpret_cast<char *>(p);
      lengths[i] = static_cast<uint32_t>(prefix.length);
      p += prefix.length;
    }
  }
  row[columns] = reinterpret_cast<char *>(p + 1);
  *p = '\0';
  return true;
}

}  // namespace quarn

extern "C" {

void free_rows(QUARN_DATA *data) {
  if (data == nullptr) return;
  for (LargeBlock *block = stored_rows_of(data)->large; block != nullptr;) {
    LargeBlock *next = block->next;
    quarn::large_block_release(block, block->size);
    block = next;
  }
  free_root(&data->alloc, 0);
  xo_no_flags_free(data);
}

QUARN_DATA *read_rows(QUARN *handle, QUARN_FIELD *fields, uint32_t columns) {
  NET *net = &handle->net;
  uint32_t length = cli_safe_read(handle);
  if (length == packet_error) return nullptr;
  auto *stored =
      static_cast<StoredRows *>(xo_malloc(sizeof(StoredRows), XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (stored == nullptr) {
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  QUARN_DATA *data = &stored->data;
  init_root(&data->alloc, 8192, 0);
  data->alloc.min_malloc = sizeof(QUARN_ROWS);
  data->fields = columns;
  RowChain chain{data, &data->data, length};
  const StoreEnd end = store_rows_for(columns, fields != nullptr)(handle, chain, columns, fields);
  *chain.link = nullptr;
  switch (end) {
    case StoreEnd::kEndOfRows:
      quarn::read_end_of_rows(handle, net->read_pos, chain.length);
      return data;
    case StoreEnd::kOutOfMemory:
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      break;
    case StoreEnd::kMalformed:
      quarn::reply_out_of_step(handle, CERR_MALFORMED_PACKET);
      break;
    case StoreEnd::kReadFailed:  // the read set the error
      break;
  }
  free_rows(data);
  return nullptr;
}

int read_one_row(QUARN *handle, uint32_t columns, QUARN_ROW row, uint32_t *lengths) {
  const int got = quarn::read_row_in_place<0>(handle, columns, row, lengths);
  if (got == 0) quarn::finish_row_lengths(lengths, row, columns);
  return got;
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
    if (previous_length != nullptr) *previous_length = static_cast<uint32_t>(value - previous - 1);
    previous = value;
    previous_length = i < columns ? &lengths[i] : nullptr;
  }
}

}  // extern "C"
