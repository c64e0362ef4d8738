// Forwarders from the configuration code to the subsystems that own these services.
#include "config/support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace quarn::cfg {

void *alloc(size_t size, bool warn) {
  void *p = malloc(size ? size : 1);
  if (!p && warn) fprintf(stderr, "Out of memory (Needed %zu bytes)\n", size);
  return p;
}

void release(void *block) { free(block); }

char *duplicate(const char *text, bool warn) {
  size_t n = strlen(text) + 1;
  char *p = static_cast<char *>(alloc(n, warn));
  if (p) memcpy(p, text, n);
  return p;
}

unsigned char latin1_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

int latin1_casecmp(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  for (;; x++, y++) {
    int d = latin1_upper(*x) - latin1_upper(*y);
    if (d || !*x) return d;
  }
}

void report(int level, const char *format, ...) {
  if (level == 1) fputs("Warning: ", stderr);
  else if (level == 2) fputs("Info: ", stderr);
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fputc('\n', stderr);
  fflush(stderr);
}

}  // namespace quarn::cfg
