// The Windows backend of the file layer: files are opened with CreateFileA (sharing read and
// write, untranslated) and handed to the C runtime as descriptors, so that the registry of open
// files can index them; streams, status and attributes use the system's calls directly.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "platform/files.h"
#include "platform/win32/files_errors.h"

namespace quarn::platform {

namespace {

// Seconds since 1970-01-01 of a file time (100-nanosecond units since 1601-01-01).
int64_t unix_seconds(const FILETIME &time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  // The division drops the fraction of a second and happens unsigned; the subtraction is signed,
  // so a time before 1970 comes out negative. Ticks of 116444736010000000 give 11644473601 and
  // then 1.
  return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

// Shared by file_stat and file_descriptor_stat, so a name and a descriptor report size, mode and
// time by the same rules. The size joins two halves: high 1 and low 0 make 4294967296 bytes.
void fill_status(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME &written,
                 XO_STAT *status) {
  status->size = (uint64_t{size_high} << 32) | size_low;
  uint32_t mode = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? XO_MODE_DIRECTORY : XO_MODE_REGULAR;
  mode |= XO_MODE_READ;
  // The write bit follows the read-only attribute alone; access control lists are not consulted.
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) mode |= XO_MODE_WRITE;
  status->mode = mode;
  status->modified = unix_seconds(written);
}

}  // namespace

int file_last_error() { return errno; }

void file_set_last_error(int code) { errno = code; }

// Translates the flags into CreateFileA's arguments, then wraps the handle in a descriptor.
// Returns -1 with errno set when either step fails. permission_mode has no effect here.
int file_open(const char *name, int open_flags, int permission_mode) {
  (void)permission_mode;
  DWORD access;
  int crt_flags = _O_BINARY;
  switch (open_flags & XO_O_ACCESS_MASK) {
    case XO_O_WRONLY:
      access = GENERIC_WRITE;
      crt_flags |= _O_WRONLY;
      break;
    case XO_O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      crt_flags |= _O_RDWR;
      break;
    // An access value that is neither write-only nor read-write opens for reading.
    default:
      access = GENERIC_READ;
      crt_flags |= _O_RDONLY;
      break;
  }
  // The runtime, not CreateFileA, does the appending: it moves to the end before each write on the
  // descriptor.
  if (open_flags & XO_O_APPEND) crt_flags |= _O_APPEND;
  DWORD creation;
  // The three creation flags are judged together because CreateFileA takes a single disposition.
  // XO_O_EXCL counts only beside XO_O_CREAT: XO_O_EXCL | XO_O_TRUNC ends as TRUNCATE_EXISTING, and
  // XO_O_EXCL alone as OPEN_EXISTING.
  const int create = open_flags & (XO_O_CREAT | XO_O_EXCL | XO_O_TRUNC);
  if (create == (XO_O_CREAT | XO_O_EXCL) || create == (XO_O_CREAT | XO_O_EXCL | XO_O_TRUNC)) {
    creation = CREATE_NEW;
  } else if (create == (XO_O_CREAT | XO_O_TRUNC)) {
    creation = CREATE_ALWAYS;
  } else if (create & XO_O_CREAT) {
    creation = OPEN_ALWAYS;
  } else if (create & XO_O_TRUNC) {
    // The system demands GENERIC_WRITE for this disposition, so truncating with read-only access
    // fails.
    creation = TRUNCATE_EXISTING;
  } else {
    creation = OPEN_EXISTING;
  }
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  // The system deletes such a file when its last handle closes, so no file_remove is needed.
  if (open_flags & XO_O_TEMPORARY)
    attributes = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  HANDLE handle = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                              attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  // On success the descriptor owns the handle, and file_close closes both. Calling CloseHandle on
  // it as well would close it twice.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), crt_flags);
  if (fd < 0) {
    // No descriptor took the handle over, so it is still this function's to close.
    CloseHandle(handle);
    errno = EMFILE;
    return -1;
  }
  return fd;
}

int file_close(int descriptor) { return _close(descriptor) == 0 ? 0 : -1; }

// May return fewer bytes than asked: a count above INT_MAX is cut to INT_MAX, because _read
// reports its result as an int. 0 means end of file and -1 an error, so a caller wanting
// everything has to loop.
ptrdiff_t file_read(int descriptor, void *buffer, size_t count) {
  unsigned n = count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
  return _read(descriptor, buffer, n);
}

// Cut to INT_MAX in the same way as file_read; compare the result with count to notice a short
// write.
ptrdiff_t file_write(int descriptor, const void *buffer, size_t count) {
  unsigned n = count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
  return _write(descriptor, buffer, n);
}

// Returns the new offset from the start of the file, or -1. A whence other than the current
// position or the end counts from the start.
int64_t file_seek(int descriptor, int64_t position, int whence) {
  int how = whence == XO_SEEK_CUR ? SEEK_CUR : whence == XO_SEEK_END ? SEEK_END : SEEK_SET;
  int64_t at = _lseeki64(descriptor, position, how);
  return at < 0 ? -1 : at;
}

// Works on the system handle beneath the descriptor, and can lengthen a file as well as cut it.
int file_truncate(int descriptor, int64_t length) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // SetEndOfFile cuts at the file pointer; the descriptor's position is kept.
  LARGE_INTEGER zero{}, saved{}, target{};
  target.QuadPart = length;
  // The order matters: the current position is saved by a move of zero, then the pointer goes to
  // length, and only then is the end set there.
  if (!SetFilePointerEx(handle, zero, &saved, FILE_CURRENT) ||
      !SetFilePointerEx(handle, target, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    set_errno_from_last_error();
    return -1;
  }
  SetFilePointerEx(handle, saved, nullptr, FILE_BEGIN);
  return 0;
}

// Asks by name without opening the file.
int file_stat(const char *name, XO_STAT *status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
    set_errno_from_last_error();
    return -1;
  }
  fill_status(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
              status);
  return 0;
}

int file_descriptor_stat(int descriptor, XO_STAT *status) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (!GetFileInformationByHandle(handle, &info)) {
    set_errno_from_last_error();
    return -1;
  }
  fill_status(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime,
              status);
  return 0;
}

// The caller must have written out any runtime buffers for the replacement, as only data already
// handed to the system is flushed here. Without MOVEFILE_COPY_ALLOWED, the move fails when the two
// names lie on different volumes.
int file_replace(const char *replacement, const char *target) {
  // The data first, then the name: after a crash the target holds the old or the whole new text.
  HANDLE handle = CreateFileA(replacement, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  BOOL flushed = FlushFileBuffers(handle);
  // Read before CloseHandle, which may overwrite the thread's last error.
  DWORD flush_error = GetLastError();
  // Closed before the move: the handle does not share deletion, so while open it would block the
  // rename.
  CloseHandle(handle);
  if (!flushed) {
    errno = errno_from_system_error(flush_error);
    return -1;
  }
  // One rename that replaces an existing target; WRITE_THROUGH returns only once the move is on
  // the disk.
  if (!MoveFileExA(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int file_remove(const char *name) {
  if (!DeleteFileA(name)) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

FILE *stream_open(const char *name, const char *mode) { return fopen(name, mode); }

// fseek gives only success or failure, so the position comes from a second call. Returns -1 if
// either fails.
int64_t stream_seek(FILE *stream, int64_t position, int whence) {
  int how = whence == XO_SEEK_CUR ? SEEK_CUR : whence == XO_SEEK_END ? SEEK_END : SEEK_SET;
  if (_fseeki64(stream, position, how) != 0) return -1;
  int64_t at = _ftelli64(stream);
  return at < 0 ? -1 : at;
}

int stream_descriptor(FILE *stream) { return _fileno(stream); }

// Reading the state also resets it: clearerr drops both the error and the end-of-file mark, so a
// second call reports false unless something failed in between.
bool stream_failed(FILE *stream) {
  bool failed = ferror(stream) != 0;
  clearerr(stream);
  return failed;
}

int file_attributes(const char *name) {
  DWORD attributes = GetFileAttributesA(name);
  // Tested first, because the failure value has all bits set and would pass for every attribute.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    set_errno_from_last_error();
    return -1;
  }
  int bits = 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) bits |= kAttributeDirectory;
  if (attributes & FILE_ATTRIBUTE_HIDDEN) bits |= kAttributeHidden;
  if (attributes & FILE_ATTRIBUTE_SYSTEM) bits |= kAttributeSystem;
  if (attributes & FILE_ATTRIBUTE_READONLY) bits |= kAttributeReadOnly;
  return bits;
}

char search_path_separator() { return ';'; }

const char *executable_suffix() { return ".exe"; }

// Returns the length without the terminator, or -1. The name is resolved as text, so the file need
// not exist.
int full_path(const char *name, char *out, size_t size) {
  DWORD room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
  DWORD n = GetFullPathNameA(name, room, out, nullptr);
  if (n == 0) {
    set_errno_from_last_error();
    return -1;
  }
  // When the buffer is too small the system returns the size needed, terminator included. A
  // five-character path with room 5 yields 6 and ends in ERANGE; with room 6 it yields 5 and fits.
  if (n >= room) {
    errno = ERANGE;
    return -1;
  }
  return static_cast<int>(n);
}

// Uses the same length test as full_path, but returns 0 on success instead of the length.
int current_directory(char *buffer, size_t size) {
  DWORD room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
  DWORD n = GetCurrentDirectoryA(room, buffer);
  if (n == 0) {
    set_errno_from_last_error();
    return -1;
  }
  if (n >= room) {
    errno = ERANGE;
    return -1;
  }
  return 0;
}

}  // namespace quarn::platform
