// The runtime's process-wide state and the calls the library uses internally: thread state,
// error registry and reporting, process-wide locks, condition variables and run-once guards.
// The exported start-up calls and the records are in include/quarn/runtime.h.
#pragma once

#include <stdarg.h>

#include "platform/threads.h"
#include "quarn/runtime.h"

extern "C" {

// ---- process-wide state (zero or null at load unless noted)
extern xo_bool xo_init_done;  // the runtime is initialised
extern xo_bool have_tcpip;    // xo_init started the sockets layer
extern int32_t xo_umask;      // default file creation mode (0660)
extern int32_t xo_umask_dir;  // default directory creation mode (0700)
extern char *home_dir;        // "HOME" in internal path form, or null
extern quarn::platform::TlsKey thread_state_key;
extern uint32_t thread_count;             // threads that have a THREAD_STATE
extern uint32_t thread_id_counter;        // last thread id handed out
extern xo_error_hook_t error_hook;        // receives every runtime message
extern xo_error_hook_t fatal_error_hook;  // installed by an XO_FATAL_ON_ERROR allocation
extern const char *xo_progname;  // program name in front of messages; the library never sets it

// ---- process-wide locks, created by xo_threads_init
extern XO_CRITICAL_SECTION threads_lock;     // thread_count, thread_id_counter
extern XO_COND threads_cond;                 // signalled when thread_count drops to 0
extern XO_CRITICAL_SECTION open_files_lock;  // the runtime's open-file registry
extern XO_CRITICAL_SECTION charset_lock;     // loading of character-set definitions

// ---- thread start-up
// Creates the process-wide locks and the calling thread's state; false on success.
xo_bool xo_threads_init(void);
// Waits at most 5 seconds for the other threads to end their state, then deletes the locks
// (threads_lock and threads_cond only when no thread remained).
void xo_threads_end(void);
// The calling thread's state, or null when it has none.
THREAD_STATE *xo_thread_state(void);

// ---- error registry and messages (formatted into 512 bytes: at most 511 characters)
// Formats the registered message of number with the arguments and passes it to error_hook;
// an unknown number, or one whose message is empty, gives "Unknown error %d".
int xo_raise_error(int number, uint32_t message_flags, ...);
int xo_raise_formatted_error(int number, const char *format, uint32_t message_flags, ...);
int xo_raise_message(int number, const char *text, uint32_t message_flags);
// Registers messages for the numbers first..last: 0 on success, 1 on overlap or no memory.
int xo_register_errors(const char **messages, int first, int last);
// Removes the range first..last exactly; returns its messages, or null when there is none.
const char **xo_unregister_errors(int first, int last);
// Frees every registered range; the runtime's own messages remain.
void xo_unregister_all_errors(void);
// The default hook: writes the bell (XO_MSG_BELL), "program: " when a program name is set,
// the text and a newline to standard error. Returns 0.
int xo_console_message(int number, const char *text, uint32_t message_flags);
// Writes "Warning: " (level 1) or "Info: " (level 2), the message and a newline to stderr.
void xo_report(int level, const char *format, ...);

// ---- condition variables (0 on success; XO_COND_TIMED_OUT, XO_COND_NO_RESOURCES, ...)
int xo_cond_init(XO_COND *cond);
int xo_cond_destroy(XO_COND *cond);
int xo_cond_wait(XO_COND *cond, XO_CRITICAL_SECTION *mutex);
// deadline null: no limit.
int xo_cond_timedwait(XO_COND *cond, XO_CRITICAL_SECTION *mutex, const XO_TIMESPEC *deadline);
int xo_cond_signal(XO_COND *cond);
int xo_cond_broadcast(XO_COND *cond);

// Runs function exactly once per guard across threads; every caller returns after it finished.
int xo_once(XO_ONCE *guard, void (*function)(void));

}  // extern "C"

namespace quarn {

// The calling thread's last runtime error (0 when it has no thread state), and its setter,
// which does nothing for a thread without state.
int thread_error_code();
void set_thread_error_code(int code);

// xo_raise_error with an argument list.
int raise_error_v(int number, uint32_t message_flags, va_list arguments);

// Ends the process with the given exit code after flushing the standard streams (runtime/
// fatal.cc). Only for callers that are documented to end the program, such as load_defaults
// with --print-defaults.
[[noreturn]] void end_process(int code);

// Installed by the character-set registry (as the library is loaded), which lives in
// process-lifetime memory: xo_end calls it before that memory is freed, so that the next
// lookup fills the registry again. The runtime knows no character set itself.
void set_runtime_end_hook(void (*hook)(void));

// The current time in 100-nanosecond units since 1970-01-01 (the clock of XO_TIMESPEC).
uint64_t time_100ns();
// The performance counter in 100-nanosecond units since 1970, as recorded by xo_init; 0 when
// the system has no counter or the runtime has not started.
uint64_t high_resolution_time_100ns();
// A deadline milliseconds from now.
XO_TIMESPEC deadline_after_ms(uint32_t milliseconds);

// RAII guard of a critical section.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(XO_CRITICAL_SECTION *section) : section_(section) {
    platform::critical_section_enter(section_);
  }
  ~CriticalSectionGuard() { platform::critical_section_leave(section_); }
  CriticalSectionGuard(const CriticalSectionGuard &) = delete;
  CriticalSectionGuard &operator=(const CriticalSectionGuard &) = delete;

 private:
  XO_CRITICAL_SECTION *section_;
};

}  // namespace quarn
