// File names in the library's canonical form: "\" separates directories ("/" is accepted and
// turned into "\"), ":" ends a drive prefix, a directory name ends with "\". Every output
// buffer holds XO_PATH_SIZE (512) bytes. Characters of a multi-byte file-system character set
// are copied whole and never taken for separators.
#pragma once

#include <stddef.h>

#include "quarn/files.h"

extern "C" {

// Length of the directory part: up to and including the last "\" or "/" after the last ":"
// (or the ":" itself); 0 when there is none.
size_t dirname_length(const char *name);

// Copies from (up to from_end when given, at most 510 characters), turning "/" into "\", and
// adds a final "\" unless the result is empty or ends with "\" or ":". Returns the NUL.
char *convert_dirname(char *to, const char *from, const char *from_end);

// convert_dirname of the directory part of name; stores the converted length in *to_length
// and returns the length of the directory part in name.
size_t dirname_part(char *to, const char *name, size_t *to_length);

// The first "." of the file-name part, or the end of name.
char *file_name_ext(const char *name);

// The directory part converted as above, followed by the rest of from. to may equal from.
char *intern_filename(char *to, const char *from);

// Canonical form: drive prefix kept, "/" turned into "\", "\\" and "\.\" reduced, "x\..\"
// removed ("~" and "." before ".." are first expanded); returns the length.
size_t cleanup_dirname(char *to, const char *from);

// intern_filename, a final "\" when needed, then cleanup_dirname; returns the length.
size_t normalize_dirname(char *to, const char *from);

// normalize_dirname, then a leading "~\" replaced by the home directory; returns the length.
size_t unpack_dirname(char *to, const char *from);

// Composes a path from name, the directory dir and the extension (XO_REPLACE_DIR,
// XO_REPLACE_EXT, XO_UNPACK_FILENAME, XO_SAFE_PATH, XO_APPEND_EXT). Returns to, or null with
// XO_SAFE_PATH when the result would be too long. to may equal name.
char *format_file_name(char *to, const char *name, const char *dir, const char *extension,
                       unsigned flags);

// True when path starts with "\", contains ":", or starts with "~\" and the home directory is
// itself a hard path.
int test_if_hard_path(const char *path);

// The current directory with a final "\" (cached after the first call): 0, or -1 on failure
// (reported as runtime error 16 with XO_WARN_ON_ERROR).
int xo_getwd(char *buffer, size_t size, int flags);
}
