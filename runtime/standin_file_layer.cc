// Stand-in for the file layer's open counters and intern_filename; the strings engineer's
// runtime/file*.cc and runtime/path*.cc replace this file.
#include <string.h>

#include "runtime/standin_startup_links.h"

extern "C" {

uint32_t xo_file_opened = 0;
uint32_t xo_stream_opened = 0;

char *intern_filename(char *to, const char *from) {
  // The directory part (up to the last separator) gets "\" for "/"; the rest is copied.
  const char *last = nullptr;
  for (const char *p = from; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') last = p;
  }
  const size_t length = strlen(from);
  memmove(to, from, length + 1);
  if (last != nullptr) {
    for (size_t i = 0; i <= static_cast<size_t>(last - from); ++i) {
      if (to[i] == '/') to[i] = '\\';
    }
  }
  return to;
}

}  // extern "C"
