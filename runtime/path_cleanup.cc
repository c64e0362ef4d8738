// The canonical form of a directory name: doubled separators and "\.\" reduced, a component
// followed by ".." removed with it, "~" and "." in front of ".." expanded, and the "~\"
// expansion of unpack_dirname.
#include <string.h>

#include "runtime/path.h"
#include "runtime/runtime.h"
#include "runtime/path_mbcs.h"
#include "runtime/strings.h"

namespace {

constexpr size_t kMaxLength = XO_PATH_SIZE - 1;

// A directory text without its final separator, as used when it replaces a component.
size_t length_without_final_separator(const char *text) {
  size_t n = strlen(text);
  if (n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/')) --n;
  return n;
}

// The path being built: buffer[0..length), and start, where the part that ".." may remove
// begins (after a drive prefix, or after leading ".." components).
struct Builder {
  char buffer[XO_PATH_SIZE];
  size_t length = 0;
  size_t start = 0;

  bool ends_with(const char *text) const {
    size_t n = strlen(text);
    return length - start >= n && memcmp(buffer + length - n, text, n) == 0;
  }
  // Replaces buffer[0..end) by text[0..n), keeping what follows end; false when the result
  // would not fit (nothing changes then).
  bool replace_front(size_t end, const char *text, size_t n) {
    if (n > kMaxLength - (length - end)) return false;
    memmove(buffer + n, buffer + end, length - end);
    memcpy(buffer, text, n);
    length = length - end + n;
    start = 0;
    return true;
  }
  // Where the component that ends at end begins.
  size_t component_start(size_t end) const {
    while (end > start && buffer[end - 1] != '\\') --end;
    return end;
  }
};

// Called with the text before a just-copied separator; applies the rules for that separator.
// Returns false when the separator itself is to be dropped.
bool settle_separator(Builder &b) {
  const char *buffer = b.buffer;
  const size_t length = b.length;
  if (length - b.start > 3 && b.ends_with("\\..")) {
    size_t parent_sep = length - 3;  // the "\" in front of ".."
    size_t component = b.component_start(parent_sep);
    size_t component_length = parent_sep - component;
    // "~" and "." in front of ".." stand for the home and the current directory.
    if (component_length == 1 && buffer[component] == XO_HOME_CHAR) {
      if (home_dir == nullptr) return true;  // kept: "~\..\" stays
      size_t n = length_without_final_separator(home_dir);
      if (!b.replace_front(parent_sep, home_dir, n)) return true;
      parent_sep = n;
    } else if (component_length == 1 && buffer[component] == '.') {
      char current[XO_PATH_SIZE];
      if (xo_getwd(current, sizeof current, 0) != 0) return true;  // unknown: left as it is
      size_t n = length_without_final_separator(current);
      if (!b.replace_front(parent_sep, current, n)) return true;
      parent_sep = n;
    }
    component = b.component_start(parent_sep);
    component_length = parent_sep - component;
    const char *c = b.buffer + component;
    if (component_length == 0 || (component_length == 1 && c[0] == XO_HOME_CHAR) ||
        (component_length == 2 && c[0] == '.' && c[1] == '.')) {
      return true;  // nothing to remove, or "~\..\" and "..\..\": the ".." stays
    }
    // The component and "\.." go; what remains ends with the separator before them.
    b.length = component;
    return false;
  }
  if (length - b.start == 2 && b.ends_with("..")) {
    b.start = length + 1;  // a leading "..\" stays, and later ".." cannot remove it
    return true;
  }
  if (length > b.start && buffer[length - 1] == '\\') {
    // A doubled separator becomes one, except a leading "\\" (a network name).
    return length == 1;
  }
  if (length >= 2 && buffer[length - 1] == '.' && buffer[length - 2] == '\\') {
    b.length -= 1;  // "\.\" becomes "\"
    return false;
  }
  if (length >= 2 && buffer[length - 1] == XO_HOME_CHAR && buffer[length - 2] == '\\') {
    // "\~\" in the middle restarts the path at "~\".
    b.buffer[0] = XO_HOME_CHAR;
    b.length = 1;
    b.start = 0;
  }
  return true;
}

}  // namespace

extern "C" {

size_t cleanup_dirname(char *to, const char *from) {
  Builder b;
  const char *end = from + strlen(from);
  // The drive prefix, up to the last ':', stays as it is.
  if (const char *colon = strrchr(from, XO_DEVICE_CHAR)) {
    size_t n = static_cast<size_t>(colon + 1 - from);
    if (n > kMaxLength) n = kMaxLength;
    memcpy(b.buffer, from, n);
    b.length = b.start = n;
    from += n;
  }
  while (from < end && b.length < kMaxLength) {
    if (size_t mb = quarn::filesystem_mbchar_length(from, end)) {
      if (mb > kMaxLength - b.length) break;
      memcpy(b.buffer + b.length, from, mb);
      b.length += mb;
      from += mb;
      continue;
    }
    char c = *from++ == '/' ? '\\' : from[-1];
    if (c == '\\' && !settle_separator(b)) continue;
    if (b.length < kMaxLength) b.buffer[b.length++] = c;
  }
  b.buffer[b.length] = '\0';
  memcpy(to, b.buffer, b.length + 1);
  return b.length;
}

size_t normalize_dirname(char *to, const char *from) {
  char buffer[XO_PATH_SIZE];
  intern_filename(buffer, from);
  size_t n = strlen(buffer);
  if (n > 0 && n < kMaxLength) {
    char last = buffer[n - 1];
    if (last != '\\' && last != '/' && last != XO_DEVICE_CHAR) {
      buffer[n++] = '\\';
      buffer[n] = '\0';
    }
  }
  return cleanup_dirname(to, buffer);
}

size_t unpack_dirname(char *to, const char *from) {
  char buffer[XO_PATH_SIZE];
  size_t length = normalize_dirname(buffer, from);
  if (buffer[0] == XO_HOME_CHAR && buffer[1] == '\\' && home_dir != nullptr) {
    size_t h = length_without_final_separator(home_dir);
    if (h + length - 1 <= kMaxLength) {
      char result[XO_PATH_SIZE];
      memcpy(result, home_dir, h);
      memcpy(result + h, buffer + 1, length);  // the rest from "\" on, with its NUL
      memcpy(to, result, h + length);
      return h + length - 1;
    }
  }
  memcpy(to, buffer, length + 1);
  return length;
}
}
