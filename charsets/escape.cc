// Escaping of arbitrary bytes for a quoted SQL literal, in a given character set: a well-formed
// multi-byte character is copied whole (its trail byte may be 0x5C or 0x27), so the escape
// never splits a character. ASCII runs are handled eight bytes at a time.
#include "charsets/escape.h"

#include <string.h>

#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "quarn.h"

namespace quarn {
namespace {

using uchar = unsigned char;

// What follows the backslash for each byte that needs one (0 = the byte is copied).
constexpr uchar kEscapeOf[256] = {
    /* 0x00 */ '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'n', 0, 0, 'r', 0, 0,
    /* 0x10 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Z', 0, 0, 0, 0, 0,
    /* 0x20 */ 0, 0, '"', 0, 0, 0, 0, '\'', 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x30 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x40 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x50 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0,
};
static_assert(kEscapeOf[uchar('\\')] == '\\' && kEscapeOf[uchar('\'')] == '\'' && kEscapeOf[uchar('L')] == 0);

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t load8(const uchar *p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Non-zero when some byte of v equals b (may also flag a neighbour of a true match, which only
// sends the word down the careful path).
inline uint64_t has_byte(uint64_t v, uchar b) {
  uint64_t x = v ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// Non-zero when a word holds a byte the backslash mode must look at: a control byte (0x00,
// 0x0A, 0x0D and 0x1A are among those below 0x20), '"', '\'', '\\', or (when multi-byte aware)
// any byte from 0x80.
inline uint64_t needs_care_backslash(uint64_t v, bool mb) {
  uint64_t below_space = (v - kOnes * 0x20) & ~v & kHighs;
  uint64_t m = below_space | has_byte(v, '"') | has_byte(v, '\'') | has_byte(v, '\\');
  if (mb) m |= v & kHighs;
  return m;
}

inline uint64_t needs_care_quotes(uint64_t v, bool mb) {
  uint64_t m = has_byte(v, '\'');
  if (mb) m |= v & kHighs;
  return m;
}

struct Walk {
  const CHARSET_INFO *cs;
  bool mb;       // the set has multi-byte characters
  bool fast_ok;  // every byte below 0x80 is a character of its own
  bool utf8;     // utf8's own rule, checked here without a call
  const TwoByteShape *shape;  // or the lead and trail bytes of a two-byte set
};

// The length of the well-formed utf8 character at p (2 or 3), or 0: the same rule as utf8's
// valid_mbchar_len, inlined because escaping asks it for every non-ASCII character.
inline uint32_t utf8_length(const uchar *p, const uchar *end) {
  uchar c = p[0];
  if (c >= 0xC2 && c < 0xE0) return end - p >= 2 && (p[1] ^ 0x80) < 0x40 ? 2 : 0;
  if (c >= 0xE0 && c < 0xF0) {
    if (end - p < 3 || (p[1] ^ 0x80) >= 0x40 || (p[2] ^ 0x80) >= 0x40) return 0;
    return c == 0xE0 && p[1] < 0xA0 ? 0 : 3;
  }
  return 0;
}

Walk walk_of(const CHARSET_INFO *cs) {
  Walk w{cs, cs->charset_ops && cs->charset_ops->valid_mbchar_len, true, false, nullptr};
  if (w.mb) w.shape = two_byte_shape(cs->charset_ops);
  w.utf8 = w.mb && cs->charset_ops->valid_mbchar_len == utf8_valid_mbchar_len;
  // In ucs2 every byte may start a two-byte character: no shortcut over ASCII bytes.
  if (w.mb && cs->min_char_len > 1) w.fast_ok = false;
  return w;
}

template <bool kBackslash>
size_t escape(const CHARSET_INFO *cs, char *to, size_t room, const char *from, size_t length) {
  const Walk w = walk_of(cs);
  const uchar *p = reinterpret_cast<const uchar *>(from), *end = p + length;
  uchar *out = reinterpret_cast<uchar *>(to);
  uchar *const limit = room ? out + (room - 1) : out + 2 * length;
  bool overflow = false;
  while (p < end && !overflow) {
    const uchar *stop = end;
    if (w.fast_ok) {
      while (end - p >= 8 && limit - out >= 8) {
        uint64_t v = load8(p);
        if (kBackslash ? needs_care_backslash(v, w.mb) : needs_care_quotes(v, w.mb)) break;
        memcpy(out, &v, 8);
        out += 8;
        p += 8;
      }
      // the word that needs care goes byte by byte, then the shortcut resumes
      if (end - p > 8) stop = p + 8;
    }
    while (p < stop) {
      uchar c = *p;
      if (w.mb && (c >= 0x80 || !w.fast_ok)) {
        uint32_t n;
        if (w.shape)
          n = w.shape->lead[c] && end - p >= 2 && w.shape->trail[p[1]] ? 2 : 0;
        else if (w.utf8)
          n = utf8_length(p, end);
        else
          n = cs->charset_ops->valid_mbchar_len(cs, reinterpret_cast<const char *>(p),
                                                reinterpret_cast<const char *>(end));
        if (n > 0) {
          if (static_cast<size_t>(limit - out) < n) {
            overflow = true;
            break;
          }
          for (uint32_t i = 0; i < n; i++) out[i] = p[i];  // a few bytes: no library call
          out += n;
          p += n;
          continue;
        }
        // A byte that would start a character the following bytes do not complete is escaped,
        // so that the server cannot join it with a following quote or backslash.
        if (kBackslash && (w.shape ? w.shape->lead[c]
                                   : cs->charset_ops->lead_byte_len(cs, c) > 1)) {
          if (limit - out < 2) {
            overflow = true;
            break;
          }
          out[0] = '\\';
          out[1] = c;
          out += 2;
          p++;
          continue;
        }
      }
      if (kBackslash ? kEscapeOf[c] != 0 : c == '\'') {
        if (limit - out < 2) {
          overflow = true;
          break;
        }
        out[0] = kBackslash ? '\\' : '\'';
        out[1] = kBackslash ? kEscapeOf[c] : '\'';
        out += 2;
      } else {
        if (out >= limit) {
          overflow = true;
          break;
        }
        *out++ = c;
      }
      p++;
    }
  }
  *out = 0;
  return overflow ? kEscapeOverflow : static_cast<size_t>(out - reinterpret_cast<uchar *>(to));
}

}  // namespace
}  // namespace quarn

extern "C" size_t escape_with_backslashes(const CHARSET_INFO *cs, char *to, size_t room,
                                          const char *from, size_t length) {
  return quarn::escape<true>(cs, to, room, from, length);
}

extern "C" size_t escape_quotes_by_doubling(const CHARSET_INFO *cs, char *to, size_t room,
                                            const char *from, size_t length) {
  return quarn::escape<false>(cs, to, room, from, length);
}

extern "C" uint32_t quarn_hex_string(char *to, const char *from, uint32_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(from);
  for (uint32_t i = 0; i < length; i++) {
    to[2 * i] = _dig_vec_upper[p[i] >> 4];
    to[2 * i + 1] = _dig_vec_upper[p[i] & 0xF];
  }
  to[2 * size_t{length}] = 0;
  return 2 * length;
}
