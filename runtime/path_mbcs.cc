// Multi-byte characters in file names follow the file-system character set of the registry.
#include "runtime/path_mbcs.h"

#include "charsets/registry.h"
#include "quarn/charset.h"

namespace quarn {

size_t filesystem_mbchar_length(const char *p, const char *end) {
  const CHARSET_INFO *cs = filesystem_charset();
  if (cs == nullptr || cs->max_char_len <= 1 || p >= end) return 0;
  size_t n = cs->charset_ops->valid_mbchar_len(cs, p, end);
  return n > 1 ? n : 0;
}

}  // namespace quarn
