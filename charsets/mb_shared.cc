// Character-set operations that every multi-byte set shares: counting and stepping over
// characters, case changes that leave multi-byte characters alone, classes and widths.
#include <string.h>

#include "charsets/mb_internal.h"
#include "charsets/mb_tables.h"

namespace quarn {

// Walks multi-byte text to count characters, find offsets, measure width or change case, and looks
// up the class of a single character. Each walk asks the descriptor's charset_ops about the next
// character and moves on by one byte when there is none, so malformed input cannot stall a loop.
// Case changes send only single bytes through the descriptor's maps and keep longer characters as
// they are.
size_t mb_char_count(const CHARSET_INFO *cs, const char *begin, const char *end) {
  size_t count = 0;
  while (begin < end) {
    uint32_t n = mb_valid(cs, begin, end);
    begin += n ? n : 1;
    count++;
  }
  return count;
}

size_t mb_char_offset(const CHARSET_INFO *cs, const char *begin, const char *end, size_t n) {
  const char *p = begin;
  for (; n > 0; n--) {
    // Too few characters give the length plus 2, which is larger than any real offset: in three
    // single-byte characters, n = 3 returns 3 but n = 4 returns 5.
    if (p >= end) return static_cast<size_t>(end - begin) + 2;
    uint32_t len = mb_valid(cs, p, end);
    p += len ? len : 1;
  }
  return static_cast<size_t>(p - begin);
}

int mb_char_class(const CHARSET_INFO *cs, int *class_bits, const uchar *pos, const uchar *end) {
  uint32_t code = 0;
  int n = cs->charset_ops->decode_char(cs, &code, pos, end);
  if (n <= 0) {
    *class_bits = 0;
    // The decoder's zero or negative result is handed on, so the caller can tell a failure from a
    // character without a class.
    return n;
  }
  *class_bits = static_cast<int>(unicode_property(unicode_class_pages, code));
  return n;
}

// Walks NUL-terminated text in place: multi-byte characters unchanged, single bytes mapped.
static size_t map_str(const CHARSET_INFO *cs, char *text, const uchar *map) {
  char *p = text;
  const char *end = text + strlen(text);
  while (*p) {
    // The window is at most max_char_len bytes and ends at the terminating NUL at the latest.
    const char *limit =
        end - p > static_cast<ptrdiff_t>(cs->max_char_len) ? p + cs->max_char_len : end;
    uint32_t n = mb_valid(cs, p, limit);
    if (n) {
      p += n;
      continue;
    }
    *p = static_cast<char>(map[static_cast<uchar>(*p)]);
    p++;
  }
  return static_cast<size_t>(p - text);
}

size_t mb_upper_str(const CHARSET_INFO *cs, char *text) { return map_str(cs, text, cs->upper_map); }
size_t mb_lower_str(const CHARSET_INFO *cs, char *text) { return map_str(cs, text, cs->lower_map); }

static size_t map_range(const CHARSET_INFO *cs, const char *src, size_t length, char *dst,
                        size_t room, const uchar *map) {
  const char *p = src, *end = src + length;
  char *out = dst, *out_end = dst + room;
  while (p < end) {
    uint32_t n = mb_valid(cs, p, end);
    if (n) {
      // A character that does not fit whole ends the copy: two three-byte characters with room 4
      // give 3 bytes.
      if (static_cast<size_t>(out_end - out) < n) break;
      // Output never gets ahead of input, so dst may be src itself; memmove allows for the
      // overlap.
      memmove(out, p, n);
      out += n;
      p += n;
      continue;
    }
    if (out >= out_end) break;
    *out++ = static_cast<char>(map[static_cast<uchar>(*p++)]);
  }
  return static_cast<size_t>(out - dst);
}

size_t mb_upper(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room) {
  return map_range(cs, src, length, dst, room, cs->upper_map);
}
size_t mb_lower(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room) {
  return map_range(cs, src, length, dst, room, cs->lower_map);
}

size_t mb_display_cells_unicode(const CHARSET_INFO *cs, const char *begin, const char *end) {
  const uchar *p = reinterpret_cast<const uchar *>(begin);
  const uchar *e = reinterpret_cast<const uchar *>(end);
  size_t cells = 0;
  while (p < e) {
    uint32_t code = 0;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    if (n <= 0) {
      p++;  // an undecodable byte takes no cell
      continue;
    }
    // Width follows the code point, not the byte count: a three-byte character may take two cells.
    cells += unicode_property(unicode_width_pages, code);
    p += n;
  }
  return cells;
}

}  // namespace quarn
