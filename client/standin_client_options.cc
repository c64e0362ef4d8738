// Stand-in until the config engineer's client option groups land (config/ replaces it): no
// option file is applied.
#include "client/client.h"

extern "C" void read_default_options(QUARN_OPTIONS *, const char *, const char *) {}
