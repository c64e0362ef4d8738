// The option parser's process-wide settings and its internal steps, shared by its source files
// and reachable from the tests.
#pragma once

#include "quarn.h"

extern "C" {

// Receives the parser's messages: level 0 error, 1 warning.
typedef void (*getopt_reporter)(int level, const char *format, ...);
// Gives the variable of an OPT_ASK_ADDR row: (key name, key length, row, error out).
typedef void *(*getopt_addr_hook)(const char *key, size_t key_length, const OPTION_DEF *option,
                                  int *error);

extern xo_bool getopt_skip_unknown;
extern getopt_reporter getopt_error_reporter;
extern getopt_addr_hook getopt_get_addr_hook;
// The name that starts the parser's messages. The library never sets it; while it is null the
// messages use the base name of the vector's first element given to handle_options.
extern const char *getopt_program_name;

// Rows whose name begins with the first length characters of name: 1 for an exact name, else
// the number of different matches. *row is the table on entry and the last match on return;
// *first_name is the first match's name.
int find_long_option(const char *name, size_t length, const OPTION_DEF **row,
                     const char **first_name);
}

namespace quarn::getopt {

// The name that messages start with.
const char *program_name();
void remember_program(const char *argv0);

// Stores an initial (default) value into a variable by the row's type.
void init_one_value(const OPTION_DEF *option, void *variable, int64_t value);
// Stores every row's default value.
void init_variables(const OPTION_DEF *options);
// Converts text by the row's type into the variable (or max_value_ptr); 0 or a GETOPT_ERR_*.
int set_value(const OPTION_DEF *option, void *variable, char *text, bool maximum);
// Reads a number with an optional k/m/g suffix; false on overflow or a bad suffix.
bool eval_num_suffix(const char *text, const char *option_name, int64_t *out);

}  // namespace quarn::getopt
