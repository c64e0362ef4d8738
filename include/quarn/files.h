/* libquarn public header part; include quarn.h instead.
 *
 * File names and file access. Paths inside the library have one canonical form on every
 * system: "\" separates directories ("/" is accepted on input), ":" ends a drive prefix, and a
 * directory name ends with "\". The file-access functions themselves are internal; what the
 * application sees is xo_path and the limits and flags below. */
#ifndef QUARN_FILES_H
#define QUARN_FILES_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* Limits: a path buffer holds 512 bytes (511 characters); a file-name part at most 255. */
#define XO_PATH_SIZE 512
#define XO_NAME_SIZE 256

#define XO_DIR_SEPARATOR '\\'
#define XO_DEVICE_CHAR ':'
#define XO_HOME_CHAR '~'

/* File-access flags (shared with the allocation flags). */
#define XO_REPORT_NOT_FOUND 1 /* report a file that cannot be opened */
#define XO_FNABP 2            /* a read or write succeeds only when complete, then returns 0 */
#define XO_NABP 4             /* the same, reported only when asked */
#ifndef XO_FATAL_ON_ERROR
#define XO_FATAL_ON_ERROR 8
#endif
#ifndef XO_WARN_ON_ERROR
#define XO_WARN_ON_ERROR 16
#endif
#define XO_WAIT_IF_FULL 32 /* a write to a full disk waits and retries */
#define XO_FULL_IO 512     /* a read keeps reading until the count or end of file */
#define XO_DONT_SORT 512   /* directory listing: keep the system's order */
#define XO_WANT_STAT 1024  /* directory listing: also size and mode of each entry */

/* File-name composition flags (format_file_name). */
#define XO_REPLACE_DIR 1
#define XO_REPLACE_EXT 2
#define XO_UNPACK_FILENAME 4
#define XO_SAFE_PATH 64
#define XO_APPEND_EXT 256

/* Open flags of the file layer (the same values on every system). */
#define XO_O_RDONLY 0x0000
#define XO_O_WRONLY 0x0001
#define XO_O_RDWR 0x0002
#define XO_O_ACCESS_MASK 0x0003
#define XO_O_APPEND 0x0008
#define XO_O_TEMPORARY 0x0040
#define XO_O_CREAT 0x0100
#define XO_O_TRUNC 0x0200
#define XO_O_EXCL 0x0400
#define XO_O_SHORT_LIVED 0x1000 /* a hint the library removes before opening */
#define XO_O_TEXT 0x4000
#define XO_O_BINARY 0x8000

/* Seek origins. */
#define XO_SEEK_SET 0
#define XO_SEEK_CUR 1
#define XO_SEEK_END 2

/* File status. The mode holds XO_MODE_* bits. */
#define XO_MODE_DIRECTORY 0x4000
#define XO_MODE_REGULAR 0x8000
#define XO_MODE_READ 0x0100
#define XO_MODE_WRITE 0x0080

typedef struct st_xo_stat {
  uint64_t size;
  uint32_t mode;
  int64_t modified; /* seconds since 1970-01-01 UTC */
} XO_STAT;

/* One entry of a directory listing: its name and, when asked for, its status. */
typedef struct st_fileinfo {
  char *name;
  XO_STAT *status;
} FILEINFO;

/* A directory listing (xo_dir); the entries and names live in the listing's own memory. */
typedef struct st_xo_dir {
  FILEINFO *dir_entry;
  uint32_t number_of_files;
  void *storage; /* internal */
} XO_DIR;

/* Puts into to (512 bytes) the directory the program runs from, in the canonical form with a
 * final "\": the directory part of program_name, or the directory of PATH (or the current
 * directory) in which program_name is found. Without that it uses XO_BASEDIR_VERSION,
 * XO_BASEDIR or "c:/Program Files/Quarn/", followed by own_part. Returns to. */
char *xo_path(char *to, const char *program_name, const char *own_part);

QUARN_END_DECLS

#endif
