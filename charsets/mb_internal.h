// Operations shared by the multi-byte character sets (East Asian, utf8, ucs2, filename).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "charsets/sbcs.h"
#include "quarn.h"

namespace quarn {

using uchar = unsigned char;

inline uint32_t mb_valid(const CHARSET_INFO *cs, const char *p, const char *e) {
  return cs->charset_ops->valid_mbchar_len(cs, p, e);
}
inline uint32_t mb_lead_len(const CHARSET_INFO *cs, uchar byte) {
  return cs->charset_ops->lead_byte_len(cs, byte);
}

// Character-set operations shared by every multi-byte set whose characters are found with
// valid_mbchar_len (a byte that starts no character counts as one).
size_t mb_char_count(const CHARSET_INFO *cs, const char *begin, const char *end);
size_t mb_char_offset(const CHARSET_INFO *cs, const char *begin, const char *end, size_t n);
int mb_char_class(const CHARSET_INFO *cs, int *class_bits, const uchar *pos, const uchar *end);
size_t mb_upper_str(const CHARSET_INFO *cs, char *text);
size_t mb_lower_str(const CHARSET_INFO *cs, char *text);
size_t mb_upper(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
size_t mb_lower(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
size_t mb_display_cells_unicode(const CHARSET_INFO *cs, const char *begin, const char *end);

// Collation operations in their multi-byte forms.
xo_bool mb_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                      int one_char, int any_chars, size_t room, char *low, char *high,
                      size_t *low_length, size_t *high_length);
int mb_wildcard_compare(const CHARSET_INFO *cs, const char *text, const char *text_end,
                        const char *pattern, const char *pattern_end, int escape, int one_char,
                        int any_chars);
int mb_wildcard_compare_bin(const CHARSET_INFO *cs, const char *text, const char *text_end,
                            const char *pattern, const char *pattern_end, int escape, int one_char,
                            int any_chars);
int mb_casecmp(const CHARSET_INFO *cs, const char *a, const char *b);
uint32_t mb_find(const CHARSET_INFO *cs, const char *haystack, size_t haystack_length,
                 const char *needle, size_t needle_length, CHARSET_MATCH *matches, uint32_t count);

// Decides a longer rest as if the shorter string were padded with spaces: 1, -1 or 0 (sign
// already applied by the caller's swap flag).
int mb_padded_rest(const uchar *rest, size_t length);

// utf8 encoding, shared with filename.
int utf8_decode(const CHARSET_INFO *cs, uint32_t *code, const uchar *pos, const uchar *end);
int utf8_encode(const CHARSET_INFO *cs, uint32_t code, uchar *pos, uchar *end);
uint32_t utf8_valid_mbchar_len(const CHARSET_INFO *cs, const char *pos, const char *end);
uint32_t utf8_lead_byte_len(const CHARSET_INFO *cs, uint32_t byte);

}  // namespace quarn
