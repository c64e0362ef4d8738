// Case changes of the Unicode sets through their case pages.
#include <string.h>

#include "charsets/mb_unicode_case.h"

namespace quarn {

// Case change through the case pages: decode, map, encode; a failure ends the text.
static size_t convert_case(const CHARSET_INFO *cs, const char *src, size_t length, char *dst,
                           size_t room, bool up) {
  const uchar *p = reinterpret_cast<const uchar *>(src), *e = p + length;
  uchar *out = reinterpret_cast<uchar *>(dst), *out_end = out + room;
  while (p < e) {
    uint32_t code;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    if (n <= 0) break;
    code = up ? upper_of(cs, code) : lower_of(cs, code);
    int m = cs->charset_ops->encode_char(cs, code, out, out_end);
    if (m <= 0) break;
    p += n;
    out += m;
  }
  return static_cast<size_t>(reinterpret_cast<char *>(out) - dst);
}

size_t unicode_upper(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room) {
  return convert_case(cs, src, length, dst, room, true);
}
size_t unicode_lower(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room) {
  return convert_case(cs, src, length, dst, room, false);
}

// In place up to the NUL. A case mapping that needs more bytes than the original ends the walk
// rather than overwrite the following character.
static size_t convert_case_str(const CHARSET_INFO *cs, char *text, bool up) {
  uchar *p = reinterpret_cast<uchar *>(text);
  uchar *e = p + strlen(text);
  while (p < e) {
    uint32_t code;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    if (n <= 0) break;
    code = up ? upper_of(cs, code) : lower_of(cs, code);
    int m = cs->charset_ops->encode_char(cs, code, p, p + n);
    if (m <= 0) break;
    if (m < n) memmove(p + m, p + n, static_cast<size_t>(e - (p + n)) + 1);
    e -= n - m;
    p += m;
  }
  *p = 0;
  return static_cast<size_t>(reinterpret_cast<char *>(p) - text);
}
size_t unicode_upper_str(const CHARSET_INFO *cs, char *text) {
  return convert_case_str(cs, text, true);
}
size_t unicode_lower_str(const CHARSET_INFO *cs, char *text) {
  return convert_case_str(cs, text, false);
}

}  // namespace quarn
