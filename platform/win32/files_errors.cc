/*
 * Folds the many Windows error codes into a few errno values, either for a code the caller already
 * holds or for the calling thread's last error.
 */
#include "platform/win32/files_errors.h"

#include <errno.h>

namespace quarn::platform {

int errno_from_system_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    // The end of an enumeration counts as "not found" too.
    case ERROR_NO_MORE_FILES:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
    // Codes without a case of their own, 0 included, become EINVAL, so the result is never 0.
    default:
      return EINVAL;
  }
}

// Call it directly after the failing call, since another Windows call in between can overwrite the
// last error.
int set_errno_from_last_error() {
  int code = errno_from_system_error(GetLastError());
  errno = code;
  return code;
}

}  // namespace quarn::platform
