/* libquarn public header part: library and thread start-up, runtime errors and the thread
 * primitives the runtime builds on. Include quarn.h instead. */
#ifndef QUARN_RUNTIME_H
#define QUARN_RUNTIME_H

#include "quarn/base.h"
#include "quarn/memory.h"

QUARN_BEGIN_DECLS

/* Runtime error numbers (their messages are registered by the runtime itself). */
#define XO_ERR_CANT_CREATE_FILE 1
#define XO_ERR_READ 2
#define XO_ERR_WRITE 3
#define XO_ERR_BAD_CLOSE 4
#define XO_ERR_OUT_OF_MEMORY 5
#define XO_ERR_DELETE 6
#define XO_ERR_LINK 7
#define XO_ERR_UNUSED_8 8
#define XO_ERR_EOF 9
#define XO_ERR_CANT_LOCK 10
#define XO_ERR_CANT_UNLOCK 11
#define XO_ERR_DIR 12
#define XO_ERR_STAT 13
#define XO_ERR_CANT_CHSIZE 14
#define XO_ERR_CANT_OPEN_STREAM 15
#define XO_ERR_GETWD 16
#define XO_ERR_SETWD 17
#define XO_ERR_LINK_WARNING 18
#define XO_ERR_OPEN_WARNING 19
#define XO_ERR_DISK_FULL 20
#define XO_ERR_CANT_MKDIR 21
#define XO_ERR_UNKNOWN_CHARSET 22
#define XO_ERR_OUT_OF_FILE_RESOURCES 23
#define XO_ERR_CANT_READLINK 24
#define XO_ERR_CANT_SYMLINK 25
#define XO_ERR_REALPATH 26
#define XO_ERR_SYNC 27
#define XO_ERR_UNKNOWN_COLLATION 28
#define XO_ERR_FILE_NOT_FOUND 29
#define XO_ERR_FILE_NOT_CLOSED 30
#define XO_ERR_CHANGE_OWNERSHIP 31
#define XO_ERR_CHANGE_PERMISSIONS 32
#define XO_ERR_FIRST 1
#define XO_ERR_LAST 32

/* Message flags passed with every runtime message; only XO_MSG_BELL changes the console output. */
#define XO_MSG_BELL 4
#define XO_MSG_WAIT 32
#define XO_MSG_NO_REFRESH 64

/* Flag of xo_end: warn about files and streams still open. */
#define XO_CHECK_ERROR 1

/* Levels of xo_report. */
#define XO_REPORT_ERROR 0
#define XO_REPORT_WARNING 1
#define XO_REPORT_INFORMATION 2

/* Results of the condition-variable calls besides 0. */
#define XO_COND_TIMED_OUT 145
#define XO_COND_NO_RESOURCES 12
#define XO_COND_INVALID 22

/* States of a run-once guard; a guard starts as XO_ONCE_INIT. */
#define XO_ONCE_NOT_RUN 0
#define XO_ONCE_RUNNING 1
#define XO_ONCE_DONE 2
#define XO_ONCE_INIT XO_ONCE_NOT_RUN
typedef int32_t XO_ONCE;

/* A system critical section (opaque storage large enough for the system's record). */
typedef struct st_xo_critical_section {
  int64_t opaque[8];
} XO_CRITICAL_SECTION;

/* A system event, auto-reset or manual-reset (opaque storage). */
typedef struct st_xo_event {
  int64_t opaque[2];
} XO_EVENT;

/* A condition variable built on a critical section and three events. */
typedef struct st_xo_cond {
  int32_t waiting; /* threads waiting */
  XO_CRITICAL_SECTION waiting_lock;
  XO_EVENT signal_event;         /* auto-reset, initially clear */
  XO_EVENT broadcast_event;      /* manual-reset, initially clear */
  XO_EVENT broadcast_done_event; /* manual-reset, initially set */
} XO_COND;

/* A deadline of a timed wait: a time in 100-nanosecond units since 1970-01-01 and the longest
 * wait in milliseconds. */
typedef struct st_xo_timespec {
  uint64_t time;
  uint32_t max_wait_ms;
} XO_TIMESPEC;

/* The per-thread record created by quarn_thread_init. */
typedef struct st_thread_state {
  int32_t error_code; /* the thread's last runtime error (a system errno value) */
  XO_COND suspend;
  XO_CRITICAL_SECTION mutex;
  void *thread_handle;     /* set only for threads the runtime started itself */
  uint32_t thread_id;      /* unique per process, starting at 1 */
  int32_t abort_requested; /* non-zero: file writes do not wait for free disk space */
  xo_bool initialised;
} THREAD_STATE;

/* One range of the error-message registry: messages[0] belongs to error number first. */
typedef struct st_xo_error_range {
  struct st_xo_error_range *next;
  const char **messages;
  int32_t first;
  int32_t last;
} XO_ERROR_RANGE;

/* Receives every runtime error message: (error number, message text, message flags). */
typedef int (*xo_error_hook_t)(int number, const char *message, uint32_t message_flags);

/* Starts the runtime: locks, the calling thread's state, registry and environment defaults,
 * sockets. False on success; a second call does nothing. */
xo_bool xo_init(void);
/* Undoes xo_init (XO_CHECK_ERROR: warn about files still open); waits at most 5 seconds for
 * other threads that still have a thread state. Does nothing before xo_init. */
void xo_end(uint32_t flags);
/* Starts the library (runtime, client error messages, default port and pipe name); the
 * arguments are ignored. 0 on success, 1 when the runtime cannot start. A later call only
 * sets up the calling thread. quarn_init calls it for its caller. */
int quarn_server_init(int argc, char **argv, char **groups);
/* Undoes quarn_server_init; ends the runtime only when quarn_server_init started it. */
void quarn_server_end(void);
/* Gives the calling thread its thread state; every thread that uses the library needs it.
 * False on success. */
xo_bool quarn_thread_init(void);
/* Releases the calling thread's thread state. */
void quarn_thread_end(void);

QUARN_END_DECLS

#endif
