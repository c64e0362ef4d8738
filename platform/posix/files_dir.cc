// Directory listings on POSIX: readdir, with each entry's status from fstatat. A name that
// starts with '.' (other than "." and "..") counts as hidden, as the hidden attribute does on
// Windows.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/files_names.h"

namespace quarn::platform {

bool dir_open(DirScan *scan, const char *directory) {
  char path[kPosixPathSize];
  if (!to_posix_path(directory, path)) return false;
  DIR *dir = opendir(path[0] != '\0' ? path : ".");
  scan->handle = dir;
  scan->pending = 0;
  return dir != nullptr;
}

bool dir_next(DirScan *scan, DirEntry *entry) {
  DIR *dir = static_cast<DIR *>(scan->handle);
  if (dir == nullptr) return false;
  for (;;) {
    errno = 0;
    struct dirent *d = readdir(dir);
    if (d == nullptr) return false;
    size_t n = strlen(d->d_name);
    if (n >= sizeof entry->name) continue;  // cannot be named in the canonical form
    memcpy(entry->name, d->d_name, n + 1);
    entry->attributes = 0;
    memset(&entry->status, 0, sizeof entry->status);
    struct stat st;
    if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) entry->attributes |= kAttributeDirectory;
      entry->status.size = static_cast<uint64_t>(st.st_size);
      uint32_t mode = S_ISDIR(st.st_mode)   ? XO_MODE_DIRECTORY
                      : S_ISREG(st.st_mode) ? XO_MODE_REGULAR
                                            : 0;
      if (st.st_mode & S_IRUSR) mode |= XO_MODE_READ;
      if (st.st_mode & S_IWUSR) mode |= XO_MODE_WRITE;
      entry->status.mode = mode;
      entry->status.modified = static_cast<int64_t>(st.st_mtime);
    }
    if (d->d_name[0] == '.' && strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) {
      entry->attributes |= kAttributeHidden;
    }
    return true;
  }
}

void dir_close(DirScan *scan) {
  if (scan->handle != nullptr) closedir(static_cast<DIR *>(scan->handle));
  scan->handle = nullptr;
}

}  // namespace quarn::platform
