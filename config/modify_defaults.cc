// modify_defaults_file: sets or removes one option, or removes a section, in an option file.
// The new text is built in memory and written beside the file, which it then replaces; a failed
// write therefore never leaves a half-written option file behind.
#include <string.h>

#include "config/support.h"
#include "quarn.h"

namespace {

using quarn::cfg::latin1_space;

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
      char *p = static_cast<char *>(quarn::cfg::resize(data, bigger));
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

extern "C" int modify_defaults_file(const char *file_location, const char *option, const char *option_value,
                                    const char *section_name, int mode) {
  if (!file_location || !section_name) return 1;
  char *text = nullptr;
  size_t size = 0;
  int r = quarn::cfg::read_whole(file_location, &text, &size);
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
    while (p < line + line_length && latin1_space(static_cast<unsigned char>(*p)) && *p != '\n' && *p != '\r') p++;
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
    if (mode == DEFAULTS_SET_OPTION && out.length && out.data[out.length - 1] != '\n') out.append("\r\n");
    write_option();
    applied = true;
  }
  flush_empty();

  int result = 0;
  if (out.failed) result = 1;
  else if (applied) result = quarn::cfg::replace_file(file_location, out.data, out.length);
  quarn::cfg::release(out.data);
  quarn::cfg::release(text);
  return result;
}
