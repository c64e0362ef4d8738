// load_defaults: the directory search, the special leading arguments, and the argument vector
// that places option-file options between the program name and the command-line arguments.
#include <stdio.h>
#include <string.h>

#include "config/defaults_internal.h"
#include "config/option_reader.h"
#include "platform/platform.h"
#include "runtime/memory.h"
#include "runtime/path.h"
#include "runtime/runtime.h"

extern "C" {
// Holds at most six entries plus the closing null, matching kMaxDirectories. The pointers lead
// into stored_directories, so they stay valid after the load. A load with --no-defaults leaves the
// list as it was.
const char *default_directories[7];
}

namespace {

constexpr size_t kDirSize = 512;
constexpr int kMaxDirectories = 6;
constexpr const char *kFatal = "Fatal error in defaults handling. Program aborted\n";

// Process-wide, kept between loads (own copies: the caller's vector may be gone by then).
char *defaults_file = nullptr;
char *defaults_extra_file = nullptr;
char stored_directories[kMaxDirectories][kDirSize];

// Gathers what read_option_files finds. The pointer array is on the heap because it grows, while
// the texts come from the arena; load copies the pointers into the final vector and then frees the
// array alone.
struct Collector {
  TYPELIB groups{};
  char **options = nullptr;
  size_t count = 0;
  size_t room = 0;
  MEM_ROOT *arena = nullptr;
};

struct DirectoryList {
  char entries[kMaxDirectories][kDirSize];
  int count = 0;

  // Adds a directory in the canonical form with a final separator; one already listed moves to
  // the new position.
  void add(const char *directory) {
    char normal[kDirSize];
    // Leaves room for an added separator and the terminator, so a name of up to 510 characters is
    // taken and a longer one is left out.
    if (strlen(directory) + 2 > kDirSize) return;
    normalize_dirname(normal, directory);
    for (int i = 0; i < count; i++) {
      if (!strcmp(entries[i], normal)) {
        // Closes the gap so that the name lands last: adding A to A, B, C gives B, C, A. Position
        // matters because files read later put their options later in the vector.
        for (int j = i; j + 1 < count; j++) memcpy(entries[j], entries[j + 1], kDirSize);
        count--;
        break;
      }
    }
    if (count < kMaxDirectories) memcpy(entries[count++], normal, strlen(normal) + 1);
  }
};

// The order of the add calls is the order in which the files are read. If a Windows lookup fails,
// its name is empty, and the closing add moves that empty entry to the end instead of listing it
// twice.
void build_directory_list(DirectoryList *list) {
  char system_windows[kDirSize], windows[kDirSize];
  if (!quarn::platform::system_windows_directory(system_windows, kDirSize))
    system_windows[0] = '\0';
  if (!quarn::platform::windows_directory(windows, kDirSize)) windows[0] = '\0';
  list->add(system_windows);
  list->add(windows);
  list->add("C:/");
  char exe[kDirSize];
  if (quarn::platform::module_file_name(exe, sizeof exe) != 0) {
    // The parent of the directory that holds the program.
    char *last = nullptr, *before = nullptr;
    // Tracks the last two separators. For C:/app/bin/prog.exe, before ends on the slash after app,
    // and cutting behind it leaves C:/app/. With a single separator, before stays null and nothing
    // is added.
    for (char *p = exe; *p; p++)
      if (*p == '/' || *p == '\\') {
        before = last;
        last = p;
      }
    if (before) {
      before[1] = '\0';
      list->add(exe);
    }
  }
  if (const char *home = quarn::platform::env_get("QUARN_HOME")) {
    if (*home) list->add(home);
  }
  list->add("");
}

// Copies before freeing the old value, so a failed allocation keeps the earlier name.
void remember(char **slot, const char *value) {
  char *copy = xo_strdup(value, XO_WARN_ON_ERROR);
  if (!copy) return;
  xo_no_flags_free(*slot);
  *slot = copy;
}

bool has_directory_part(const char *name) {
  return strchr(name, '/') || strchr(name, '\\') || strchr(name, ':');
}

// 0, 1 on a file error (reported), 2 when out of memory.
int read_option_files(const char *conf_file, const char **groups, Collector *collector, int argc,
                      char **argv, int *consumed, const DirectoryList *directories) {
  char *given_file = nullptr, *extra_file = nullptr, *group_suffix = nullptr;
  *consumed += get_defaults_options(argc - *consumed, argv + *consumed, &given_file, &extra_file,
                                    &group_suffix);
  // The command-line option wins over the environment, and an empty suffix counts as none.
  const char *suffix = group_suffix ? group_suffix : quarn::platform::env_get("QUARN_GROUP_SUFFIX");
  if (extra_file) remember(&defaults_extra_file, extra_file);
  if (given_file) remember(&defaults_file, given_file);

  // The wanted groups, and each of them with the suffix.
  unsigned n = 0;
  while (groups && groups[n]) n++;
  // With the groups client and tool and the suffix _a, n is 2 and total is 4: client, tool,
  // client_a, tool_a. One more slot holds the closing null.
  unsigned total = suffix && *suffix ? 2 * n : n;
  auto **names =
      static_cast<const char **>(alloc_root(collector->arena, (total + 1) * sizeof(char *)));
  if (!names) return 2;
  for (unsigned i = 0; i < n; i++) {
    names[i] = groups[i];
    if (total > n) {
      size_t a = strlen(groups[i]), b = strlen(suffix);
      char *joined = static_cast<char *>(alloc_root(collector->arena, a + b + 1));
      if (!joined) return 2;
      memcpy(joined, groups[i], a);
      memcpy(joined + a, suffix, b + 1);
      names[n + i] = joined;
    }
  }
  names[total] = nullptr;
  collector->groups = TYPELIB{total, "defaults", names, nullptr};

  int error = 0;
  // For a file named by an option any nonzero result is an error, whereas the find_option_file
  // calls below fail only on a negative one.
  auto read_required = [&](const char *file) {
    int r = read_option_file(collect_group_option, collector, nullptr, nullptr, file, 0);
    if (r == 1) fprintf(stderr, "Could not open required defaults file: %s\n", file);
    return r != 0;
  };
  if (given_file) {
    error = read_required(given_file);
  } else if (has_directory_part(conf_file)) {
    error = find_option_file(collect_group_option, collector, nullptr, conf_file) < 0;
  } else {
    for (int i = 0; i < directories->count && !error; i++) {
      const char *dir = directories->entries[i];
      if (*dir)
        error = find_option_file(collect_group_option, collector, dir, conf_file) < 0;
      else if (defaults_extra_file)
        error = read_required(defaults_extra_file);
    }
  }
  // After a file error load still builds a vector from the options collected so far.
  if (error) {
    fputs(kFatal, stderr);
    return 1;
  }
  return 0;
}

int load(const char *conf_file, const char **groups, int *argc, char ***argv, bool for_program) {
  // The vector and every option text live in one arena, whose record is stored in front of
  // the pointers so that free_defaults finds it.
  MEM_ROOT arena;
  init_root(&arena, 512, 0);
  DirectoryList directories;
  build_directory_list(&directories);
  char **args = *argv;
  int count = *argc;
  // Rounded up to a multiple of 16 so that the pointers behind the record stay aligned; a record
  // of 56 bytes would take 64. free_defaults computes the same value, and the two must stay equal.
  constexpr size_t kHeader = (sizeof(MEM_ROOT) + 15) & ~size_t{15};

  auto fail_memory = [&]() {
    free_root(&arena, 0);
    fputs(kFatal, stderr);
    if (for_program) quarn::end_process(1);
    return 2;
  };
  // Must run after the last alloc_root: the arena record is copied by value, so a block taken
  // later could be missing from the copy that free_defaults releases.
  auto finish = [&](char **vector, int new_count) {
    memcpy(reinterpret_cast<char *>(vector) - kHeader, &arena, sizeof(MEM_ROOT));
    *argv = vector;
    *argc = new_count;
  };

  // Counts only as the first argument. For prog --no-defaults a b, count is 4 and the new vector
  // is prog, a, b, null with a count of 3.
  if (count >= 2 && !strcmp(args[1], "--no-defaults")) {
    auto *block = static_cast<char *>(
        alloc_root(&arena, kHeader + static_cast<size_t>(count) * sizeof(char *)));
    if (!block) return fail_memory();
    char **vector = reinterpret_cast<char **>(block + kHeader);
    vector[0] = args[0];
    for (int i = 2; i < count; i++) vector[i - 1] = args[i];
    vector[count - 1] = nullptr;
    finish(vector, count - 1);
    return 0;
  }

  Collector collector;
  collector.arena = &arena;
  int consumed = 0;
  int result = count > 0 ? read_option_files(conf_file, groups, &collector, count, args, &consumed,
                                             &directories)
                         : 0;
  if (result == 2) {
    xo_no_flags_free(collector.options);
    return fail_memory();
  }
  int first_rest = 1 + consumed;
  bool print = false;
  // Recognized only directly behind the leading file options. With two of those consumed it is
  // args[3], and the remaining arguments start at 4.
  if (first_rest < count && !strcmp(args[first_rest], "--print-defaults")) {
    print = true;
    first_rest++;
  }
  int rest = count > first_rest ? count - first_rest : 0;
  size_t total = 1 + collector.count + static_cast<size_t>(rest);
  auto *block = static_cast<char *>(alloc_root(&arena, kHeader + (total + 1) * sizeof(char *)));
  if (!block) {
    xo_no_flags_free(collector.options);
    return fail_memory();
  }
  char **vector = reinterpret_cast<char **>(block + kHeader);
  size_t k = 0;
  vector[k++] = count > 0 ? args[0] : const_cast<char *>("");
  // File options come before the command line, so a parser that works from front to back, as
  // handle_options does, gives the command line the last word.
  for (size_t i = 0; i < collector.count; i++) vector[k++] = collector.options[i];
  // These texts are not copied: the pointers still lead into the caller's strings, which must
  // outlive the new vector.
  for (int i = first_rest; i < count; i++) vector[k++] = args[i];
  vector[k] = nullptr;
  xo_no_flags_free(collector.options);
  finish(vector, static_cast<int>(k));

  if (for_program && result == 0) {
    for (int i = 0; i < directories.count; i++) {
      memcpy(stored_directories[i], directories.entries[i], kDirSize);
      default_directories[i] = stored_directories[i];
    }
    default_directories[directories.count] = nullptr;
  }
  if (print && for_program) {
    printf("%s would have been started with the following arguments:\n", vector[0]);
    for (size_t i = 1; i < k; i++) printf("%s ", vector[i]);
    putchar('\n');
    fflush(stdout);
    // A file in error was reported above; the exit code says so too.
    quarn::end_process(result == 0 ? 0 : 1);
  }
  return result;
}

}  // namespace

// An option of a group outside the list, or a null text, is no error and returns 0; 1 means out of
// memory.
extern "C" int collect_group_option(void *context, const char *group_name,
                                    const char *option_text) {
  auto *c = static_cast<Collector *>(context);
  if (!option_text) return 0;
  if (find_keyword(group_name, &c->groups, FIND_KEYWORD_FULL_NAME | FIND_KEYWORD_NO_REPLACE) <= 0)
    return 0;
  if (c->count == c->room) {
    // The 33rd option raises room from 32 to 64. If that fails, options still holds the old array,
    // which load frees.
    size_t room = c->room ? c->room + 32 : 32;
    auto **bigger =
        static_cast<char **>(xo_realloc(c->options, room * sizeof(char *), XO_ALLOW_NULL));
    if (!bigger) return 1;
    c->options = bigger;
    c->room = room;
  }
  size_t length = strlen(option_text);
  char *copy = static_cast<char *>(alloc_root(c->arena, length + 1));
  if (!copy) return 1;
  memcpy(copy, option_text, length + 1);
  c->options[c->count++] = copy;
  return 0;
}

// Takes arguments from index 1 until one is not a file option or repeats an option already seen;
// that one and those after it are left to the program. The results point into argv.
extern "C" int get_defaults_options(int argc, char **argv, char **given_file, char **extra_file,
                                    char **group_suffix) {
  *given_file = *extra_file = *group_suffix = nullptr;
  int consumed = 0;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!*given_file && !strncmp(arg, "--defaults-file=", 16)) {
      *given_file = argv[i] + 16;
    } else if (!*extra_file && !strncmp(arg, "--defaults-extra-file=", 22)) {
      *extra_file = argv[i] + 22;
    } else if (!*group_suffix && !strncmp(arg, "--defaults-group-suffix=", 24)) {
      *group_suffix = argv[i] + 24;
    } else {
      break;
    }
    consumed++;
  }
  return consumed;
}

extern "C" int load_defaults(const char *conf_file, const char **groups, int *argc, char ***argv) {
  int r = load(conf_file, groups, argc, argv, true);
  return r ? 1 : 0;
}

// Needs the exact pointer that load stored. handle_options moves its *argv past the program name,
// so the caller has to keep the original pointer for this call.
extern "C" void free_defaults(char **argv) {
  if (!argv) return;
  constexpr size_t kHeader = (sizeof(MEM_ROOT) + 15) & ~size_t{15};
  MEM_ROOT arena;
  // The record lies inside the memory it describes, so it is copied out before that memory is
  // released.
  memcpy(&arena, reinterpret_cast<char *>(argv) - kHeader, sizeof(MEM_ROOT));
  free_root(&arena, 0);
}

namespace quarn::cfg {

size_t write_failure_after = static_cast<size_t>(-1);

// A --print-defaults in its leading place is still dropped from the vector, but nothing is
// printed.
int load_defaults_quietly(const char *conf_file, const char **groups, int *argc, char ***argv) {
  return load(conf_file, groups, argc, argv, false);
}

// Sets both to null as well, so that the next search skips the extra file and remember does not
// free an old pointer again.
void forget_defaults_files() {
  xo_no_flags_free(defaults_file);
  xo_no_flags_free(defaults_extra_file);
  defaults_file = defaults_extra_file = nullptr;
}

}  // namespace quarn::cfg
