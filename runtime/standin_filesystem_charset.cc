// Replaced by the character-set registry's filesystem_charset once it lands (binary: no
// multi-byte characters).
#include "runtime/path_mbcs.h"

namespace quarn {

size_t filesystem_mbchar_length(const char *, const char *) {
  return 0;
}

}  // namespace quarn
