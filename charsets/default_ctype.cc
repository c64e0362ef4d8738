// The number parsers of the runtime read the default descriptor's character classes.
#include "charsets/registry.h"
#include "runtime/numbers_ctype.h"

const unsigned char *quarn::default_ctype_map() { return default_charset->ctype_map; }
