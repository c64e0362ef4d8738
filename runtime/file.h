// File access through the library's own layer: system calls wrapped with retries, a registry
// of open files (for the names in messages) and failures reported as runtime errors when the
// per-call flags ask for it (XO_REPORT_NOT_FOUND, XO_FNABP, XO_NABP, XO_FATAL_ON_ERROR,
// XO_WARN_ON_ERROR, XO_WAIT_IF_FULL, XO_FULL_IO). In every failure the calling thread's error
// code holds the system error. Names are in the canonical form (runtime/path.h).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "quarn/files.h"

// The result of a failed read or write.
#define XO_FILE_ERROR ((size_t)-1)
// Slots of the open-file registry; a higher descriptor cannot be registered.
#define XO_OPEN_FILES_MAX 64

extern "C" {

// Files and streams opened through this layer and still open (reported at shutdown).
extern uint32_t xo_file_opened;
extern uint32_t xo_stream_opened;

// A descriptor, or -1. Open flags are XO_O_*; XO_O_SHORT_LIVED is removed and the file is
// opened untranslated, sharing read and write access. Reserved device names fail with EACCES.
int xo_open(const char *name, int open_flags, int flags);
// 0, or -1 (runtime error 4 with the registered name).
int xo_close(int descriptor, int flags);
// Bytes read; with XO_FNABP/XO_NABP 0 when all were read. XO_FILE_ERROR on failure.
size_t xo_read(int descriptor, unsigned char *buffer, size_t count, int flags);
// Bytes written; with XO_FNABP/XO_NABP 0 when all were written. XO_FILE_ERROR on failure.
size_t xo_write(int descriptor, const unsigned char *buffer, size_t count, int flags);
// The new position, or -1.
int64_t xo_seek(int descriptor, int64_t position, int whence, int flags);
// Truncates or extends (with fill_byte) the file to new_length; 0, or -1.
int xo_chsize(int descriptor, int64_t new_length, int fill_byte, int flags);
// Status of name into record (allocated with xo_malloc when null); null on failure.
XO_STAT *xo_stat(const char *name, XO_STAT *record, int flags);

// A stream whose mode follows from the open flags; null on failure.
FILE *xo_fopen(const char *name, int open_flags, int flags);
// 0, or -1.
int xo_fclose(FILE *stream, int flags);
// As xo_write for streams (without the disk-full wait).
size_t xo_fwrite(FILE *stream, const unsigned char *buffer, size_t count, int flags);
// As xo_read for streams.
size_t xo_fread(FILE *stream, unsigned char *buffer, size_t count, int flags);
// Reads one line (at most size - 1 bytes, with its newline) and a NUL; null at end of file.
char *xo_fgets(char *buffer, size_t size, FILE *stream);
// The new position, or -1.
int64_t xo_fseek(FILE *stream, int64_t position, int whence, int flags);

// Lists a directory (hidden and system entries left out; sorted by name unless XO_DONT_SORT;
// with XO_WANT_STAT each entry gets its status). Null on failure (runtime error 12).
XO_DIR *xo_dir(const char *path, int flags);
void xo_dirend(XO_DIR *listing);

// The name registered for a descriptor: "UNKNOWN" outside the registry, "UNOPENED" for an
// empty entry.
const char *xo_filename(int descriptor);
}
