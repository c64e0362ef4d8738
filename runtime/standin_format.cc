// Stand-in for format_text/format_text_v; the strings engineer's formatter replaces this file.
#include <stdio.h>

#include "runtime/standin_format.h"

extern "C" {

size_t format_text_v(char *to, size_t size, const char *format, va_list arguments) {
  // Without room for even the NUL, the buffer is left untouched.
  if (size == 0) return 0;
  const int written = vsnprintf(to, size, format, arguments);
  if (written < 0) {
    to[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the whole text would need, so a cut text is reported as size - 1,
  // the characters really stored: 12 characters into size 8 return 7.
  return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

size_t format_text(char *to, size_t size, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const size_t written = format_text_v(to, size, format, arguments);
  va_end(arguments);
  return written;
}

}  // extern "C"
