// Multi-byte characters in file names follow the file-system character set, which the
// character-set layer knows: it answers through a hook.
#include "runtime/path_mbcs.h"

namespace {

quarn::FileNameCharLength mbchar_length_hook = nullptr;

}  // namespace

namespace quarn {

size_t filesystem_mbchar_length(const char *p, const char *end) {
  return mbchar_length_hook != nullptr && p < end ? mbchar_length_hook(p, end) : 0;
}

void set_filesystem_mbchar_length(FileNameCharLength hook) { mbchar_length_hook = hook; }

}  // namespace quarn
