// Streams opened by name. The mode letters follow from the open flags; each stream is counted,
// and registered under its name when its descriptor fits the registry.
#include <string.h>

#include "platform/files.h"
#include "runtime/file.h"
#include "runtime/file_errors.h"
#include "runtime/file_registry.h"
#include "runtime/runtime.h"

namespace {

// "r", "w", "a" or "r+"/"w+"/"a+", then "b" unless text mode is asked for. A write without
// truncation or appending must not lose the file's contents, so it opens as "r+" when the file
// exists (and creates it otherwise).
void stream_mode(const char *name, int open_flags, char *mode) {
  const int access = open_flags & XO_O_ACCESS_MASK;
  char *m = mode;
  if (access == XO_O_RDONLY) {
    *m++ = 'r';
  } else {
    if (open_flags & XO_O_APPEND) {
      *m++ = 'a';
    } else if ((open_flags & XO_O_TRUNC) || quarn::platform::file_attributes(name) < 0) {
      *m++ = 'w';
    } else {
      *m++ = 'r';
      *m++ = '+';
    }
    if (access == XO_O_RDWR && m[-1] != '+') *m++ = '+';
  }
  if (!(open_flags & XO_O_TEXT)) *m++ = 'b';
  *m = '\0';
}

}  // namespace

extern "C" {

FILE *xo_fopen(const char *name, int open_flags, int flags) {
  using namespace quarn;
  char mode[5];
  stream_mode(name, open_flags, mode);
  FILE *stream = platform::stream_open(name, mode);
  if (stream == nullptr) {
    int code = record_file_error(platform::file_last_error());
    bool reading = (open_flags & XO_O_ACCESS_MASK) == XO_O_RDONLY;
    report_file_error(flags, XO_REPORT_NOT_FOUND | kReportFlags,
                      reading ? XO_ERR_FILE_NOT_FOUND : XO_ERR_CANT_CREATE_FILE, name, code);
    return nullptr;
  }
  {
    OpenFilesGuard guard;
    ++xo_stream_opened;
  }
  // A stream whose descriptor does not fit the registry still works; its messages then name
  // it "UNKNOWN".
  register_open_file(platform::stream_descriptor(stream), name, OpenKind::kStream);
  return stream;
}

int xo_fclose(FILE *stream, int flags) {
  using namespace quarn;
  char name[XO_PATH_SIZE];
  unregister_open_file(platform::stream_descriptor(stream), name);
  {
    OpenFilesGuard guard;
    if (xo_stream_opened > 0) --xo_stream_opened;
  }
  if (platform::stream_close(stream) != 0) {
    int code = record_file_error(platform::file_last_error());
    report_file_error(flags, kReportFlags, XO_ERR_BAD_CLOSE, name, code);
    return -1;
  }
  return 0;
}

size_t xo_fwrite(FILE *stream, const unsigned char *buffer, size_t count, int flags) {
  using namespace quarn;
  size_t done = 0;
  while (done < count) {
    done += platform::stream_write(stream, buffer + done, count - done);
    if (done == count) break;
    int code = platform::file_last_error();
    platform::stream_failed(stream);  // clears the indicator, so that a retry can succeed
    if (code == platform::kErrorInterrupted) continue;  // go on from the position reached
    record_file_error(code);
    report_file_error(flags, XO_FNABP | kReportFlags, XO_ERR_WRITE,
                      xo_filename(platform::stream_descriptor(stream)), code);
    return XO_FILE_ERROR;
  }
  return (flags & (XO_FNABP | XO_NABP)) ? 0 : done;
}

size_t xo_fread(FILE *stream, unsigned char *buffer, size_t count, int flags) {
  using namespace quarn;
  size_t done = platform::stream_read(stream, buffer, count);
  if (done == count) return (flags & (XO_FNABP | XO_NABP)) ? 0 : done;
  const char *name = xo_filename(platform::stream_descriptor(stream));
  if (platform::stream_failed(stream)) {
    int code = record_file_error(platform::file_last_error());
    report_file_error(flags, XO_FNABP | kReportFlags, XO_ERR_READ, name, code);
    return XO_FILE_ERROR;
  }
  if (flags & (XO_FNABP | XO_NABP)) {
    record_file_error(0);
    report_file_error(flags, XO_FNABP | kReportFlags, XO_ERR_EOF, name, 0);
    return XO_FILE_ERROR;
  }
  return done;
}

char *xo_fgets(char *buffer, size_t size, FILE *stream) {
  if (size == 0) return nullptr;
  int n = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  return quarn::platform::stream_gets(buffer, n, stream);
}

int64_t xo_fseek(FILE *stream, int64_t position, int whence, int flags) {
  (void)flags;
  int64_t at = quarn::platform::stream_seek(stream, position, whence);
  if (at < 0) quarn::record_file_error(quarn::platform::file_last_error());
  return at;
}
}
