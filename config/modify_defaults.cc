// modify_defaults_file: sets or removes one option, or removes a section, in an option file.
// The new text is built in memory and written beside the file, which it then replaces; a failed
// write therefore never leaves a half-written option file behind.
#include <stdio.h>
#include <string.h>

#include "config/defaults_internal.h"
#include "config/option_reader.h"
#include "platform/platform.h"
#include "quarn.h"
#include "runtime/file.h"
#include "runtime/memory.h"

namespace {

using quarn::cfg::latin1_space;

// The whole content of a file in a heap block (xo_no_flags_free it); 0, 2 when it cannot be
// opened for reading and writing, 1 on another failure.
int read_whole(const char *path, char **data, size_t *length) {
  // Opened for writing too: a file the caller may not change is not edited, even where its
  // directory would let a new file take its place.
  int fd = xo_open(path, XO_O_RDWR, 0);
  if (fd < 0) return 2;
  int result = 1;
  char *buffer = nullptr;
  size_t used = 0, room = 0;
  for (;;) {
    if (used + 4096 > room) {
      room = room ? room * 2 : 8192;
      char *bigger = static_cast<char *>(xo_realloc(buffer, room + 1, XO_ALLOW_NULL));
      if (!bigger) break;
      buffer = bigger;
    }
    size_t n = xo_read(fd, reinterpret_cast<unsigned char *>(buffer) + used, room - used, 0);
    if (n == XO_FILE_ERROR) break;
    used += n;
    if (n == 0) {
      result = 0;
      break;
    }
  }
  if (xo_close(fd, 0) != 0) result = 1;
  if (result) {
    xo_no_flags_free(buffer);
    return 1;
  }
  buffer[used] = '\0';
  *data = buffer;
  *length = used;
  return 0;
}

// Writes data to a new file beside path, then puts it in path's place (keeping path's
// permissions), so that readers see either the old or the new text; 0 on success.
int replace_file(const char *path, const char *data, size_t length) {
  // The new text goes to a file of its own beside path (created exclusively, so that two
  // writers never share one), which then takes path's place in one step.
  char temporary[XO_PATH_SIZE];
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
    int n = snprintf(temporary, sizeof temporary, "%s.new-%d", path, attempt);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temporary) return 1;
    fd = xo_open(temporary, XO_O_WRONLY | XO_O_CREAT | XO_O_EXCL, 0);
    if (fd < 0 && quarn::platform::file_last_error() != quarn::platform::kErrorExists) return 1;
  }
  if (fd < 0) return 1;
  const size_t write_failure_after = quarn::cfg::write_failure_after;
  size_t allowed = length < write_failure_after ? length : write_failure_after;
  bool ok = allowed == 0 ||
            xo_write(fd, reinterpret_cast<const unsigned char *>(data), allowed, XO_NABP) == 0;
  ok = ok && allowed == length;
  ok = xo_close(fd, 0) == 0 && ok;
  // The platform call keeps path's permissions; on failure the old file stays as it was.
  if (ok) ok = quarn::platform::file_replace(temporary, path) == 0;
  if (!ok) quarn::platform::file_remove(temporary);
  return ok ? 0 : 1;
}

// A growable output text on the heap.
struct Output {
  char *data = nullptr;
  size_t length = 0;
  size_t room = 0;
  bool failed = false;

  void append(const char *text, size_t n) {
    if (failed) return;
    if (length + n + 1 > room) {
      size_t bigger = length + n + 1 + 1024;
      char *p = static_cast<char *>(xo_realloc(data, bigger, XO_ALLOW_NULL));
      if (!p) {
        failed = true;
        return;
      }
      data = p;
      room = bigger;
    }
    memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
  }
  void append(const char *text) { append(text, strlen(text)); }
};

bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

extern "C" int modify_defaults_file(const char *file_location, const char *option,
                                    const char *option_value, const char *section_name, int mode) {
  if (!file_location || !section_name) return 1;
  char *text = nullptr;
  size_t size = 0;
  int r = read_whole(file_location, &text, &size);
  if (r) return r;

  const size_t option_length = option ? strlen(option) : 0;
  const size_t section_length = strlen(section_name);
  const char *value = option_value ? option_value : "";
  Output out;
  out.append("", 0);
  auto write_option = [&]() {
    if (mode != DEFAULTS_SET_OPTION || !option) return;
    out.append(option, option_length);
    if (*value) {
      out.append("=");
      out.append(value);
    }
    out.append("\r\n");
  };
  int pending_empty = 0;
  auto flush_empty = [&]() {
    for (; pending_empty > 0; pending_empty--) out.append("\r\n");
  };

  bool in_section = false;
  bool applied = false;
  for (size_t start = 0; start < size;) {
    const char *line = text + start;
    const char *nl = static_cast<const char *>(memchr(line, '\n', size - start));
    size_t line_length = nl ? static_cast<size_t>(nl - line) + 1 : size - start;
    start += line_length;

    const char *p = line;
    while (p < line + line_length && latin1_space(static_cast<unsigned char>(*p)) && *p != '\n' &&
           *p != '\r')
      p++;
    if (p == line + line_length || is_line_end(*p)) {
      pending_empty++;
      continue;
    }
    if (in_section && option && !strncmp(p, option, option_length) &&
        (p[option_length] == '=' || latin1_space(static_cast<unsigned char>(p[option_length])) ||
         is_line_end(p[option_length]))) {
      if (mode == DEFAULTS_SET_OPTION) {
        flush_empty();
        write_option();
      }
      applied = true;
      continue;
    }
    const bool header = *p == '[';
    if (in_section && header && !applied) {
      write_option();
      applied = true;
    }
    bool now_in_section = in_section;
    if (header) {
      const char *q = p + 1;
      now_in_section = false;
      if (!strncmp(q, section_name, section_length)) {
        q += section_length;
        while (latin1_space(static_cast<unsigned char>(*q)) && !is_line_end(*q)) q++;
        now_in_section = *q == ']';
      }
    }
    if (!(mode == DEFAULTS_REMOVE_SECTION && now_in_section)) {
      flush_empty();
      out.append(line, line_length);
    }
    in_section = now_in_section;
  }
  if (!applied && in_section && mode != DEFAULTS_REMOVE_OPTION) {
    if (mode == DEFAULTS_SET_OPTION && out.length && out.data[out.length - 1] != '\n')
      out.append("\r\n");
    write_option();
    applied = true;
  }
  flush_empty();

  int result = 0;
  if (out.failed)
    result = 1;
  else if (applied)
    result = replace_file(file_location, out.data, out.length);
  xo_no_flags_free(out.data);
  xo_no_flags_free(text);
  return result;
}
