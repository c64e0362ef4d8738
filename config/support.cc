// Forwarders from the configuration code to the subsystems that own these services.
#include "config/support.h"

#include "quarn.h"
#include "charsets/registry.h"
#include "platform/platform.h"
#include "runtime/file.h"
#include "runtime/runtime.h"

#include <stdio.h>
#include <string.h>

namespace quarn::cfg {

void *alloc(size_t size, bool warn) { return xo_malloc(size, warn ? XO_WARN_ON_ERROR : 0); }

void release(void *block) { xo_no_flags_free(block); }

char *duplicate(const char *text, bool warn) { return xo_strdup(text, warn ? XO_WARN_ON_ERROR : 0); }

unsigned char latin1_upper(unsigned char c) { return default_charset->upper_map[c]; }

int latin1_casecmp(const char *a, const char *b) {
  return default_charset->collation_ops->casecmp(default_charset, a, b);
}

void report(int level, const char *format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  xo_report(level, "%s", message);
}

void warn(const char *format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  xo_raise_message(0, message, 0);
}

}  // namespace quarn::cfg

// ---------------------------------------------------------------- files and the system
namespace quarn::cfg {

void *resize(void *block, size_t size) { return xo_realloc(block, size, XO_ALLOW_NULL); }

const char *environment(const char *name) { return platform::env_get(name); }

void windows_directories(char *system_windows, char *windows, size_t size) {
  if (!platform::system_windows_directory(system_windows, size)) system_windows[0] = '\0';
  if (!platform::windows_directory(windows, size)) windows[0] = '\0';
}

bool executable_path(char *to, size_t size) { return platform::module_file_name(to, size) != 0; }

struct TextFile {
  FILE *stream;
};

TextFile *open_text(const char *path, bool *out_of_memory) {
  *out_of_memory = false;
  FILE *f = xo_fopen(path, XO_O_RDONLY, 0);
  if (!f) return nullptr;
  TextFile *t = static_cast<TextFile *>(alloc(sizeof(TextFile), true));
  if (!t) {
    xo_fclose(f, 0);
    *out_of_memory = true;
    return nullptr;
  }
  t->stream = f;
  return t;
}

bool read_line(TextFile *file, char *buffer, size_t size) { return xo_fgets(buffer, size, file->stream) != nullptr; }

void close_text(TextFile *file) {
  if (!file) return;
  xo_fclose(file->stream, 0);
  release(file);
}

int read_whole(const char *path, char **data, size_t *length) {
  // Opened for writing too: a file the caller may not change is not edited, even where its
  // directory would let a new file take its place.
  int fd = xo_open(path, XO_O_RDWR, 0);
  if (fd < 0) return 2;
  int result = 1;
  char *buffer = nullptr;
  size_t used = 0, room = 0;
  for (;;) {
    if (used + 4096 > room) {
      room = room ? room * 2 : 8192;
      char *bigger = static_cast<char *>(resize(buffer, room + 1));
      if (!bigger) break;
      buffer = bigger;
    }
    size_t n = xo_read(fd, reinterpret_cast<unsigned char *>(buffer) + used, room - used, 0);
    if (n == XO_FILE_ERROR) break;
    used += n;
    if (n == 0) {
      result = 0;
      break;
    }
  }
  if (xo_close(fd, 0) != 0) result = 1;
  if (result) {
    release(buffer);
    return 1;
  }
  buffer[used] = '\0';
  *data = buffer;
  *length = used;
  return 0;
}

size_t write_failure_after = static_cast<size_t>(-1);

int replace_file(const char *path, const char *data, size_t length) {
  // The new text goes to a file of its own beside path (created exclusively, so that two
  // writers never share one), which then takes path's place in one step.
  char temporary[XO_PATH_SIZE];
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
    int n = snprintf(temporary, sizeof temporary, "%s.new-%d", path, attempt);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temporary) return 1;
    fd = xo_open(temporary, XO_O_WRONLY | XO_O_CREAT | XO_O_EXCL, 0);
    if (fd < 0 && platform::file_last_error() != platform::kErrorExists) return 1;
  }
  if (fd < 0) return 1;
  size_t allowed = length < write_failure_after ? length : write_failure_after;
  bool ok = allowed == 0 || xo_write(fd, reinterpret_cast<const unsigned char *>(data), allowed, XO_NABP) == 0;
  ok = ok && allowed == length;
  ok = xo_close(fd, 0) == 0 && ok;
  // The platform call keeps path's permissions; on failure the old file stays as it was.
  if (ok) ok = platform::file_replace(temporary, path) == 0;
  if (!ok) platform::file_remove(temporary);
  return ok ? 0 : 1;
}

bool list_directory(const char *directory, void (*each)(void *context, const char *name), void *context) {
  XO_DIR *listing = xo_dir(directory, XO_WARN_ON_ERROR);
  if (!listing) return false;
  for (uint32_t i = 0; i < listing->number_of_files; i++) each(context, listing->dir_entry[i].name);
  xo_dirend(listing);
  return true;
}

int open_read_only(const char *path, int *system_error) {
  // The file layer opens untranslated (binary) on every system and registers the name.
  int fd = xo_open(path, XO_O_RDONLY, 0);
  if (fd < 0) *system_error = quarn::thread_error_code();
  return fd;
}

long read_some(int file, void *buffer, size_t size, int *system_error) {
  size_t n = xo_read(file, static_cast<unsigned char *>(buffer), size, 0);
  if (n == XO_FILE_ERROR) {
    *system_error = quarn::thread_error_code();
    return -1;
  }
  return static_cast<long>(n);
}

void close_file(int file) { xo_close(file, XO_WARN_ON_ERROR); }

void end_process(int code) { quarn::end_process(code); }

}  // namespace quarn::cfg
