/*
 * Stores one number in errno and in the calling thread's state.
 */
#include "runtime/strings_errno.h"

#include <errno.h>

#include "runtime/runtime.h"

namespace quarn {

void set_thread_error_number(int number) {
  errno = number;
  set_thread_error_code(number);
}

}  // namespace quarn
