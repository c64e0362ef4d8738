// Stand-in until the definition-file reader lands (charsets engineer, later issue): reads nothing.
#include "charsets/registry.h"

extern "C" xo_bool parse_charset_definitions(const char *, size_t, add_collation_fn) { return 1; }
