// The compiled descriptors of the multi-byte sets, for the registry to register.
#pragma once

#include <stddef.h>

#include "quarn.h"

// big5, cp932, eucjpms, euckr, gb2312, gbk, sjis, ujis (each "_ci" and "_bin"), utf8_general_ci,
// utf8_bin, ucs2_general_ci, ucs2_bin and filename. Registration adds state bits at run time.
// The array ends with an all-zero entry.
extern "C" CHARSET_INFO compiled_charsets_multibyte[];

namespace quarn {
extern const size_t charsets_multibyte_count;  // entries before the ending one
}  // namespace quarn
