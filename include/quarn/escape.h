/* libquarn public header part; include quarn.h instead.
 *
 * Escaping of arbitrary bytes for a quoted SQL literal in the connection's character set, and
 * the description of that character set. */
#ifndef QUARN_ESCAPE_H
#define QUARN_ESCAPE_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* What quarn_get_character_set_info tells of the connection's character set. The texts belong
 * to the library; the application must not free them. */
typedef struct st_charset_summary {
  uint32_t number;            /* collation number */
  uint32_t state;             /* CHARSET_* state bits */
  const char *charset_name;   /* e.g. "latin1" */
  const char *collation_name; /* e.g. "latin1_swedish_ci" */
  const char *comment;
  const char *dir;       /* charsets directory in use, or null */
  uint32_t min_char_len; /* fewest bytes per character */
  uint32_t max_char_len; /* most bytes per character */
} CHARSET_SUMMARY;

/* Escapes length bytes of from into to, for the handle's character set: a backslash before
 * 0x00, LF, CR, ^Z, '"', '\'' and '\\', or, when the server takes backslashes literally
 * (SERVER_STATUS_NO_BACKSLASH_ESCAPES), every quote doubled. Multi-byte characters are kept
 * whole. to needs 2 * length + 1 bytes. Returns the bytes written before the terminating NUL. */
uint32_t quarn_real_escape_string(QUARN *handle, char *to, const char *from, uint32_t length);

/* Backslash escaping with the library's default character set (latin1), whatever any
 * connection uses. Prefer quarn_real_escape_string. */
uint32_t quarn_escape_string(char *to, const char *from, uint32_t length);

/* Each byte becomes two upper-case hexadecimal digits, then a NUL; to needs 2 * length + 1
 * bytes. Returns 2 * length. */
uint32_t quarn_hex_string(char *to, const char *from, uint32_t length);

/* Removes backslash escapes in place from a NUL-terminated text, keeping the handle's
 * multi-byte characters whole. */
void xoodbc_remove_escape(QUARN *handle, char *text);

/* The character-set name of the connection ("latin1", not the collation name). */
const char *quarn_character_set_name(QUARN *handle);

/* Fills *info with the description of the connection's character set. */
void quarn_get_character_set_info(QUARN *handle, CHARSET_SUMMARY *info);

QUARN_END_DECLS

#endif
