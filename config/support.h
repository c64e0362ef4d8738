// What the configuration code needs from the rest of the library, in one place: heap memory,
// Latin-1 case folding and the default message reporter. Each call forwards to the owning
// subsystem; config/support.cc is the only file that knows where each one lives.
#ifndef QUARN_CONFIG_SUPPORT_H
#define QUARN_CONFIG_SUPPORT_H

#include <stdarg.h>
#include <stddef.h>

namespace quarn::cfg {

// Heap blocks; warn=true reports a failure through the runtime's error hook.
void *alloc(size_t size, bool warn = false);
void release(void *block);
char *duplicate(const char *text, bool warn = false);

// Latin-1 upper-case folding, as the latin1_swedish_ci descriptor does it.
unsigned char latin1_upper(unsigned char c);
// 0 when a and b are equal without regard to Latin-1 case.
int latin1_casecmp(const char *a, const char *b);
// Latin-1 white space: 9 to 13, 32 and 160.
inline bool latin1_space(unsigned char c) { return (c >= 9 && c <= 13) || c == 32 || c == 160; }

// The runtime's leveled reporter (0 error, 1 warning, 2 information) on standard error.
void report(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quarn::cfg

#endif
