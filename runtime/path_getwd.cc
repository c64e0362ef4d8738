// The current directory, asked from the system once and then cached.
#include <string.h>

#include "platform/files.h"
#include "runtime/file_errors.h"
#include "runtime/path.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

// Filled without a lock: racing first callers store the same text.
char current_dir[XO_PATH_SIZE];

}  // namespace

extern "C" {

int xo_getwd(char *buffer, size_t size, int flags) {
  using namespace quarn;
  if (size == 0) {
    record_file_error(platform::kErrorInvalid);
    return -1;
  }
  if (current_dir[0] != '\0') {
    strmake(buffer, current_dir, size - 1);
    return 0;
  }
  // Room for the final separator.
  if (size < 2 || platform::current_directory(buffer, size - 1) != 0) {
    int code = record_file_error(size < 2 ? platform::kErrorInvalid : platform::file_last_error());
    if (flags & kReportFlags) xo_raise_error(XO_ERR_GETWD, 0, code);
    return -1;
  }
  char *end = str_end(buffer);
  if (end == buffer || end[-1] != '\\') {
    end[0] = '\\';
    end[1] = '\0';
  }
  strmake(current_dir, buffer, XO_PATH_SIZE - 1);
  return 0;
}
}
