// String helpers used inside the library. The exported ones are declared in quarn/strings.h.
#pragma once

#include <stddef.h>

#include "quarn/strings.h"

extern "C" {

// The text's NUL.
char *str_end(const char *text);

// Copies at most n bytes, stopping after a copied NUL; adds no NUL when n bytes were copied.
// Returns destination + the bytes copied before the NUL (or + n).
char *strmov_bounded(char *destination, const char *source, size_t n);

// Concatenates the texts (up to a null pointer), at most n bytes, then a NUL (destination
// needs n + 1 bytes); returns the NUL.
char *strxmov_bounded(char *destination, size_t n, const char *source, ...);

// Replaces the first old_length bytes of buffer, which holds total_length bytes, with the
// new_length bytes of replacement, moving the rest of the buffer as needed. The buffer must have
// room for total_length - old_length + new_length bytes.
void buffer_replace(char *buffer, size_t old_length, const char *replacement, size_t new_length,
                    size_t total_length);
}
