// Tailoring rule texts from arbitrary bytes (as a definition file may carry them): the parser,
// readying a utf8 and a ucs2 collation from the rules, and the readied collation comparing,
// keying and matching the same bytes. Nothing may be read or written out of bounds, and the
// order must stay antisymmetric.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "charsets/registry.h"
#include "charsets/uca_tables.h"
#include "quarn/runtime.h"

namespace {

std::vector<void *> blocks;
void *tracked_alloc(size_t size) {
  void *p = malloc(size);
  blocks.push_back(p);
  return p;
}

const CHARSET_INFO *models[2];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xo_init();
  models[0] = charset_by_number(192, 0);  // utf8_unicode_ci
  models[1] = charset_by_number(128, 0);  // ucs2_unicode_ci
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (models[0] == nullptr || models[1] == nullptr) return 0;
  std::vector<char> exact(data, data + size);  // exactly sized: no read past the text
  TAILORING_RULE rules[TAILORING_MAX_RULES];
  char error[128];
  int n = quarn::uca::parse_tailoring(exact.data(), exact.size(), rules, TAILORING_MAX_RULES, error,
                                      sizeof error);
  if (n > TAILORING_MAX_RULES) __builtin_trap();
  if (n < 0 && strnlen(error, sizeof error) == sizeof error) __builtin_trap();

  std::string text(reinterpret_cast<const char *>(data), size);  // NUL-terminated copy
  for (const CHARSET_INFO *model : models) {
    CHARSET_INFO cs = *model;
    cs.sort_order = nullptr;
    cs.weight_pages = nullptr;
    cs.contractions = nullptr;
    cs.tailoring = text.c_str();
    if (cs.collation_ops->init(&cs, tracked_alloc) != 0) continue;
    const unsigned char *a = data, *b = data + size / 2;
    size_t an = size / 2, bn = size - size / 2;
    int ab = cs.collation_ops->compare(&cs, a, an, b, bn, 0);
    int ba = cs.collation_ops->compare(&cs, b, bn, a, an, 0);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) __builtin_trap();
    std::vector<unsigned char> key(cs.collation_ops->sort_key_length(&cs, size) + 1);
    cs.collation_ops->sort_key(&cs, key.data(), key.size(), data, size);
    std::vector<char> low(2 * size + 2), high(2 * size + 2);
    size_t low_length, high_length;
    cs.collation_ops->like_range(&cs, exact.data(), exact.size(), '\\', '_', '%', low.size(),
                                 low.data(), high.data(), &low_length, &high_length);
    cs.collation_ops->wildcard_compare(&cs, exact.data(), exact.data() + an, exact.data() + an,
                                       exact.data() + exact.size(), '\\', '_', '%');
  }
  for (void *p : blocks) free(p);
  blocks.clear();
  return 0;
}
