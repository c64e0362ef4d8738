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
// A warning for the application, through the runtime's error hook.
void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

void *resize(void *block, size_t size);

// Environment variable, or null.
const char *environment(const char *name);

// The system's Windows directory and Windows directory (on POSIX both /etc), and the full path
// of the running executable; each writes a NUL-terminated text of at most size bytes.
void windows_directories(char *system_windows, char *windows, size_t size);
bool executable_path(char *to, size_t size);

// Text files for reading, line by line.
struct TextFile;
// Null when the file cannot be opened (or, with *out_of_memory set, when memory ran out).
TextFile *open_text(const char *path, bool *out_of_memory);
// One line with its end, at most size - 1 bytes (a longer line comes in pieces); false at the end.
bool read_line(TextFile *file, char *buffer, size_t size);
void close_text(TextFile *file);

// The whole content of a file in a heap block (release it); 0, 2 when it cannot be opened for
// reading and writing, 1 on another failure.
int read_whole(const char *path, char **data, size_t *length);
// Writes data to a new file beside path, then puts it in path's place (keeping path's
// permissions), so that readers see either the old or the new text; 0 on success.
int replace_file(const char *path, const char *data, size_t length);
// For tests: writes of replace_file fail once this many bytes were written.
extern size_t write_failure_after;

// Calls each(context, name) for the visible entries of a directory in byte order of their
// names; false when the directory cannot be listed.
bool list_directory(const char *directory, void (*each)(void *context, const char *name), void *context);

// Files opened by name for reading (the upload of local files): a descriptor, or -1 with the
// system's error number in *system_error.
int open_read_only(const char *path, int *system_error);
// Up to size bytes; 0 at the end, -1 with *system_error on failure.
long read_some(int file, void *buffer, size_t size, int *system_error);
void close_file(int file);

// Ends the program through the runtime (used only by load_defaults for --print-defaults and
// when it runs out of memory, as command-line programs expect).
[[noreturn]] void end_process(int code);

}  // namespace quarn::cfg

#endif
