/*
 * Keeps the thread's error code and the platform's last error in step; callers record first, then
 * report with the code returned.
 */
#include "runtime/file_errors.h"

#include <errno.h>

#include "platform/files.h"
#include "quarn/files.h"
#include "runtime/runtime.h"

namespace quarn {

int record_file_error(int code) {
  set_thread_error_code(code);
  platform::file_set_last_error(code);
  return code;
}

void report_file_error(int flags, int wanted, int number, const char *name, int code) {
  if ((flags & wanted) != 0) xo_raise_error(number, 0, name, code);
}

}  // namespace quarn
