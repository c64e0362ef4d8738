// Multi-byte characters of the file-system character set (cp932 when the system's ANSI code
// page is 932): such a character is copied whole and a 0x5C inside it is not a separator.
#pragma once

#include <stddef.h>

namespace quarn {

// The length of the multi-byte character at p (2 or more), or 0 when p starts a single byte.
// Never looks at end or beyond.
size_t filesystem_mbchar_length(const char *p, const char *end);

// The character sets answer filesystem_mbchar_length through this hook, installed as the
// library is loaded; without one, file names are read byte by byte.
using FileNameCharLength = size_t (*)(const char *p, const char *end);
void set_filesystem_mbchar_length(FileNameCharLength hook);

}  // namespace quarn
