// The client option groups: what a connection reads from option files when it is asked to.
#pragma once

#include "quarn.h"

extern "C" {
// Reads the groups "client" and group (when not null) of the option files named by conf_file
// and applies every recognised option to options. An unknown "protocol" value is ignored with a
// warning (the library never ends its host over an option file).
void read_default_options(QUARN_OPTIONS *options, const char *conf_file, const char *group);
}
