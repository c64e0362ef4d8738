// Copying, filling and searching NUL-terminated strings. The copying functions return the
// position of the NUL they wrote so that calls chain without measuring the text again.
#include "runtime/strings.h"

#include <stdarg.h>
#include <string.h>

extern "C" {

char *str_end(const char *text) { return const_cast<char *>(text + strlen(text)); }

char *strmov(char *destination, const char *source) {
  while ((*destination = *source++) != '\0') ++destination;
  return destination;
}

// Each text starts on the NUL of the one before it. The list must end with a null pointer of
// pointer type, since va_arg reads a const char *. A null first source gives an empty string,
// written by the store after the loop.
char *strxmov(char *destination, const char *source, ...) {
  va_list texts;
  va_start(texts, source);
  while (source != nullptr) {
    while ((*destination = *source++) != '\0') ++destination;
    source = va_arg(texts, const char *);
  }
  va_end(texts);
  *destination = '\0';
  return destination;
}

// Writes up to n + 1 bytes, because the NUL comes on top of the n copied ones: n = 3 with "abcdef"
// stores "abc" and a NUL and returns destination + 3. Callers therefore pass the buffer size less
// one.
char *strmake(char *destination, const char *source, size_t n) {
  while (n-- > 0) {
    if ((*destination = *source++) == '\0') return destination;
    ++destination;
  }
  *destination = '\0';
  return destination;
}

// Needs n + 1 bytes at destination.
char *strfill(char *destination, size_t n, char fill) {
  memset(destination, fill, n);
  destination[n] = '\0';
  return destination + n;
}

// Never returns null: when byte does not occur, the result is the text's NUL, so callers test the
// character found there.
char *strcend(const char *text, char byte) {
  for (;; ++text) {
    if (*text == byte || *text == '\0') return const_cast<char *>(text);
  }
}

char *strcont(const char *text, const char *set) {
  for (; *text != '\0'; ++text) {
    for (const char *s = set; *s != '\0'; ++s) {
      if (*s == *text) return const_cast<char *>(text);
    }
  }
  return nullptr;
}

// Positions count from 1, so that 0 can mean "not found": "cd" in "abcd" gives 3. An empty needle
// also gives 0.
size_t strinstr(const char *text, const char *needle) {
  if (*needle == '\0') return 0;
  const char *found = strstr(text, needle);
  return found != nullptr ? static_cast<size_t>(found - text) + 1 : 0;
}

int is_prefix(const char *text, const char *prefix) {
  while (*prefix != '\0') {
    // A text shorter than prefix stops here, because its NUL differs from the prefix character;
    // nothing after that NUL is read.
    if (*text++ != *prefix++) return 0;
  }
  return 1;
}

// Both pointers are one past the last byte. Copying from the top down keeps overlapping source
// bytes intact when the destination lies higher.
void bmove_upp(unsigned char *destination_end, const unsigned char *source_end, size_t n) {
  while (n-- > 0) *--destination_end = *--source_end;
}

char *strmov_bounded(char *destination, const char *source, size_t n) {
  while (n-- > 0) {
    if ((*destination = *source++) == '\0') return destination;
    ++destination;
  }
  return destination;
}

char *strxmov_bounded(char *destination, size_t n, const char *source, ...) {
  va_list texts;
  va_start(texts, source);
  char *const end = destination + n;
  while (source != nullptr) {
    while (*source != '\0') {
      // The test comes before each store, so at most n bytes are copied and the NUL lands at
      // destination + n at the latest. The jump leaves both loops and still passes va_end.
      if (destination == end) goto full;
      *destination++ = *source++;
    }
    source = va_arg(texts, const char *);
  }
full:
  va_end(texts);
  *destination = '\0';
  return destination;
}

void buffer_replace(char *buffer, size_t old_length, const char *replacement, size_t new_length,
                    size_t total_length) {
  if (old_length != new_length) {
    // The rest moves up or down; memmove copies backwards when the regions overlap upwards.
    memmove(buffer + new_length, buffer + old_length, total_length - old_length);
  }
  memcpy(buffer, replacement, new_length);
}
}
