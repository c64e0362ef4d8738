// Platform interface part: files, streams, file attributes, full paths, the current directory
// and directory listings. Include platform/platform.h.
//
// Names are in the library's canonical form ("\" separators, a "C:" drive prefix where there is
// one); the POSIX backend turns them into POSIX paths at this boundary (a drive prefix "X:\"
// names the root directory there) and gives its results back in the canonical form. Failures
// return -1 (or null / false) and leave a C-library errno value in file_last_error(): the
// Windows backend maps its system errors onto the same values (ENOENT 2, EACCES 13, EMFILE 24,
// ENOSPC 28, ...), so code above never sees system codes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "quarn/files.h"

namespace quarn::platform {

// errno values the file layer acts on (identical on both systems).
constexpr int kErrorNotFound = 2;       // ENOENT
constexpr int kErrorInterrupted = 4;    // EINTR
constexpr int kErrorBadDescriptor = 9;  // EBADF
constexpr int kErrorAccess = 13;        // EACCES
constexpr int kErrorExists = 17;        // EEXIST
constexpr int kErrorInvalid = 22;       // EINVAL
constexpr int kErrorTooManyFiles = 24;  // EMFILE
constexpr int kErrorDiskFull = 28;      // ENOSPC
constexpr int kErrorNameTooLong = 36;   // ENAMETOOLONG on Linux; Windows reports ENOENT instead

// The last error of a call of this layer in the calling thread (errno), and a way to set it.
int file_last_error();
void file_set_last_error(int code);

// Opens name with XO_O_* flags, always untranslated, sharing read and write access; a created
// file gets permission_mode (POSIX; ignored on Windows). A small descriptor, or -1.
int file_open(const char *name, int open_flags, int permission_mode);
int file_close(int descriptor);  // 0 or -1 (kErrorInterrupted may be retried)
// Bytes transferred (0 at end of file for reads), or -1.
ptrdiff_t file_read(int descriptor, void *buffer, size_t count);
ptrdiff_t file_write(int descriptor, const void *buffer, size_t count);
// The new position, or -1. whence: XO_SEEK_SET, XO_SEEK_CUR, XO_SEEK_END.
int64_t file_seek(int descriptor, int64_t position, int whence);
// Cuts the file to length (which must not exceed its size); 0 or -1.
int file_truncate(int descriptor, int64_t length);
// Status of name or of an open descriptor; 0 or -1.
int file_stat(const char *name, XO_STAT *status);
int file_descriptor_stat(int descriptor, XO_STAT *status);

// Puts the closed file replacement in target's place in one step, replacing an existing target:
// a reader sees the old file or the whole new one, never neither. The replacement's data reach
// the disk before its name changes, and on POSIX it takes an existing target's permission bits
// (on Windows the file system keeps the attributes of the replacement). 0 or -1.
int file_replace(const char *replacement, const char *target);
// Removes a file (not a directory); 0 or -1.
int file_remove(const char *name);

// Streams ("r", "w", "a", with "+" and "b"). Null on failure.
FILE *stream_open(const char *name, const char *mode);
int stream_close(FILE *stream);
size_t stream_write(FILE *stream, const void *buffer, size_t count);
size_t stream_read(FILE *stream, void *buffer, size_t count);
char *stream_gets(char *buffer, int size, FILE *stream);
int64_t stream_seek(FILE *stream, int64_t position, int whence);  // the new position, or -1
int stream_descriptor(FILE *stream);
bool stream_failed(FILE *stream);  // the stream's error indicator (cleared by the call)

// Attributes of a file or directory: a set of kAttribute* bits, or -1 when it does not exist.
constexpr int kAttributeDirectory = 1;
constexpr int kAttributeHidden = 2;  // on POSIX: a name that starts with '.'
constexpr int kAttributeSystem = 4;
constexpr int kAttributeReadOnly = 8;
int file_attributes(const char *name);

// The absolute form of name in out (canonical form); its length, or -1.
int full_path(const char *name, char *out, size_t size);
// The current directory without a final separator; 0 or -1.
int current_directory(char *buffer, size_t size);

// How programs are found: the separator of the directories in "PATH" (';' on Windows, ':' on
// POSIX) and the suffix added to a program name without an extension (".exe"; none on POSIX).
char search_path_separator();
const char *executable_suffix();

// A directory listing, read entry by entry. The record lives with the caller.
struct DirEntry {
  char name[XO_NAME_SIZE];
  int attributes;  // kAttribute* bits
  XO_STAT status;  // size, mode and modification time
};
struct DirScan {
  void *handle;
  int pending;  // the Windows backend has read the first entry ahead
  alignas(8) unsigned char opaque[640];
};
bool dir_open(DirScan *scan, const char *directory);  // false on failure
bool dir_next(DirScan *scan, DirEntry *entry);        // false at the end (or on failure)
void dir_close(DirScan *scan);

}  // namespace quarn::platform
