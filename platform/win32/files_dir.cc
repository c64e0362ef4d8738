// Directory listings on Windows: FindFirstFileA / FindNextFileA. The first entry is read when
// the listing opens and handed out by the first dir_next.
#include <errno.h>
#include <string.h>
#include <windows.h>

#include "platform/files.h"
#include "platform/win32/files_errors.h"

namespace quarn::platform {

// Walks a directory one entry at a time, with the state kept in the caller's DirScan: the search
// handle, a pending flag, and the system's find record laid over the opaque bytes. dir_open fills
// the record and sets the flag, dir_next converts the record into a DirEntry and fetches the next
// when nothing is pending, and dir_close ends the search. A null handle stands for an empty or
// closed listing.
static_assert(sizeof(WIN32_FIND_DATAA) <= sizeof(DirScan::opaque), "DirScan::opaque is too small");

namespace {

WIN32_FIND_DATAA *find_data(DirScan *scan) {
  return reinterpret_cast<WIN32_FIND_DATAA *>(scan->opaque);
}

}  // namespace

bool dir_open(DirScan *scan, const char *directory) {
  char pattern[XO_PATH_SIZE + 4];
  size_t n = strnlen(directory, XO_PATH_SIZE);
  // Leaves room for a separator, the star and the terminator.
  if (n >= XO_PATH_SIZE - 2) {
    errno = ENOENT;
    return false;
  }
  memcpy(pattern, directory, n);
  // A trailing colon gets no backslash, so "C:" becomes "C:*", the current directory of that drive
  // and not its root. An empty name becomes "*", the current directory.
  if (n > 0 && pattern[n - 1] != '\\' && pattern[n - 1] != '/' && pattern[n - 1] != ':')
    pattern[n++] = '\\';
  pattern[n++] = '*';
  pattern[n] = '\0';
  scan->pending = 0;
  HANDLE handle = FindFirstFileA(pattern, find_data(scan));
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved at once, as the attribute calls below may change the last error.
    DWORD code = GetLastError();
    scan->handle = nullptr;
    // A directory without any entry (a drive's root can be one) is an empty listing.
    if (code == ERROR_FILE_NOT_FOUND &&
        (GetFileAttributesA(directory) & FILE_ATTRIBUTE_DIRECTORY) &&
        GetFileAttributesA(directory) != INVALID_FILE_ATTRIBUTES) {
      return true;
    }
    errno = errno_from_system_error(code);
    return false;
  }
  scan->handle = handle;
  scan->pending = 1;
  return true;
}

// False means the end of the listing or a failed read; errno is not set here.
bool dir_next(DirScan *scan, DirEntry *entry) {
  if (scan->handle == nullptr) return false;
  WIN32_FIND_DATAA *data = find_data(scan);
  for (;;) {
    if (scan->pending) {
      // The record already holds an unread entry; calling FindNextFileA now would lose it.
      scan->pending = 0;
    } else if (!FindNextFileA(static_cast<HANDLE>(scan->handle), data)) {
      return false;
    }
    size_t n = strnlen(data->cFileName, sizeof data->cFileName);
    // A name that does not fit with its terminator is skipped, not cut.
    if (n >= sizeof entry->name) continue;
    memcpy(entry->name, data->cFileName, n + 1);
    DWORD a = data->dwFileAttributes;
    entry->attributes = ((a & FILE_ATTRIBUTE_DIRECTORY) ? kAttributeDirectory : 0) |
                        ((a & FILE_ATTRIBUTE_HIDDEN) ? kAttributeHidden : 0) |
                        ((a & FILE_ATTRIBUTE_SYSTEM) ? kAttributeSystem : 0) |
                        ((a & FILE_ATTRIBUTE_READONLY) ? kAttributeReadOnly : 0);
    entry->status.size = (uint64_t{data->nFileSizeHigh} << 32) | data->nFileSizeLow;
    uint32_t mode = (a & FILE_ATTRIBUTE_DIRECTORY) ? XO_MODE_DIRECTORY : XO_MODE_REGULAR;
    mode |= XO_MODE_READ;
    if (!(a & FILE_ATTRIBUTE_READONLY)) mode |= XO_MODE_WRITE;
    entry->status.mode = mode;
    uint64_t ticks = (uint64_t{data->ftLastWriteTime.dwHighDateTime} << 32) |
                     data->ftLastWriteTime.dwLowDateTime;
    entry->status.modified = static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
    return true;
  }
}

// Clearing the handle makes a second call harmless and lets dir_next return false afterwards.
void dir_close(DirScan *scan) {
  if (scan->handle != nullptr) FindClose(static_cast<HANDLE>(scan->handle));
  scan->handle = nullptr;
}

}  // namespace quarn::platform
