// The compiled descriptor arrays, in registration order. Each array ends with an entry of
// number 0; a later array may replace a number an earlier one registered. Adding a family of
// compiled descriptors is one line here (see charsets/README.md).
#include "charsets/registry.h"

#define COMPILED_CHARSET_FAMILIES(X) \
  X(compiled_charsets_latin1)        \
  X(compiled_charsets_binary)        \
  X(compiled_charsets_8bit)          \
  X(compiled_charsets_czech)         \
  X(compiled_charsets_tis620)        \
  X(compiled_charsets_multibyte)     \
  X(compiled_charsets_uca)

#define DECLARE_FAMILY(name) extern "C" CHARSET_INFO name[];
COMPILED_CHARSET_FAMILIES(DECLARE_FAMILY)
#undef DECLARE_FAMILY

#define LIST_FAMILY(name) name,
CHARSET_INFO *const quarn::compiled_charset_families[] = {COMPILED_CHARSET_FAMILIES(LIST_FAMILY)};
#undef LIST_FAMILY

const size_t quarn::compiled_charset_family_count =
    sizeof quarn::compiled_charset_families / sizeof quarn::compiled_charset_families[0];
