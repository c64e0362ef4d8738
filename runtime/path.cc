// Directory parts, extensions and the conversion of a directory name to the canonical form.
#include "runtime/path.h"

#include <string.h>

#include "runtime/path_mbcs.h"
#include "runtime/strings.h"

namespace {

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

extern "C" {

// Multi-byte characters are stepped over whole, since a trailing byte can have the same value as
// "\". For "c:\a/b.txt" the result is 5, the length of "c:\a/".
size_t dirname_length(const char *name) {
  const char *end = name + strlen(name);
  const char *after_last = name;
  for (const char *p = name; p < end;) {
    if (size_t mb = quarn::filesystem_mbchar_length(p, end)) {
      p += mb;
      continue;
    }
    if (is_separator(*p) || *p == XO_DEVICE_CHAR) after_last = p + 1;
    ++p;
  }
  return static_cast<size_t>(after_last - name);
}

char *convert_dirname(char *to, const char *from, const char *from_end) {
  if (from_end == nullptr) from_end = from + strlen(from);
  // Leaves room for an added "\" and the NUL in a buffer of XO_PATH_SIZE bytes.
  if (from_end - from > XO_PATH_SIZE - 2) from_end = from + XO_PATH_SIZE - 2;
  char *out = to;
  bool ends_with_mbchar = false;
  for (const char *p = from; p < from_end;) {
    if (size_t mb = quarn::filesystem_mbchar_length(p, from_end)) {
      // The output never runs ahead of the input, so to may equal from; memmove allows that
      // overlap.
      memmove(out, p, mb);
      out += mb;
      p += mb;
      ends_with_mbchar = true;
      continue;
    }
    *out++ = *p == '/' ? '\\' : *p;
    ++p;
    ends_with_mbchar = false;
  }
  if (out != to && out[-1] != '\\' && out[-1] != XO_DEVICE_CHAR && !ends_with_mbchar) *out++ = '\\';
  *out = '\0';
  return out;
}

size_t dirname_part(char *to, const char *name, size_t *to_length) {
  // Measured before converting, because the conversion may overwrite name when to is the same
  // buffer.
  size_t length = dirname_length(name);
  *to_length = static_cast<size_t>(convert_dirname(to, name, name + length) - to);
  return length;
}

char *file_name_ext(const char *name) {
  const char *base = name + dirname_length(name);
  // Searching from the base keeps dots in directory names out: "a.b\c.tar.gz" gives ".tar.gz".
  // Without a dot the result points at the NUL of name, not null.
  const char *dot = strchr(base, '.');
  return const_cast<char *>(dot != nullptr ? dot : base + strlen(base));
}

char *intern_filename(char *to, const char *from) {
  char buffer[XO_PATH_SIZE];
  size_t converted;
  size_t length = dirname_part(buffer, from, &converted);
  strmake(buffer + converted, from + length, XO_PATH_SIZE - 1 - converted);
  strmov(to, buffer);
  return to;
}
}
