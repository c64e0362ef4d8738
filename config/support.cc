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

// ---------------------------------------------------------------- files and the system
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace quarn::cfg {

namespace {

// The library's names may carry a drive ("C:/"); on POSIX that is the file-system root.
const char *native(const char *path) {
  if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
      (path[2] == '/' || path[2] == '\\'))
    return path + 2;
  return path;
}

}  // namespace

void *resize(void *block, size_t size) { return realloc(block, size ? size : 1); }

const char *environment(const char *name) { return getenv(name); }

void windows_directories(char *system_windows, char *windows, size_t size) {
  snprintf(system_windows, size, "/etc");
  snprintf(windows, size, "/etc");
}

bool executable_path(char *to, size_t size) {
  ssize_t n = readlink("/proc/self/exe", to, size - 1);
  if (n <= 0) return false;
  to[n] = '\0';
  return true;
}

bool unpack_home(char *to, size_t size, const char *path) {
  const char *home = getenv("HOME");
  if (path[0] == '~' && (path[1] == '/' || path[1] == '\\') && home) {
    size_t h = strlen(home);
    while (h > 0 && home[h - 1] == '/') h--;
    int n = snprintf(to, size, "%.*s%s", static_cast<int>(h), home, path + 1);
    return n >= 0 && static_cast<size_t>(n) < size;
  }
  int n = snprintf(to, size, "%s", path);
  return n >= 0 && static_cast<size_t>(n) < size;
}

struct TextFile {
  FILE *stream;
};

TextFile *open_text(const char *path) {
  FILE *f = fopen(native(path), "rb");
  if (!f) return nullptr;
  TextFile *t = static_cast<TextFile *>(alloc(sizeof(TextFile)));
  if (!t) {
    fclose(f);
    return nullptr;
  }
  t->stream = f;
  return t;
}

bool read_line(TextFile *file, char *buffer, size_t size) {
  return fgets(buffer, static_cast<int>(size), file->stream) != nullptr;
}

void close_text(TextFile *file) {
  if (!file) return;
  fclose(file->stream);
  release(file);
}

int read_whole(const char *path, char **data, size_t *length) {
  FILE *f = fopen(native(path), "rb");
  if (!f) return 2;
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
    size_t n = fread(buffer + used, 1, room - used, f);
    used += n;
    if (n == 0) {
      if (!ferror(f)) result = 0;
      break;
    }
  }
  fclose(f);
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
  const char *target = native(path);
  char temporary[1024];
  int n = snprintf(temporary, sizeof temporary, "%s.new-%ld", target, static_cast<long>(getpid()));
  if (n < 0 || static_cast<size_t>(n) >= sizeof temporary) return 1;
  struct stat old_state;
  bool have_mode = stat(target, &old_state) == 0;
  FILE *f = fopen(temporary, "wb");
  if (!f) return 1;
  size_t allowed = std::min(length, write_failure_after);
  bool ok = fwrite(data, 1, allowed, f) == allowed && allowed == length;
  ok = (fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (fclose(f) == 0) && ok;
  if (ok && have_mode) ok = chmod(temporary, old_state.st_mode & 07777) == 0;
  if (ok) ok = rename(temporary, target) == 0;
  if (!ok) unlink(temporary);
  return ok ? 0 : 1;
}

bool list_directory(const char *directory, void (*each)(void *context, const char *name), void *context) {
  DIR *d = opendir(native(*directory ? directory : "."));
  if (!d) return false;
  char **names = nullptr;
  size_t count = 0, room = 0;
  bool ok = true;
  while (struct dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;  // hidden entries, "." and ".."
    if (count == room) {
      room = room ? room * 2 : 16;
      char **bigger = static_cast<char **>(resize(names, room * sizeof(char *)));
      if (!bigger) {
        ok = false;
        break;
      }
      names = bigger;
    }
    names[count] = duplicate(e->d_name);
    if (!names[count]) {
      ok = false;
      break;
    }
    count++;
  }
  closedir(d);
  std::sort(names, names + count, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  if (ok)
    for (size_t i = 0; i < count; i++) each(context, names[i]);
  for (size_t i = 0; i < count; i++) release(names[i]);
  release(names);
  return ok;
}

void end_process(int code) {
  // Stand-in until the runtime's process-ending path exists: flush and return, so the caller
  // continues (the library must not end its host from any other file).
  fflush(stdout);
  fflush(stderr);
  (void)code;
}

}  // namespace quarn::cfg
