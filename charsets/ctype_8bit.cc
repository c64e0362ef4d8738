// Character-set operations of the table-driven single-byte family: one byte is one character,
// its class and case come from the descriptor's tables and its code point from to_unicode.
#include <string.h>

#include "charsets/sbcs.h"

namespace {

struct Plane {
  uint32_t count;
  uint16_t from;
  uint16_t to;
};

// Planes with more characters come first; between equal counts the earlier range first.
bool plane_before(const Plane &a, const Plane &b) {
  if (a.count != b.count) return a.count > b.count;
  return static_cast<int>(a.from) - static_cast<int>(b.to) < 0;
}

}  // namespace

extern "C" {

// Builds from_unicode, the reverse of to_unicode: one byte table per 256-code-point plane in
// use, the fullest planes first so that encoding finds common characters early.
xo_bool charset_8bit_init(CHARSET_INFO *cs, charset_alloc_fn alloc) {
  cs->caseup_multiply = 1;
  cs->casedn_multiply = 1;
  cs->pad_char = 0x20;
  if (cs->to_unicode == nullptr) return 1;

  Plane planes[256] = {};
  for (uint32_t b = 0; b < 256; b++) {
    uint16_t u = cs->to_unicode[b];
    if (u == 0 && b != 0) continue;
    Plane &p = planes[u >> 8];
    if (p.count == 0) {
      p.from = p.to = u;
    } else {
      if (u < p.from) p.from = u;
      if (u > p.to) p.to = u;
    }
    p.count++;
  }
  // insertion sort: stable and fine for 256 entries
  for (int i = 1; i < 256; i++) {
    Plane key = planes[i];
    int j = i - 1;
    while (j >= 0 && plane_before(key, planes[j])) {
      planes[j + 1] = planes[j];
      j--;
    }
    planes[j + 1] = key;
  }
  size_t used = 0;
  while (used < 256 && planes[used].count != 0) used++;

  auto *ranges = static_cast<UNICODE_RANGE *>(alloc(sizeof(UNICODE_RANGE) * (used + 1)));
  if (ranges == nullptr) return 1;
  for (size_t i = 0; i < used; i++) {
    const Plane &p = planes[i];
    size_t size = static_cast<size_t>(p.to - p.from) + 1;
    auto *table = static_cast<unsigned char *>(alloc(size));
    if (table == nullptr) return 1;
    memset(table, 0, size);
    for (uint32_t b = 1; b < 256; b++) {
      uint16_t u = cs->to_unicode[b];
      // An unmapped byte (code point 0) must not become the encoding of U+0000.
      if (u == 0 || u < p.from || u > p.to) continue;
      // Where several bytes map to one code point, a byte that maps to its own value keeps
      // the code point (armscii8 sends punctuation bytes onto ASCII characters): ASCII text
      // must encode to itself.
      unsigned char &slot = table[u - p.from];
      if (slot == 0 || b == u) slot = static_cast<unsigned char>(b);
    }
    ranges[i].from = p.from;
    ranges[i].to = p.to;
    ranges[i].table = table;
  }
  ranges[used] = UNICODE_RANGE{0, 0, nullptr};
  cs->from_unicode = ranges;
  return 0;
}

uint32_t charset_8bit_lead_byte_len(const CHARSET_INFO *, uint32_t) { return 1; }

size_t charset_8bit_char_count(const CHARSET_INFO *, const char *begin, const char *end) {
  return end > begin ? static_cast<size_t>(end - begin) : 0;
}

// Offset of character n; past the end the result is the length + 2, as for every set.
size_t charset_8bit_char_offset(const CHARSET_INFO *, const char *begin, const char *end,
                                size_t n) {
  size_t length = end > begin ? static_cast<size_t>(end - begin) : 0;
  return n <= length ? n : length + 2;
}

size_t charset_8bit_well_formed_len(const CHARSET_INFO *, const char *begin, const char *end,
                                    size_t max_chars, int *error) {
  size_t length = end > begin ? static_cast<size_t>(end - begin) : 0;
  if (error != nullptr) *error = 0;
  return length < max_chars ? length : max_chars;
}

size_t charset_8bit_trimmed_length(const CHARSET_INFO *, const char *text, size_t length) {
  while (length > 0 && text[length - 1] == 0x20) length--;
  return length;
}

size_t charset_8bit_display_cells(const CHARSET_INFO *, const char *begin, const char *end) {
  return end > begin ? static_cast<size_t>(end - begin) : 0;
}

int charset_8bit_decode_char(const CHARSET_INFO *cs, uint32_t *code, const unsigned char *pos,
                             const unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  uint32_t u = cs->to_unicode != nullptr ? cs->to_unicode[*pos] : *pos;
  *code = u;
  return (u == 0 && *pos != 0) ? CHARSET_BAD_BYTE : 1;
}

int charset_8bit_encode_char(const CHARSET_INFO *cs, uint32_t code, unsigned char *pos,
                             unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  if (cs->from_unicode == nullptr) return 0;
  for (const UNICODE_RANGE *r = cs->from_unicode; r->table != nullptr; r++) {
    if (code < r->from || code > r->to) continue;
    unsigned char byte = r->table[code - r->from];
    *pos = byte;
    return (byte != 0 || code == 0) ? 1 : 0;
  }
  return 0;
}

int charset_8bit_char_class(const CHARSET_INFO *cs, int *class_bits, const unsigned char *pos,
                            const unsigned char *end) {
  if (pos >= end) {
    *class_bits = 0;
    return CHARSET_END_OF_INPUT;
  }
  *class_bits = cs->ctype_map[*pos + 1];
  return 1;
}

size_t charset_8bit_upper_str(const CHARSET_INFO *cs, char *text) {
  char *p = text;
  for (; *p != '\0'; p++) *p = static_cast<char>(cs->upper_map[static_cast<unsigned char>(*p)]);
  return static_cast<size_t>(p - text);
}

size_t charset_8bit_lower_str(const CHARSET_INFO *cs, char *text) {
  char *p = text;
  for (; *p != '\0'; p++) *p = static_cast<char>(cs->lower_map[static_cast<unsigned char>(*p)]);
  return static_cast<size_t>(p - text);
}

}  // extern "C"

namespace {

// Maps a byte range through a case table. Callers pass the same buffer as source and
// destination; a separate destination gets at most room bytes.
size_t map_bytes(const unsigned char *map, char *src, size_t length, char *dst, size_t room) {
  if (dst != src && room < length) length = room;
  for (size_t i = 0; i < length; i++) {
    dst[i] = static_cast<char>(map[static_cast<unsigned char>(src[i])]);
  }
  return length;
}

}  // namespace

extern "C" {

size_t charset_8bit_upper(const CHARSET_INFO *cs, char *src, size_t length, char *dst,
                          size_t room) {
  return map_bytes(cs->upper_map, src, length, dst, room);
}

size_t charset_8bit_lower(const CHARSET_INFO *cs, char *src, size_t length, char *dst,
                          size_t room) {
  return map_bytes(cs->lower_map, src, length, dst, room);
}

void charset_8bit_fill(const CHARSET_INFO *, char *dst, size_t length, int byte) {
  memset(dst, byte, length);
}

constinit const CHARSET_OPS charset_ops_8bit = quarn::single_byte_charset_ops(
    charset_8bit_init, charset_8bit_decode_char, charset_8bit_encode_char);

}  // extern "C"
