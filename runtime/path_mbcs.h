// Multi-byte characters of the file-system character set (cp932 when the system's ANSI code
// page is 932): such a character is copied whole and a 0x5C inside it is not a separator.
#pragma once

#include <stddef.h>

namespace quarn {

// The length of the multi-byte character at p (2 or more), or 0 when p starts a single byte.
// Never looks at end or beyond.
size_t filesystem_mbchar_length(const char *p, const char *end);

}  // namespace quarn
