// The option-file loader's entry for the library's own callers and the tests.
#pragma once

#include "quarn.h"

extern "C" {
// The directory list of the last successful load_defaults (null-terminated; "" stands for the
// extra option file).
extern const char *default_directories[7];

// Appends an option of a wanted group to the loader's result (context: the loader's collector).
int collect_group_option(void *context, const char *group_name, const char *option_text);
}

namespace quarn::cfg {

// load_defaults for the library itself: stores no directory list and never ends the process
// (an allocation failure returns 2 and leaves the vector untouched).
int load_defaults_quietly(const char *conf_file, const char **groups, int *argc, char ***argv);

// Forgets the remembered extra file and defaults file (tests start from a clean state).
void forget_defaults_files();

// For tests: modify_defaults_file's writes fail once this many bytes were written.
extern size_t write_failure_after;

}  // namespace quarn::cfg
