// The deliberate process-ending path of XO_FATAL_ON_ERROR. A client library must not end its
// host application; callers that ask for this flag accept it. Nothing else may call exit.
#include <stdio.h>
#include <stdlib.h>

#include "runtime/heap.h"

namespace quarn {

void end_process_after_fatal_error() {
  fflush(stderr);
  exit(1);
}

}  // namespace quarn
