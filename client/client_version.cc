// The library's own version, as reported to applications.
#include "quarn.h"

extern "C" const char *quarn_get_client_info(void) { return "5.1.54"; }

extern "C" unsigned long quarn_get_client_version(void) { return 50154; }
