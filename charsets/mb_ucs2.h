// ucs2 conversions shared by its character-set operations and its collations.
#pragma once

#include "charsets/mb_internal.h"

namespace quarn {

int ucs2_decode(const CHARSET_INFO *cs, uint32_t *code, const uchar *pos, const uchar *end);
int ucs2_encode(const CHARSET_INFO *cs, uint32_t code, uchar *pos, uchar *end);

// LIKE range over two-byte units (every ucs2 collation, the Unicode ones included).
xo_bool ucs2_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                        int one_char, int any_chars, size_t room, char *low, char *high,
                        size_t *low_length, size_t *high_length);
int ucs2_casecmp(const CHARSET_INFO *cs, const char *a, const char *b);

}  // namespace quarn
