// Runs handle_options over an argument vector made of the input's NUL-separated pieces, with a
// table that has every value type, short options, optional and required arguments.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "config/getopt_internal.h"
#include "runtime/memory.h"

namespace {

// Feeds handle_options argument vectors cut from raw bytes and reads back the strings it hands
// out, so that a bad pointer or a missing NUL shows up. The table below stores parsed values in v,
// while quiet replaces the error reporter and drops its messages. Each run builds the vector,
// parses it, reads the arguments left over and releases the one heap copy it owns.
void quiet(int, const char *, ...) {}

struct Vars {
  xo_bool flag, opt_flag;
  int32_t i32;
  uint32_t u32, e;
  int64_t i64;
  uint64_t u64, u64_max, set;
  char *text, *copy;
  double d;
} v;

// The null closes the array and is not part of the count of 4. In find_keyword, "tw" finds
// position 2, while "t" begins both two and three and gives -1.
const char *names[] = {"one", "two", "three", "four", nullptr};
TYPELIB lib = {4, "names", names, nullptr};

// The numbers 300 and 301 exceed any byte value, so these options have no short letter. No count
// is passed to handle_options; the entry with a null name ends the table.
OPTION_DEF options[] = {
    {"flag", 'f', nullptr, &v.flag, nullptr, nullptr, OPT_TYPE_BOOL, ARG_NONE, 0, 0, 0, 0, 0,
     nullptr},
    {"opt-flag", 'o', nullptr, &v.opt_flag, nullptr, nullptr, OPT_TYPE_BOOL, ARG_OPTIONAL, 1, 0, 0,
     0, 0, nullptr},
    {"int", 'i', nullptr, &v.i32, nullptr, nullptr, OPT_TYPE_INT, ARG_REQUIRED, 5, -10, 1000, 3, 4,
     nullptr},
    {"uint", 'u', nullptr, &v.u32, nullptr, nullptr, OPT_TYPE_UINT, ARG_REQUIRED, 5, 1, 0, 0, 8,
     nullptr},
    {"long-long", 'l', nullptr, &v.i64, nullptr, nullptr, OPT_TYPE_LL, ARG_OPTIONAL, 0, INT64_MIN,
     0, 0, 0, nullptr},
    {"ulonglong", 300, nullptr, &v.u64, &v.u64_max, nullptr, OPT_TYPE_ULL, ARG_REQUIRED, 16, 0,
     1 << 30, 0, 16, nullptr},
    {"text", 't', nullptr, &v.text, nullptr, nullptr, OPT_TYPE_STR, ARG_REQUIRED, 0, 0, 0, 0, 0,
     nullptr},
    {"copy", 'c', nullptr, &v.copy, nullptr, nullptr, OPT_TYPE_STR_ALLOC, ARG_OPTIONAL, 0, 0, 0, 0,
     0, nullptr},
    {"enum", 'e', nullptr, &v.e, nullptr, &lib, OPT_TYPE_ENUM, ARG_OPTIONAL, 0, 0, 0, 0, 0,
     nullptr},
    {"set", 's', nullptr, &v.set, nullptr, &lib, OPT_TYPE_SET, ARG_REQUIRED, 0, 0, 0, 0, 0,
     nullptr},
    {"double", 'd', nullptr, &v.d, nullptr, nullptr, OPT_TYPE_DOUBLE, ARG_REQUIRED, 1, -5, 5, 0, 0,
     nullptr},
    {"disabled", 301, nullptr, nullptr, nullptr, nullptr, OPT_TYPE_DISABLED, ARG_NONE, 0, 0, 0, 0,
     0, nullptr},
    {"help", '?', nullptr, nullptr, nullptr, nullptr, OPT_TYPE_NO_ARG, ARG_NONE, 0, 0, 0, 0, 0,
     nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr},
};

xo_bool callback(int, const OPTION_DEF *, char *argument) {
  if (argument) (void)strlen(argument);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    getopt_error_reporter = quiet;
    xo_getopt_print_errors = 0;
    return true;
  }();
  (void)once;
  if (size > 4096) return 0;
  // Bit 0 of the first byte picks the mode, yet the byte also stays in the first argument.
  getopt_skip_unknown = size > 0 && (data[0] & 1);
  std::vector<std::string> pieces(1, "prog");
  // An open piece must exist before the loop, as back() is appended to. The bytes a, NUL, b give
  // prog, a, b and argc 3; empty input still gives one empty argument.
  pieces.emplace_back();
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(data[i]));
  }
  // Pointers are taken only once pieces is complete, because its growth could move the strings.
  std::vector<char *> argv;
  for (auto &p : pieces) argv.push_back(p.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(pieces.size());
  char **vector = argv.data();
  FILE *saved = stderr;
  stderr = fopen("/dev/null", "w");
  int r = handle_options(&argc, &vector, options, callback);
  fclose(stderr);
  stderr = saved;
  if (r == 0)
    for (int i = 0; i < argc; i++) (void)strlen(vector[i]);
  // v outlives this call, so the pointer is cleared to keep the next input from freeing the same
  // block again.
  xo_no_flags_free(v.copy);
  v.copy = nullptr;
  return 0;
}
