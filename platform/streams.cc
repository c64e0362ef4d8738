// Buffered-stream calls that are plain C library on every system; opening (names differ) and
// seeking (64-bit offsets differ) stay in posix/ and win32/.
#include <stdio.h>

#include "platform/files.h"

namespace quarn::platform {

int stream_close(FILE *stream) { return fclose(stream) == 0 ? 0 : -1; }

size_t stream_write(FILE *stream, const void *buffer, size_t count) {
  return fwrite(buffer, 1, count, stream);
}

size_t stream_read(FILE *stream, void *buffer, size_t count) {
  return fread(buffer, 1, count, stream);
}

char *stream_gets(char *buffer, int size, FILE *stream) { return fgets(buffer, size, stream); }

}  // namespace quarn::platform
