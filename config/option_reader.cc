// Option-file syntax: comments, group headers, name=value lines with quotes and escapes, and
// the !include / !includedir directives (at most ten levels deep, so a cycle ends).
#include "config/option_reader.h"

#include <stdio.h>
#include <string.h>

#include "runtime/file.h"
#include "runtime/memory.h"
#include "runtime/path.h"

namespace quarn::cfg {

namespace {

constexpr size_t kLineSize = 4096;  // lines of at most 4095 bytes
constexpr int kMaxIncludeDepth = 10;
constexpr size_t kPathSize = 512;

const char *skip_space(const char *p) {
  while (latin1_space(static_cast<unsigned char>(*p))) p++;
  return p;
}

// End of p without trailing white space.
const char *trim_end(const char *begin, const char *end) {
  while (end > begin && latin1_space(static_cast<unsigned char>(end[-1]))) end--;
  return end;
}

bool has_option_extension(const char *name) {
  const char *dot = strchr(name, '.');
  return dot && (!strcmp(dot, ".ini") || !strcmp(dot, ".cnf"));
}

// The first "#" outside quotes, or the end.
const char *comment_start(const char *p) {
  char quote = 0;
  for (; *p; p++) {
    if (quote) {
      if (*p == '\\' && p[1])
        p++;
      else if (*p == quote)
        quote = 0;
    } else if (*p == '\'' || *p == '"') {
      quote = *p;
    } else if (*p == '#') {
      return p;
    }
  }
  return p;
}

struct IncludeDirContext {
  OptionHandler handler;
  void *context;
  const char *directory;
  int depth;
  bool failed;
};

void read_included_entry(IncludeDirContext *c, const char *name) {
  if (!has_option_extension(name)) return;
  char path[XO_PATH_SIZE];
  // A name that would make the path too long is skipped.
  if (c->failed ||
      !format_file_name(path, name, c->directory, "", XO_UNPACK_FILENAME | XO_SAFE_PATH))
    return;
  if (read_option_file(c->handler, c->context, nullptr, nullptr, path, c->depth + 1) < 0)
    c->failed = true;
}

}  // namespace

bool parse_option_line(const char *line, char *out, size_t out_size) {
  const char *end = comment_start(line);
  const char *equals =
      static_cast<const char *>(memchr(line, '=', static_cast<size_t>(end - line)));
  const char *name_end = trim_end(line, equals ? equals : end);
  size_t used = 0;
  auto put = [&](char c) {
    if (used + 1 >= out_size) return false;
    out[used++] = c;
    return true;
  };
  if (!put('-') || !put('-')) return false;
  for (const char *p = line; p < name_end; p++)
    if (!put(*p)) return false;
  if (equals) {
    const char *value = skip_space(equals + 1);
    const char *value_end = trim_end(value, end);
    if (value_end < value) value_end = value;
    if (value_end - value >= 2 && (*value == '\'' || *value == '"') && value_end[-1] == *value) {
      value++;
      value_end--;
    }
    if (!put('=')) return false;
    for (const char *p = value; p < value_end; p++) {
      char c = *p;
      if (c == '\\' && p + 1 < value_end) {
        switch (p[1]) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case 'b':
            c = '\b';
            break;
          case 's':
            c = ' ';
            break;
          case '"':
            c = '"';
            break;
          case '\'':
            c = '\'';
            break;
          case '\\':
            c = '\\';
            break;
          default:
            c = 0;
            break;
        }
        if (c) {
          p++;
        } else {
          c = '\\';  // an unknown escape keeps both characters
        }
      }
      if (!put(c)) return false;
    }
  }
  out[used] = '\0';
  return true;
}

}  // namespace quarn::cfg

using namespace quarn::cfg;

extern "C" int read_option_file(OptionHandler handler, void *context, const char *directory,
                                const char *extension, const char *file_name, int depth) {
  if ((directory ? strlen(directory) : 0) + strlen(file_name) >= 509) return 0;
  char composed[kPathSize * 2];
  if (directory) {
    // The directory in the canonical form with its final separator (at most XO_PATH_SIZE - 1).
    char *end = convert_dirname(composed, directory, nullptr);
    snprintf(end, sizeof composed - static_cast<size_t>(end - composed), "%s%s%s",
             directory[0] == '~' ? "." : "", file_name, extension ? extension : "");
  } else {
    snprintf(composed, sizeof composed, "%s", file_name);
  }
  // A leading "~" of the directory part stands for the home directory.
  char path[XO_PATH_SIZE];
  format_file_name(path, composed, "", "", XO_UNPACK_FILENAME);
  FILE *file = xo_fopen(path, XO_O_RDONLY, 0);
  if (!file) return 1;

  // The buffers live on the heap: includes nest ten deep, possibly on a small thread stack.
  struct Buffers {
    char line[kLineSize];
    char group[kLineSize];
    char option[kLineSize + 8];
    char target[kLineSize];
  };
  auto *b = static_cast<Buffers *>(xo_malloc(sizeof(Buffers), XO_WARN_ON_ERROR));
  if (!b) {
    xo_fclose(file, 0);
    return -1;
  }
  char *line = b->line, *group = b->group, *option = b->option, *target = b->target;
  group[0] = '\0';
  bool have_group = false;
  int line_number = 0;
  int result = 0;
  while (result == 0 && xo_fgets(line, kLineSize, file) != nullptr) {
    line_number++;
    const char *p = skip_space(line);
    if (!*p || *p == '#' || *p == ';') continue;
    if (*p == '!') {
      if (depth >= kMaxIncludeDepth) {
        fprintf(stderr,
                "Warning: skipping '%.*s' directive as maximum includerecursion level was reached "
                "in file %s at "
                "line %d\n",
                static_cast<int>(trim_end(p, p + strlen(p)) - p), p, path, line_number);
        continue;
      }
      p = skip_space(p + 1);
      const char *keyword = nullptr;
      if (!strncmp(p, "includedir", 10) && latin1_space(static_cast<unsigned char>(p[10])))
        keyword = "includedir";
      else if (!strncmp(p, "include", 7) && latin1_space(static_cast<unsigned char>(p[7])))
        keyword = "include";
      if (!keyword) continue;
      const char *argument = skip_space(p + strlen(keyword));
      const char *argument_end = trim_end(argument, argument + strlen(argument));
      if (argument_end <= argument) {
        fprintf(stderr, "error: Wrong '!%s' directive in config file: %s at line %d\n", keyword,
                path, line_number);
        result = -1;
        break;
      }
      snprintf(target, kLineSize, "%.*s", static_cast<int>(argument_end - argument), argument);
      if (keyword[7] == 'd') {
        IncludeDirContext c{handler, context, target, depth, false};
        // The entries come in byte order of their names.
        XO_DIR *listing = xo_dir(target, XO_WARN_ON_ERROR);
        if (!listing) {
          fprintf(stderr, "Can't read dir of '%s' (Errcode: %d)\n", target, 2);
          result = -1;
        } else {
          for (uint32_t i = 0; i < listing->number_of_files; i++) {
            read_included_entry(&c, listing->dir_entry[i].name);
          }
          xo_dirend(listing);
          if (c.failed) result = -1;
        }
      } else if (read_option_file(handler, context, nullptr, nullptr, target, depth + 1) < 0) {
        // A missing included file is skipped, but an error inside one (or running out of
        // memory there) stops the load like an error in this file.
        result = -1;
      }
      continue;
    }
    if (*p == '[') {
      const char *close = strchr(p, ']');
      if (!close) {
        fprintf(stderr, "error: Wrong group definition in config file: %s at line %d\n", path,
                line_number);
        result = -1;
        break;
      }
      const char *name_end = trim_end(p + 1, close);
      snprintf(group, kLineSize, "%.*s", static_cast<int>(name_end - (p + 1)), p + 1);
      have_group = true;
      if (handler(context, group, nullptr)) result = -1;
      continue;
    }
    if (!have_group) {
      fprintf(stderr,
              "error: Found option without preceding group in config file: %s at line: %d\n", path,
              line_number);
      result = -1;
      break;
    }
    if (!parse_option_line(p, option, kLineSize + 8) || handler(context, group, option))
      result = -1;
  }
  xo_fclose(file, 0);
  xo_no_flags_free(b);
  return result;
}

extern "C" int find_option_file(OptionHandler handler, void *context, const char *directory,
                                const char *conf_file) {
  const char *last_part = conf_file;
  for (const char *p = conf_file; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') last_part = p + 1;
  static const char *const with_extensions[] = {".ini", ".cnf", nullptr};
  static const char *const as_given[] = {"", nullptr};
  const char *const *extensions = strchr(last_part, '.') ? as_given : with_extensions;
  for (const char *const *ext = extensions; *ext; ext++) {
    int r = read_option_file(handler, context, directory, *ext, conf_file, 0);
    if (r < 0) return r;
  }
  return 0;
}
