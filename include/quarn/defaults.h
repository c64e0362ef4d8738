/* libquarn public header part; include quarn.h instead.
 *
 * Option files: groups of name=value lines found in a fixed list of directories, turned into
 * "--name=value" arguments in front of a program's own command-line arguments. */
#ifndef QUARN_DEFAULTS_H
#define QUARN_DEFAULTS_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* modify_defaults_file modes */
#define DEFAULTS_SET_OPTION 0
#define DEFAULTS_REMOVE_OPTION 1
#define DEFAULTS_REMOVE_SECTION 2

/* Reads the groups named in the null-terminated list from the option files of base name
 * conf_file (".ini" and ".cnf" are tried when it has no extension) and replaces the count and
 * vector by a new vector: the program name, the options read ("--name" or "--name=value"), the
 * remaining command-line arguments, null. The leading arguments --no-defaults, --defaults-file=,
 * --defaults-extra-file=, --defaults-group-suffix= and --print-defaults are handled here
 * (--print-defaults prints the vector and ends the program). Returns 0, or 1 when an option file
 * is in error (the vector then holds what was read before the error). Release the vector with
 * free_defaults. */
int load_defaults(const char *conf_file, const char **groups, int *argc, char ***argv);

/* Releases a vector returned by load_defaults (and nothing else). */
void free_defaults(char **argv);

/* Counts the leading --defaults-file=, --defaults-extra-file= and --defaults-group-suffix=
 * arguments after the program name; the outputs point at the text after "=" or are null. */
int get_defaults_options(int argc, char **argv, char **defaults_file, char **extra_file,
                         char **group_suffix);

/* Edits one option file: mode DEFAULTS_SET_OPTION sets option (to option_value when it is not
 * empty) in section_name, DEFAULTS_REMOVE_OPTION removes it, DEFAULTS_REMOVE_SECTION removes the
 * section. The new text is written beside the file and then replaces it, so a failure leaves the
 * old file whole. Returns 0 (also when nothing needed changing), 1 on failure, 2 when the file
 * cannot be opened. */
int modify_defaults_file(const char *file_location, const char *option, const char *option_value,
                         const char *section_name, int mode);

/* Local file upload. When a query makes the server ask for a local file, the library reads it
 * through four operations: init (context out, file name, user data) -> 0 or failure; read
 * (context, buffer, size) -> bytes (> 0), 0 at the end, negative on error; end (context), which
 * releases what init acquired, also after a failed init; error (context, message buffer,
 * capacity) -> error number, writing a NUL-terminated message. Uploads happen only when the
 * connection allows them (QUARN_OPT_LOCAL_INFILE, or "local-infile" in an option file). */
void quarn_set_local_infile_handler(QUARN *handle,
                                    int (*local_infile_init)(void **, const char *, void *),
                                    int (*local_infile_read)(void *, char *, unsigned int),
                                    void (*local_infile_end)(void *),
                                    int (*local_infile_error)(void *, char *, unsigned int),
                                    void *userdata);

/* Installs the default operations, which read the named file of the local file system (a
 * leading "~" stands for the home directory); the user data stays as it was. */
void quarn_set_local_infile_default(QUARN *handle);

QUARN_END_DECLS

#endif
