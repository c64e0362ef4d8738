// How the file layer records and reports a failure: the system error goes into the calling
// thread's error code, and the runtime error is raised only when the call's flags ask for it.
#pragma once

#include <stdint.h>

#include "quarn/files.h"

namespace quarn {

// Flags that ask for a report of a failure.
constexpr int kReportFlags = XO_FATAL_ON_ERROR | XO_WARN_ON_ERROR;

// Stores code as the thread's error code (and errno) and returns it.
int record_file_error(int code);

// Raises runtime error number with the arguments (name, code) when flags & wanted.
void report_file_error(int flags, int wanted, int number, const char *name, int code);

}  // namespace quarn
