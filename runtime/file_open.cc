// Opening and closing files by name: device names are refused, the descriptor is registered
// under the file's name, and failures are reported as the flags ask.
#include <string.h>

#include "platform/files.h"
#include "runtime/file.h"
#include "runtime/file_errors.h"
#include "runtime/file_registry.h"
#include "runtime/path.h"
#include "runtime/runtime.h"

namespace {

// Latin-1 upper-case folding: a-z and the accented letters 0xE0..0xFE except the division sign.
inline unsigned char latin1_upper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return static_cast<unsigned char>(c - 32);
  return c;
}

// A file named after a device ("CON", "nul.ini", "Com1.cnf") would reach the device on Windows
// instead of a file; such names are refused on every system alike.
bool is_reserved_device_name(const char *name) {
  static const char *const kDevices[] = {"CLOCK$", "CON",  "PRN",  "AUX",  "NUL",  "COM1",
                                         "COM2",   "COM3", "COM4", "COM5", "COM6", "COM7",
                                         "COM8",   "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                         "LPT5",   "LPT6", "LPT7", "LPT8", "LPT9"};
  const char *base = name + dirname_length(name);
  const char *dot = strchr(base, '.');
  size_t n = dot != nullptr ? static_cast<size_t>(dot - base) : strlen(base);
  if (n < 1 || n > 6) return false;
  char upper[7];
  for (size_t i = 0; i < n; ++i)
    upper[i] = static_cast<char>(latin1_upper(static_cast<unsigned char>(base[i])));
  upper[n] = '\0';
  for (const char *device : kDevices) {
    if (strcmp(upper, device) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" {

int xo_open(const char *name, int open_flags, int flags) {
  const int report = XO_REPORT_NOT_FOUND | quarn::kReportFlags;
  if (is_reserved_device_name(name)) {
    quarn::record_file_error(quarn::platform::kErrorAccess);
    quarn::report_file_error(flags, report, XO_ERR_FILE_NOT_FOUND, name,
                             quarn::platform::kErrorAccess);
    return -1;
  }
  open_flags = (open_flags & ~(XO_O_SHORT_LIVED | XO_O_TEXT)) | XO_O_BINARY;
  int fd = quarn::platform::file_open(name, open_flags, xo_umask);
  if (fd < 0) {
    int code = quarn::record_file_error(quarn::platform::file_last_error());
    quarn::report_file_error(flags, report, XO_ERR_FILE_NOT_FOUND, name, code);
    return -1;
  }
  if (!quarn::register_open_file(fd, name, quarn::OpenKind::kFile)) {
    // A descriptor beyond the registry (or no memory for the name): the file cannot be named in
    // messages, so it is not handed out.
    int code = fd >= XO_OPEN_FILES_MAX ? quarn::platform::kErrorTooManyFiles : 12 /* ENOMEM */;
    quarn::platform::file_close(fd);
    quarn::record_file_error(code);
    quarn::report_file_error(flags, report, XO_ERR_OUT_OF_FILE_RESOURCES, name, code);
    return -1;
  }
  return fd;
}

int xo_close(int descriptor, int flags) {
  char name[XO_PATH_SIZE];
  quarn::unregister_open_file(descriptor, name);
  int result;
  do {
    result = quarn::platform::file_close(descriptor);
  } while (result != 0 && quarn::platform::file_last_error() == quarn::platform::kErrorInterrupted);
  if (result != 0) {
    int code = quarn::record_file_error(quarn::platform::file_last_error());
    quarn::report_file_error(flags, quarn::kReportFlags, XO_ERR_BAD_CLOSE, name, code);
    return -1;
  }
  return 0;
}
}
