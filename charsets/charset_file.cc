// Reading one character-set definition file whole and handing it to the definition reader.
#include "charsets/registry.h"
#include "quarn/files.h"
#include "quarn/memory.h"
#include "runtime/file.h"

extern "C" xo_bool read_charset_file(const char *path, uint32_t flags) {
  XO_STAT status;
  int file_flags = static_cast<int>(flags);
  if (xo_stat(path, &status, file_flags) == nullptr) return 1;
  if (status.size > CHARSET_MAX_FILE_SIZE) return 1;
  size_t size = static_cast<size_t>(status.size);
  auto *buffer = static_cast<unsigned char *>(xo_malloc(size, static_cast<xo_flags>(flags)));
  if (buffer == nullptr) return 1;
  int fd = xo_open(path, XO_O_RDONLY, file_flags);
  if (fd < 0) {
    xo_no_flags_free(buffer);
    return 1;
  }
  size_t got = xo_read(fd, buffer, size, file_flags);
  xo_close(fd, 0);
  if (got == XO_FILE_ERROR || got < size) {
    xo_no_flags_free(buffer);
    return 1;
  }
  // Whether the reader accepts the document does not matter: what it registered stays.
  parse_charset_definitions(reinterpret_cast<const char *>(buffer), size, add_loaded_collation);
  xo_no_flags_free(buffer);
  return 0;
}
