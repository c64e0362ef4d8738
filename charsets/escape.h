// Escaping for quoted SQL literals at descriptor level (the exported functions that take a
// connection handle are in charsets/escape_api.cc).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn.h"

// Result of the two escaping functions when the output did not fit (all bits set).
#define ESCAPE_OVERFLOW ((size_t)-1)

QUARN_BEGIN_DECLS

/* Backslash mode: 0x00, LF, CR, ^Z, '"', '\'' and '\\' become a backslash and a character; a
 * byte that would start a multi-byte character but does not is escaped as itself. A room of 0
 * means 2 * length; otherwise at most room - 1 bytes are written before the NUL. Returns the
 * bytes written, or ESCAPE_OVERFLOW (the output then holds what fitted, NUL-terminated). */
size_t escape_with_backslashes(const CHARSET_INFO *cs, char *to, size_t room, const char *from,
                               size_t length);

/* Quote-doubling mode (the server takes backslashes literally): a quote becomes two quotes,
 * every other byte is copied; multi-byte characters are copied whole. Limits as above. */
size_t escape_quotes_by_doubling(const CHARSET_INFO *cs, char *to, size_t room, const char *from,
                                 size_t length);

QUARN_END_DECLS

namespace quarn {
constexpr size_t kEscapeOverflow = ESCAPE_OVERFLOW;
}
