#include "runtime/strings_errno.h"

#include <errno.h>

namespace quarn {

void set_thread_error_number(int number) {
  errno = number;
}

}  // namespace quarn
