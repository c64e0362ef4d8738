// The library's only ways of ending the process: the XO_FATAL_ON_ERROR allocation path, and
// the end that command-line programs ask load_defaults for (--print-defaults, or no memory for
// the argument vector). A client library must not end its host application otherwise; callers
// that ask for these accept it. Nothing else may call exit.
#include <stdio.h>
#include <stdlib.h>

#include "runtime/heap.h"
#include "runtime/runtime.h"

namespace quarn {

void end_process(int code) {
  // Output the program has written so far must not be lost with the process.
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

void end_process_after_fatal_error() { end_process(1); }

}  // namespace quarn
