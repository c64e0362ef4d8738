// Composing a path from a name, a directory and an extension, and telling absolute paths.
#include <string.h>

#include "runtime/path.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

extern "C" {

char *format_file_name(char *to, const char *name, const char *dir, const char *extension,
                       unsigned flags) {
  if (extension == nullptr) extension = "";
  char directory[XO_PATH_SIZE];
  size_t directory_length;
  size_t name_dir_length = dirname_part(directory, name, &directory_length);
  if (name_dir_length == 0 || (flags & XO_REPLACE_DIR)) {
    directory_length = static_cast<size_t>(
        convert_dirname(directory, dir != nullptr ? dir : "", nullptr) - directory);
  }
  if (flags & XO_UNPACK_FILENAME) directory_length = unpack_dirname(directory, directory);

  // The file-name part without trailing spaces.
  const char *base = name + name_dir_length;
  size_t base_length = strlen(base);
  while (base_length > 0 && base[base_length - 1] == ' ') --base_length;
  const char *dot = static_cast<const char *>(memchr(base, '.', base_length));
  const char *ext = "";
  if (flags & XO_REPLACE_EXT) {
    if (dot != nullptr) base_length = static_cast<size_t>(dot - base);
    ext = extension;
  } else if ((flags & XO_APPEND_EXT) || dot == nullptr) {
    ext = extension;
  }
  size_t ext_length = strlen(ext);

  if (directory_length + base_length + ext_length >= XO_PATH_SIZE || base_length >= XO_NAME_SIZE) {
    if (flags & XO_SAFE_PATH) return nullptr;
    // Too long to compose: the name itself, without trailing spaces, as far as it fits.
    size_t n = strlen(name);
    while (n > 0 && name[n - 1] == ' ') --n;
    if (n > XO_PATH_SIZE - 1) n = XO_PATH_SIZE - 1;
    memmove(to, name, n);
    to[n] = '\0';
    return to;
  }
  char result[XO_PATH_SIZE];
  memcpy(result, directory, directory_length);
  memcpy(result + directory_length, base, base_length);
  memcpy(result + directory_length + base_length, ext, ext_length + 1);
  strmov(to, result);
  return to;
}

int test_if_hard_path(const char *path) {
  if (path[0] == XO_HOME_CHAR && (path[1] == '\\' || path[1] == '/')) {
    // A home directory that itself starts with "~" is not hard (and is not followed again).
    return home_dir != nullptr && home_dir[0] != XO_HOME_CHAR && test_if_hard_path(home_dir);
  }
  if (path[0] == '\\' || path[0] == '/') return 1;
  return strchr(path, XO_DEVICE_CHAR) != nullptr;
}
}
