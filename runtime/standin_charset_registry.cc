// Stand-in for reset_charset_registry; the charsets engineer's registry replaces this file.
#include "runtime/standin_startup_links.h"

extern "C" void reset_charset_registry(void) {}
