// The POSIX backend of the file layer. Names arrive in the library's canonical form and are
// turned into POSIX paths here ("\" becomes "/"); errors are the C library's errno values.
// Files opened with XO_O_TEMPORARY are unlinked at once, so that they vanish when closed, as on
// Windows.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/files_names.h"

namespace quarn::platform {

bool to_posix_path(const char *name, char *out) {
  size_t n = strnlen(name, XO_PATH_SIZE);
  if (n >= XO_PATH_SIZE) {
    errno = ENAMETOOLONG;
    return false;
  }
  // A drive prefix names the root directory here: "C:\etc\xo.cnf" is "/etc/xo.cnf", never a
  // directory "C:" below the current one (where anyone could plant a file).
  size_t from = 0;
  const char drive = name[0];
  if (n >= 3 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) &&
      name[1] == ':' && (name[2] == '\\' || name[2] == '/')) {
    from = 2;
  }
  size_t k = 0;
  for (size_t i = from; i < n; ++i) out[k++] = name[i] == '\\' ? '/' : name[i];
  out[k] = '\0';
  return true;
}

void to_canonical_name(char *path) {
  for (; *path != '\0'; ++path) {
    if (*path == '/') *path = '\\';
  }
}

int file_last_error() { return errno; }

void file_set_last_error(int code) { errno = code; }

int file_open(const char *name, int open_flags, int permission_mode) {
  char path[kPosixPathSize];
  if (!to_posix_path(name, path)) return -1;
  int flags = O_CLOEXEC;
  switch (open_flags & XO_O_ACCESS_MASK) {
    case XO_O_WRONLY:
      flags |= O_WRONLY;
      break;
    case XO_O_RDWR:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
  }
  if (open_flags & XO_O_APPEND) flags |= O_APPEND;
  if (open_flags & XO_O_CREAT) flags |= O_CREAT;
  if (open_flags & XO_O_TRUNC) flags |= O_TRUNC;
  if (open_flags & XO_O_EXCL) flags |= O_EXCL;
  int fd;
  do {
    fd = ::open(path, flags, static_cast<mode_t>(permission_mode));
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    // Directories open for reading on POSIX but not on Windows; the layer opens files only.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    if (open_flags & XO_O_TEMPORARY) unlink(path);
  }
  return fd;
}

int file_close(int descriptor) {
  // On Linux an interrupted close has released the descriptor already; closing it again could
  // close a descriptor another thread has just been given, so EINTR counts as done.
  return ::close(descriptor) == 0 || errno == EINTR ? 0 : -1;
}

ptrdiff_t file_read(int descriptor, void *buffer, size_t count) {
  return ::read(descriptor, buffer, count);
}

ptrdiff_t file_write(int descriptor, const void *buffer, size_t count) {
  return ::write(descriptor, buffer, count);
}

int64_t file_seek(int descriptor, int64_t position, int whence) {
  int how = whence == XO_SEEK_CUR ? SEEK_CUR : whence == XO_SEEK_END ? SEEK_END : SEEK_SET;
  off_t result = lseek(descriptor, static_cast<off_t>(position), how);
  return result < 0 ? -1 : static_cast<int64_t>(result);
}

int file_truncate(int descriptor, int64_t length) {
  int result;
  do {
    result = ftruncate(descriptor, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : -1;
}

namespace {

void fill_status(const struct stat &st, XO_STAT *status) {
  status->size = static_cast<uint64_t>(st.st_size);
  uint32_t mode = S_ISDIR(st.st_mode)   ? XO_MODE_DIRECTORY
                  : S_ISREG(st.st_mode) ? XO_MODE_REGULAR
                                        : 0;
  if (st.st_mode & S_IRUSR) mode |= XO_MODE_READ;
  if (st.st_mode & S_IWUSR) mode |= XO_MODE_WRITE;
  status->mode = mode;
  status->modified = static_cast<int64_t>(st.st_mtime);
}

}  // namespace

int file_stat(const char *name, XO_STAT *status) {
  char path[kPosixPathSize];
  if (!to_posix_path(name, path)) return -1;
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  fill_status(st, status);
  return 0;
}

int file_descriptor_stat(int descriptor, XO_STAT *status) {
  struct stat st;
  if (fstat(descriptor, &st) != 0) return -1;
  fill_status(st, status);
  return 0;
}

int file_replace(const char *replacement, const char *target) {
  char from[kPosixPathSize], to[kPosixPathSize];
  if (!to_posix_path(replacement, from) || !to_posix_path(target, to)) return -1;
  struct stat st;
  if (stat(to, &st) == 0 && chmod(from, st.st_mode & 07777) != 0) return -1;
  // The data first, then the name: after a crash the target holds the old or the whole new text.
  int fd;
  do {
    fd = ::open(from, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int synced = fsync(fd);
  int saved = errno;
  ::close(fd);
  if (synced != 0 && saved != EINVAL) {  // EINVAL: a file system without the call
    errno = saved;
    return -1;
  }
  return rename(from, to) == 0 ? 0 : -1;  // replaces an existing target atomically
}

int file_remove(const char *name) {
  char path[kPosixPathSize];
  if (!to_posix_path(name, path)) return -1;
  return unlink(path) == 0 ? 0 : -1;
}

FILE *stream_open(const char *name, const char *mode) {
  char path[kPosixPathSize];
  if (!to_posix_path(name, path)) return nullptr;
  FILE *stream;
  do {
    stream = fopen(path, mode);
  } while (stream == nullptr && errno == EINTR);
  return stream;
}

int64_t stream_seek(FILE *stream, int64_t position, int whence) {
  int how = whence == XO_SEEK_CUR ? SEEK_CUR : whence == XO_SEEK_END ? SEEK_END : SEEK_SET;
  if (fseeko(stream, static_cast<off_t>(position), how) != 0) return -1;
  off_t at = ftello(stream);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int stream_descriptor(FILE *stream) { return fileno(stream); }

bool stream_failed(FILE *stream) {
  bool failed = ferror(stream) != 0;
  clearerr(stream);
  return failed;
}

int file_attributes(const char *name) {
  char path[kPosixPathSize];
  if (!to_posix_path(name, path)) return -1;
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  int attributes = S_ISDIR(st.st_mode) ? kAttributeDirectory : 0;
  const char *base = strrchr(path, '/');
  base = base != nullptr ? base + 1 : path;
  if (base[0] == '.' && strcmp(base, ".") != 0 && strcmp(base, "..") != 0) {
    attributes |= kAttributeHidden;
  }
  if (access(path, W_OK) != 0) attributes |= kAttributeReadOnly;
  return attributes;
}

char search_path_separator() { return ':'; }

const char *executable_suffix() { return ""; }

int current_directory(char *buffer, size_t size) {
  if (size == 0 || getcwd(buffer, size) == nullptr) return -1;
  to_canonical_name(buffer);
  return 0;
}

int full_path(const char *name, char *out, size_t size) {
  char path[kPosixPathSize];
  if (!to_posix_path(name, path)) return -1;
  // Absolute: the current directory in front of a relative name; "." and ".." components are
  // resolved by their text, as the system does on Windows.
  char joined[2 * kPosixPathSize];
  size_t n = 0;
  if (path[0] != '/') {
    if (getcwd(joined, kPosixPathSize) == nullptr) return -1;
    n = strlen(joined);
    joined[n++] = '/';
  }
  memcpy(joined + n, path, strlen(path) + 1);

  char result[2 * kPosixPathSize];
  size_t length = 0;
  for (const char *p = joined; *p != '\0';) {
    while (*p == '/') ++p;
    const char *component = p;
    while (*p != '\0' && *p != '/') ++p;
    size_t c = static_cast<size_t>(p - component);
    if (c == 0 || (c == 1 && component[0] == '.')) continue;
    if (c == 2 && component[0] == '.' && component[1] == '.') {
      while (length > 0 && result[length - 1] != '/') --length;
      if (length > 0) --length;
      continue;
    }
    result[length++] = '/';
    memcpy(result + length, component, c);
    length += c;
  }
  if (length == 0) result[length++] = '/';
  // A final separator of the name stays.
  size_t path_length = strlen(path);
  if (path_length > 0 && path[path_length - 1] == '/' && result[length - 1] != '/') {
    result[length++] = '/';
  }
  result[length] = '\0';
  if (length + 1 > size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(out, result, length + 1);
  to_canonical_name(out);
  return static_cast<int>(length);
}

}  // namespace quarn::platform
