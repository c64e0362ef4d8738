/* libquarn public header part; include quarn.h instead.
 *
 * The command-line option parser: a program describes its options in a table of OPTION_DEF
 * rows and hands it, with its argument vector, to handle_options. Keyword lists (TYPELIB) and
 * their lookup are shared with the option-file reader. */
#ifndef QUARN_GETOPT_H
#define QUARN_GETOPT_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* A named list of keywords: count, list name, null-terminated names, and their lengths (the
 * lengths may be null). */
typedef struct st_typelib {
  unsigned int count;
  const char *name;
  const char **type_names;
  unsigned int *type_lengths;
} TYPELIB;

/* find_keyword flags */
#define FIND_KEYWORD_FULL_NAME 1    /* only a whole name matches */
#define FIND_KEYWORD_NO_REPLACE 2   /* leave the text as given (else a prefix is completed) */
#define FIND_KEYWORD_ALLOW_NUMBER 4 /* "#n#" selects position n */
#define FIND_KEYWORD_COMMA_TERM 8   /* a "," ends the text */

/* Value types (var_type & OPT_TYPE_MASK). */
#define OPT_TYPE_NO_ARG 1
#define OPT_TYPE_BOOL 2       /* xo_bool */
#define OPT_TYPE_INT 3        /* int32_t */
#define OPT_TYPE_UINT 4       /* uint32_t */
#define OPT_TYPE_LONG 5       /* int32_t */
#define OPT_TYPE_ULONG 6      /* uint32_t */
#define OPT_TYPE_LL 7         /* int64_t */
#define OPT_TYPE_ULL 8        /* uint64_t */
#define OPT_TYPE_STR 9        /* char *: points at the argument text */
#define OPT_TYPE_STR_ALLOC 10 /* char *: an owned copy (release it with xo_no_flags_free) */
#define OPT_TYPE_DISABLED 11
#define OPT_TYPE_ENUM 12   /* uint32_t index into the typelib */
#define OPT_TYPE_SET 13    /* uint64_t bit set over the typelib */
#define OPT_TYPE_DOUBLE 14 /* double */
#define OPT_TYPE_MASK 127
#define OPT_ASK_ADDR 128 /* the variable's address comes from getopt_get_addr_hook */

/* Argument kinds. */
#define ARG_NONE 0
#define ARG_OPTIONAL 1
#define ARG_REQUIRED 2

/* Result codes of handle_options. */
#define GETOPT_ERR_CALLBACK 1
#define GETOPT_ERR_UNKNOWN_OPTION 2
#define GETOPT_ERR_AMBIGUOUS_OPTION 3
#define GETOPT_ERR_NO_ARGUMENT_ALLOWED 4
#define GETOPT_ERR_ARGUMENT_REQUIRED 5
#define GETOPT_ERR_VAR_PREFIX_NOT_UNIQUE 6
#define GETOPT_ERR_UNKNOWN_VARIABLE 7
#define GETOPT_ERR_OUT_OF_MEMORY 8
#define GETOPT_ERR_UNKNOWN_SUFFIX 9
#define GETOPT_ERR_NO_VARIABLE 10
#define GETOPT_ERR_OPTION_DISABLED 12
#define GETOPT_ERR_ARGUMENT_INVALID 13

/* One row of an option table. The table ends with a row whose name is null (and id 0). */
struct st_option_def {
  const char *name;    /* long option name */
  int32_t id;          /* short option character when below 256; passed to the callback */
  const char *comment; /* help text, or null */
  void *value;         /* the variable that receives the value, or null */
  void *max_value_ptr; /* the variable for the "maximum" prefix, or null */
  TYPELIB *typelib;    /* names of an enumeration or set */
  uint32_t var_type;   /* OPT_TYPE_* and OPT_ASK_ADDR */
  int32_t arg_type;    /* ARG_NONE, ARG_OPTIONAL, ARG_REQUIRED */
  int64_t def_value;
  int64_t min_value;
  int64_t max_value; /* 0: no upper bound */
  int64_t sub_size;
  int32_t block_size;
  void *app_type; /* for the program; the parser never reads it */
};
typedef struct st_option_def OPTION_DEF;

/* Called for every option that was set: (id, row, argument text or null); non-zero = failure. */
typedef xo_bool (*getopt_callback)(int id, const OPTION_DEF *option, char *argument);

/* Non-zero (the initial value): the parser reports its errors; 0 keeps it quiet. */
extern QUARN_DATA_IMPORT xo_bool xo_getopt_print_errors;

/* Parses the options in *argv (after the program name) against the table, stores the values and
 * calls the callback for each. On return *argv holds only the non-option arguments followed by
 * null (the program name is dropped) and *argc their number. Returns 0 or a GETOPT_ERR_* code. */
int handle_options(int *argc, char ***argv, const OPTION_DEF *options, getopt_callback callback);

/* 0 when the first length characters of s and t are equal, "-" and "_" counting as the same. */
xo_bool getopt_compare_strings(const char *s, const char *t, unsigned int length);

/* Apply the row's bounds, sub_size and block_size to a value; *adjusted (when not null) tells
 * whether it changed, otherwise a change is reported as a warning. */
uint64_t getopt_ull_limit_value(uint64_t value, const OPTION_DEF *option, xo_bool *adjusted);
int64_t getopt_ll_limit_value(int64_t value, const OPTION_DEF *option, xo_bool *adjusted);

/* The help listing and the variable listing of a table, on standard output. */
void xo_print_help(const OPTION_DEF *options);
void xo_print_variables(const OPTION_DEF *options);

/* 1-based position of text in the list (whole name, or a unique prefix), 0 for no match, -1 for
 * an ambiguous match or a prefix where a whole name is required. flags: FIND_KEYWORD_*. The
 * text is never written to (FIND_KEYWORD_NO_REPLACE is accepted and always in effect). */
int find_keyword(const char *text, const TYPELIB *list, unsigned int flags);

/* The bit set of a comma-separated list of names (bit p-1 for position p). An unknown element
 * gives 0 with its 1-based element number in *error_position (0 when all are known). */
uint64_t find_keyword_set(const char *text, const TYPELIB *list, int *error_position);

/* The name at a 0-based index, or "?" when out of range. */
const char *keyword_name(const TYPELIB *list, unsigned int index);

QUARN_END_DECLS

#endif
