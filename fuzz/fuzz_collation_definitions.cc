// The definition-file reader and loader on arbitrary documents: every collation handed over
// must carry NUL-terminated texts and tables inside the loader's buffers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "charsets/registry.h"

namespace {

int check_template(CHARSET_INFO *t) {
  for (const char *text : {t->charset_name, t->collation_name, t->comment, t->tailoring}) {
    if (text != nullptr && strlen(text) >= 1024) __builtin_trap();
  }
  if (t->ctype_map != nullptr && t->ctype_map[256] == 0xEE) __builtin_trap();  // readable
  t->collation_name = nullptr;
  t->number = 0;
  t->state = 0;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> document(data, data + size);  // exact size: overreads are caught
  parse_charset_definitions(document.data(), document.size(), check_template);
  return 0;
}
