// ucs2: two bytes per character, high byte first. Character-set operations, including its own
// number operations that read and write two-byte characters.
#include <string.h>

#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "charsets/mb_ucs2.h"
#include "charsets/mb_unicode_case.h"

namespace quarn {

// Surrogates get no special treatment: each pair of bytes is one code point from 0 to 0xFFFF, so
// 0x20 0xAC gives 0x20AC. Empty input also reports "too short" here, not end of input as in the
// 8-bit sets.
int ucs2_decode(const CHARSET_INFO *, uint32_t *code, const uchar *s, const uchar *e) {
  if (e - s < 2) return CHARSET_TOO_SHORT(2);
  *code = uint32_t{s[0]} << 8 | s[1];
  return 2;
}

int ucs2_encode(const CHARSET_INFO *, uint32_t code, uchar *s, uchar *e) {
  // Room is tested before the code point, so a code above 0xFFFF reports a short buffer first and
  // 0 only when two bytes are free.
  if (e - s < 2) return CHARSET_TOO_SHORT(2);
  if (code > 0xFFFF) return 0;
  s[0] = static_cast<uchar>(code >> 8);
  s[1] = static_cast<uchar>(code & 0xFF);
  return 2;
}

// Every pair is a character; a lone last byte is none, so nothing reads past the end.
static uint32_t ucs2_valid(const CHARSET_INFO *, const char *pos, const char *end) {
  return end - pos >= 2 ? 2 : 0;
}
static uint32_t ucs2_lead_len(const CHARSET_INFO *, uint32_t) { return 2; }

// The division drops an odd last byte. end must not lie before begin, as a negative difference
// would become a huge size_t.
static size_t ucs2_char_count(const CHARSET_INFO *, const char *begin, const char *end) {
  return static_cast<size_t>(end - begin) / 2;
}

static size_t ucs2_char_offset(const CHARSET_INFO *, const char *begin, const char *end, size_t n) {
  size_t length = static_cast<size_t>(end - begin);
  // In a text of 6 bytes, character 3 is at offset 6, the end itself, while character 4 gives 8,
  // which is out of range. Comparing n with length / 2 keeps n * 2 from overflowing for a huge n.
  return n <= length / 2 ? n * 2 : length + 2;
}

static size_t ucs2_well_formed_len(const CHARSET_INFO *, const char *begin, const char *end,
                                   size_t max_chars, int *error) {
  // An odd last byte is cut off without raising the error: 5 bytes count as 4.
  size_t length = static_cast<size_t>(end - begin) & ~size_t{1};
  *error = 0;
  return max_chars < length / 2 ? max_chars * 2 : length;
}

static size_t ucs2_trimmed_length(const CHARSET_INFO *, const char *text, size_t length) {
  // Rounding down first keeps the backward steps aligned with the character pairs; the result is
  // even also when no space is removed.
  length &= ~size_t{1};
  while (length >= 2 && text[length - 2] == 0 && text[length - 1] == ' ') length -= 2;
  return length;
}

// A plain memset with 0x20 would produce the character 0x2020, so the zero high byte is written
// separately. An odd last byte of dst is left untouched.
static void ucs2_fill(const CHARSET_INFO *, char *dst, size_t length, int byte) {
  for (; length >= 2; length -= 2) {
    *dst++ = 0;
    *dst++ = static_cast<char>(byte);
  }
}

static size_t ucs2_scan(const CHARSET_INFO *, const char *begin, const char *end, int kind) {
  if (kind != CHARSET_SCAN_SPACES) return 0;
  const char *p = begin;
  while (end - p >= 2 && p[0] == 0 && p[1] == ' ') p += 2;
  return static_cast<size_t>(p - begin);
}

// ---------------------------------------------------------------- number operations

// Copies the ASCII characters at the start of a UCS-2 text into a byte buffer (a non-ASCII
// character or an odd last byte ends the copy); used to hand text to the shared parsers.
static size_t narrow(const char *text, size_t length, char *buf, size_t room) {
  // The n + 1 < room test reserves the terminator's place, so room must be at least 1. A zero
  // character also ends the copy. Byte n of buf always comes from offset 2 * n of the text, and
  // the callers use that to map the parser's stop position back.
  size_t n = 0;
  for (size_t i = 0; i + 1 < length && n + 1 < room; i += 2) {
    if (text[i] != 0 || static_cast<uchar>(text[i + 1]) >= 0x80 || text[i + 1] == 0) break;
    buf[n++] = text[i + 1];
  }
  buf[n] = 0;
  return n;
}

static size_t widen(const char *src, size_t n, char *dst, size_t room) {
  // The output is cut to whole characters and gets no terminator: 5 characters into 7 bytes store
  // 3 and return 6. The result counts bytes, not characters.
  size_t chars = n < room / 2 ? n : room / 2;
  for (size_t i = 0; i < chars; i++) {
    dst[2 * i] = 0;
    dst[2 * i + 1] = src[i];
  }
  return chars * 2;
}

static size_t ucs2_format(const CHARSET_INFO *cs, char *dst, size_t room, const char *format,
                          va_list args) {
  char buf[512];
  size_t n = charset_format(cs, buf, sizeof buf, format, args);
  // Clamped so that widen never reads beyond buf, whatever length comes back; at most 511
  // characters are passed on.
  if (n >= sizeof buf) n = sizeof buf - 1;
  return widen(buf, n, dst, room);
}

static size_t ucs2_long10_to_text(const CHARSET_INFO *cs, char *dst, size_t room, int radix,
                                  int32_t value) {
  char buf[24];
  size_t n = charset_long10_to_text(cs, buf, sizeof buf, radix, value);
  return widen(buf, n, dst, room);
}

static size_t ucs2_longlong10_to_text(const CHARSET_INFO *cs, char *dst, size_t room, int radix,
                                      int64_t value) {
  // A decimal 64-bit value needs at most 20 characters with its sign, so it fits; a small room
  // cuts the text in widen, not here.
  char buf[24];
  size_t n = charset_longlong10_to_text(cs, buf, sizeof buf, radix, value);
  return widen(buf, n, dst, room);
}

// Integer parsers over two-byte characters: leading spaces, tabs and '+' skipped, '-' toggles
// the sign, digits and letters count up to the base; error 33 without digits, 34 on overflow.
template <class U>
static U parse_unsigned(const char *text, size_t length, int base, char **end, int *error,
                        bool *negative, bool *overflow) {
  const uchar *p = reinterpret_cast<const uchar *>(text);
  // With the end rounded down to a whole pair, p[1] is readable whenever p < e.
  const uchar *e = p + (length & ~size_t{1});
  *negative = false;
  *overflow = false;
  // Spaces, tabs and signs may be mixed in any order, and each '-' toggles again: "- -5" is
  // positive.
  for (; p < e; p += 2) {
    if (p[0] != 0) break;
    if (p[1] == ' ' || p[1] == '\t' || p[1] == '+') continue;
    if (p[1] == '-') {
      *negative = !*negative;
      continue;
    }
    break;
  }
  U value = 0;
  const uchar *digits = p;
  // The replacement 10 avoids dividing by zero. With base 0 every digit then fails the d >= base
  // test, so the call ends with error 33.
  U limit = static_cast<U>(~U{0}) / static_cast<U>(base > 1 ? base : 10);
  for (; p < e && p[0] == 0; p += 2) {
    int c = p[1], d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else
      break;
    if (d >= base) break;
    // The first test ensures that the product cannot wrap, the second that the sum cannot. For 32
    // bits in base 10 the limit is 429496729: a following 5 gives 4294967295, a following 6
    // overflows. The loop runs on so that the end lands behind the whole number; value means
    // nothing once the flag is set.
    if (value > limit || value * static_cast<U>(base) > static_cast<U>(~U{0}) - static_cast<U>(d))
      *overflow = true;
    else
      value = value * static_cast<U>(base) + static_cast<U>(d);
  }
  if (p == digits) {
    *error = 33;
    // Without digits the end goes back to the very start, before any skipped spaces and signs.
    if (end) *end = const_cast<char *>(text);
    return 0;
  }
  *error = 0;
  if (end) *end = reinterpret_cast<char *>(const_cast<uchar *>(p));
  return value;
}

template <class S, class U>
static S parse_signed(const char *text, size_t length, int base, char **end, int *error) {
  bool negative, overflow;
  U v = parse_unsigned<U>(text, length, base, end, error, &negative, &overflow);
  if (*error) return 0;
  U max_pos = static_cast<U>(~U{0}) >> 1;
  // The negative side reaches one further: for 32 bits 2147483648 is accepted only after a '-'.
  // Values beyond are clamped to the nearest limit, with error 34.
  if (overflow || v > max_pos + (negative ? 1 : 0)) {
    *error = 34;
    return negative ? static_cast<S>(~max_pos) : static_cast<S>(max_pos);
  }
  // Negating in the unsigned type avoids signed overflow for the smallest value, whose magnitude S
  // cannot hold.
  return negative ? static_cast<S>(U{0} - v) : static_cast<S>(v);
}

template <class U>
static U parse_unsigned_result(const char *text, size_t length, int base, char **end, int *error) {
  bool negative, overflow;
  U v = parse_unsigned<U>(text, length, base, end, error, &negative, &overflow);
  if (*error) return 0;
  if (overflow) {
    *error = 34;
    return static_cast<U>(~U{0});
  }
  // A negative number wraps instead of failing: "-1" gives the largest value with error 0.
  return negative ? static_cast<U>(U{0} - v) : v;
}

// The fixed-width types keep the limits at 32 bits even where the platform's long is wider.
static int32_t ucs2_parse_long(const CHARSET_INFO *, const char *text, size_t length, int base,
                               char **end, int *error) {
  return parse_signed<int32_t, uint32_t>(text, length, base, end, error);
}
static uint32_t ucs2_parse_ulong(const CHARSET_INFO *, const char *text, size_t length, int base,
                                 char **end, int *error) {
  return parse_unsigned_result<uint32_t>(text, length, base, end, error);
}
static int64_t ucs2_parse_longlong(const CHARSET_INFO *, const char *text, size_t length, int base,
                                   char **end, int *error) {
  return parse_signed<int64_t, uint64_t>(text, length, base, end, error);
}
static uint64_t ucs2_parse_ulonglong(const CHARSET_INFO *, const char *text, size_t length,
                                     int base, char **end, int *error) {
  return parse_unsigned_result<uint64_t>(text, length, base, end, error);
}

// The rest narrow the text to bytes, run the shared parser and map its end back.
static double ucs2_parse_double(const CHARSET_INFO *cs, char *text, size_t length, char **end,
                                int *error) {
  char buf[256];
  size_t n = narrow(text, length, buf, sizeof buf);
  char *stop = nullptr;
  double d = charset_parse_double(cs, buf, n, &stop, error);
  // Each narrowed byte stands for two source bytes, so a stop at buf + 3 becomes text + 6. A null
  // stop maps to the start of the text.
  if (end) *end = text + 2 * static_cast<size_t>((stop ? stop : buf) - buf);
  return d;
}

static int64_t ucs2_parse_longlong10(const CHARSET_INFO *cs, const char *text, char **end,
                                     int *error) {
  char buf[256];
  // end works both ways: a non-null *end bounds the text on entry and receives the stop position
  // on return. Without it the text must hold a character that stops narrow, or have 512 readable
  // bytes.
  size_t length = end && *end ? static_cast<size_t>(*end - text) : sizeof buf * 2;
  size_t n = narrow(text, length, buf, sizeof buf);
  // The shared parser is handed the end of the narrowed text through the same pointer that returns
  // its stop.
  char *stop = buf + n;
  int64_t v = charset_parse_longlong10(cs, buf, &stop, error);
  if (end) *end = const_cast<char *>(text) + 2 * static_cast<size_t>(stop - buf);
  return v;
}

static uint64_t ucs2_parse_ulonglong10_rounded(const CHARSET_INFO *cs, const char *text,
                                               size_t length, int unsigned_flag, char **end,
                                               int *error) {
  char buf[256];
  // Only the first 255 characters reach the parser, so the end returned can never lie beyond
  // offset 510.
  size_t n = narrow(text, length, buf, sizeof buf);
  char *stop = nullptr;
  uint64_t v = charset_parse_ulonglong10_rounded(cs, buf, n, unsigned_flag, &stop, error);
  if (end) *end = const_cast<char *>(text) + 2 * static_cast<size_t>((stop ? stop : buf) - buf);
  return v;
}

// The entries are positional and must follow the member order of CHARSET_OPS. The explicit extern
// is needed because a const object at namespace scope would otherwise be private to its file.
extern const CHARSET_OPS charset_ops_ucs2 = {nullptr,
                                             ucs2_valid,
                                             ucs2_lead_len,
                                             ucs2_char_count,
                                             ucs2_char_offset,
                                             ucs2_well_formed_len,
                                             ucs2_trimmed_length,
                                             mb_display_cells_unicode,
                                             ucs2_decode,
                                             ucs2_encode,
                                             mb_char_class,
                                             unicode_upper_str,
                                             unicode_lower_str,
                                             unicode_upper,
                                             unicode_lower,
                                             ucs2_format,
                                             ucs2_long10_to_text,
                                             ucs2_longlong10_to_text,
                                             ucs2_fill,
                                             ucs2_parse_long,
                                             ucs2_parse_ulong,
                                             ucs2_parse_longlong,
                                             ucs2_parse_ulonglong,
                                             ucs2_parse_double,
                                             ucs2_parse_longlong10,
                                             ucs2_parse_ulonglong10_rounded,
                                             ucs2_scan};

}  // namespace quarn
