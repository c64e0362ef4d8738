// xo_path: the directory a program runs from, for finding files installed beside it.
#include <string.h>

#include "platform/platform.h"
#include "runtime/path.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr const char *kDefaultBaseDirectory = "c:/Program Files/Quarn/";

// A negative attribute value counts as "not a file", so a name whose attributes can't be read and
// a directory both give false.
bool is_file(const char *name) {
  int attributes = quarn::platform::file_attributes(name);
  return attributes >= 0 && !(attributes & quarn::platform::kAttributeDirectory);
}

// Looks for program (already with its suffix) in each directory of PATH, in order, then in the
// current directory. Stores the directory where it was found ("" for the current one).
bool find_in_search_path(const char *program, char *directory) {
  const char separator = quarn::platform::search_path_separator();
  char candidate[XO_PATH_SIZE];
  if (const char *path = quarn::platform::env_get("PATH")) {
    for (const char *p = path; *p != '\0';) {
      const char *next = strchr(p, separator);
      size_t n = next != nullptr ? static_cast<size_t>(next - p) : strlen(p);
      // Empty entries are skipped, as are entries of XO_PATH_SIZE - 2 bytes or more; directory and
      // candidate hold XO_PATH_SIZE bytes each.
      if (n > 0 && n < XO_PATH_SIZE - 2) {
        char *end = convert_dirname(directory, p, p + n);
        // strxmov has no limit of its own, so the joined length is checked first; it must stay
        // below XO_PATH_SIZE to leave a byte for the NUL.
        if (static_cast<size_t>(end - directory) + strlen(program) < XO_PATH_SIZE) {
          strxmov(candidate, directory, program, static_cast<char *>(nullptr));
          if (is_file(candidate)) return true;
        }
      }
      if (next == nullptr) break;
      p = next + 1;
    }
  }
  if (is_file(program)) {
    // Earlier candidates may have left their directory here, so it is emptied. When the search
    // fails that leftover stays, and the caller must look at the result before using directory.
    directory[0] = '\0';
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

char *xo_path(char *to, const char *program_name, const char *own_part) {
  char directory[XO_PATH_SIZE];
  bool found = false;
  if (program_name != nullptr && *program_name != '\0') {
    if (size_t n = dirname_length(program_name)) {
      convert_dirname(directory, program_name, program_name + n);
      found = true;
    } else {
      char program[XO_PATH_SIZE];
      const char *suffix =
          *file_name_ext(program_name) == '\0' ? quarn::platform::executable_suffix() : "";
      strxmov_bounded(program, XO_PATH_SIZE - 1, program_name, suffix,
                      static_cast<char *>(nullptr));
      found = find_in_search_path(program, directory);
    }
    if (!found) {
      // The shell's "_" names the program being run.
      const char *run = quarn::platform::env_get("_");
      if (run != nullptr && dirname_length(run) > 0) {
        convert_dirname(directory, run, run + dirname_length(run));
        found = true;
      }
    }
  }
  if (found) {
    char current[XO_PATH_SIZE];
    if (!test_if_hard_path(directory) && xo_getwd(current, sizeof current, 0) == 0) {
      strxmov_bounded(to, XO_PATH_SIZE - 1, current, directory, static_cast<char *>(nullptr));
    } else {
      strmov(to, directory);
    }
    return to;
  }
  const char *base = quarn::platform::env_get("XO_BASEDIR_VERSION");
  if (base == nullptr) base = quarn::platform::env_get("XO_BASEDIR");
  if (base == nullptr) base = kDefaultBaseDirectory;
  char *end = convert_dirname(to, base, nullptr);
  strmake(end, own_part != nullptr ? own_part : "",
          XO_PATH_SIZE - 1 - static_cast<size_t>(end - to));
  return to;
}
}
