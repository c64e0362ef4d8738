// filename: the internal set that turns any text into a portable file name. Safe ASCII stays
// as it is; other characters become "@" + two characters (an index into five tables of common
// letters and symbols) or "@" + four lower-case hexadecimal digits.
#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "charsets/mb_tables.h"
#include "charsets/mb_unicode_case.h"

namespace quarn {

// Both directions share this set: the encoder writes these characters raw and the decoder accepts
// no others raw. '@' must stay out of it, because a raw '@' would read back as the start of an
// escape.
static bool filename_safe(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Upper-case digits count too, although filename_encode writes only lower case; -1 marks any other
// byte.
static int hex_value(uchar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int filename_decode(const CHARSET_INFO *, uint32_t *code, const uchar *s, const uchar *e) {
  if (s >= e) return CHARSET_END_OF_INPUT;
  if (s[0] < 0x80 && filename_safe(s[0])) {
    *code = s[0];
    return 1;
  }
  if (s[0] != '@') return CHARSET_BAD_SEQUENCE;
  if (e - s < 3) return CHARSET_TOO_SHORT(3);
  uchar c1 = s[1], c2 = s[2];
  // Each index character is '0' plus a base-80 digit, so it spans 0x30 to 0x7F: "4e" gives 4 * 80
  // + 53 = 373. Hexadecimal escapes begin with the same characters and are reached only if this
  // slot is zero or past the table. Filling slot 373 would make "@4e2d" decode as a three-byte
  // character followed by "2d".
  if (c1 >= '0' && c2 >= '0' && c1 < 0x80 && c2 < 0x80) {
    uint32_t index = (c1 - '0') * 80u + (c2 - '0');
    if (index < filename_index_count && filename_index_to_code_table[index]) {
      *code = filename_index_to_code_table[index];
      return 3;
    }
  }
  // "@@" is looked up first as index 16 * 80 + 16 = 1296, so it means code point 0 only while that
  // slot is empty or past the table.
  if (c1 == '@' && c2 == '@') {
    *code = 0;
    return 3;
  }
  // Five bytes are demanded only here, since the forms above are complete with three and may end
  // the text.
  if (e - s < 5) return CHARSET_TOO_SHORT(5);
  uint32_t value = 0;
  for (int i = 1; i <= 4; i++) {
    int h = hex_value(s[i]);
    if (h < 0) return CHARSET_BAD_SEQUENCE;
    value = value << 4 | static_cast<uint32_t>(h);
  }
  *code = value;
  return 5;
}

int filename_encode(const CHARSET_INFO *, uint32_t code, uchar *s, uchar *e) {
  if (code < 0x80 && filename_safe(code)) {
    if (s >= e) return CHARSET_TOO_SHORT(1);
    *s = static_cast<uchar>(code);
    return 1;
  }
  // Four hexadecimal digits cannot hold a larger code point, so it counts as not encodable.
  if (code > 0xFFFF) return 0;
  for (const MbFilenameRange &r : filename_ranges) {
    if (code >= r.from && code <= r.to) {
      if (e - s < 3) return CHARSET_TOO_SHORT(3);
      // Splits the index the way the decoder joins it: 373 / 80 = 4 and 373 % 80 = 53 become '4'
      // and 'e'. An index of 6400 or more would push the first character out of ASCII.
      uint32_t a = r.index[code - r.from];
      s[0] = '@';
      s[1] = static_cast<uchar>(a / 80 + '0');
      s[2] = static_cast<uchar>(a % 80 + '0');
      return 3;
    }
  }
  if (e - s < 5) return CHARSET_TOO_SHORT(5);
  static const char digits[] = "0123456789abcdef";
  s[0] = '@';
  for (int i = 0; i < 4; i++) s[1 + i] = static_cast<uchar>(digits[(code >> (12 - 4 * i)) & 0xF]);
  return 5;
}

static size_t filename_well_formed_len(const CHARSET_INFO *cs, const char *begin, const char *end,
                                       size_t max_chars, int *error) {
  const uchar *p = reinterpret_cast<const uchar *>(begin);
  const uchar *e = reinterpret_cast<const uchar *>(end);
  *error = 0;
  for (; max_chars > 0 && p < e; max_chars--) {
    uint32_t code;
    int n = filename_decode(cs, &code, p, e);
    // p stays at the start of the sequence that failed, so the returned length excludes it: "ab.c"
    // gives 2 with the error set. Bytes beyond max_chars characters are not examined and raise no
    // error.
    if (n <= 0) {
      *error = 1;
      break;
    }
    p += n;
  }
  return static_cast<size_t>(reinterpret_cast<const char *>(p) - begin);
}

extern const CHARSET_OPS charset_ops_filename = {nullptr,
                                                 utf8_valid_mbchar_len,
                                                 utf8_lead_byte_len,
                                                 mb_char_count,
                                                 mb_char_offset,
                                                 filename_well_formed_len,
                                                 charset_8bit_trimmed_length,
                                                 mb_display_cells_unicode,
                                                 filename_decode,
                                                 filename_encode,
                                                 mb_char_class,
                                                 unicode_upper_str,
                                                 unicode_lower_str,
                                                 unicode_upper,
                                                 unicode_lower,
                                                 charset_format,
                                                 charset_long10_to_text,
                                                 charset_longlong10_to_text,
                                                 charset_8bit_fill,
                                                 charset_parse_long,
                                                 charset_parse_ulong,
                                                 charset_parse_longlong,
                                                 charset_parse_ulonglong,
                                                 charset_parse_double,
                                                 charset_parse_longlong10,
                                                 charset_parse_ulonglong10_rounded,
                                                 charset_scan};

}  // namespace quarn
