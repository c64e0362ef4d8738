// POSIX stand-in of the Windows registry: a small text file named by the environment variable
// QUARN_REGISTRY_FILE. No variable or no file: no key exists.
//
// Format (one item per line; leading and trailing blanks ignored; lines starting with '#' or
// ';' and blank lines are comments):
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quarn]   a key: hive (HKEY_LOCAL_MACHINE or HKLM,
//                                         HKEY_CURRENT_USER or HKCU), "\" and its path
//   NAME=text                             a string value (REG_SZ) of the key above: the text
//                                         after "=" as it is, up to the trimmed line end
//   NAME:dword=42                         a 32-bit number (REG_DWORD)
// Key paths compare without regard to letter case, as on Windows. Values are enumerated in the
// order of the file.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "platform/system.h"
#include "quarn/memory.h"

namespace quarn::platform {

namespace {

constexpr size_t kMaxFileSize = 1 << 20;

struct OpenKey {
  char *text;        // the whole file, NUL-terminated
  const char *body;  // first line after the key's header
};

// The next line of text from *cursor (trimmed, NUL not added): start and length; false at end.
bool next_line(const char **cursor, const char **start, size_t *length) {
  const char *p = *cursor;
  if (*p == '\0') return false;
  const char *end = strchr(p, '\n');
  if (end == nullptr) end = p + strlen(p);
  *cursor = *end == '\n' ? end + 1 : end;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
  *start = p;
  *length = static_cast<size_t>(end - p);
  return true;
}

bool is_comment(const char *line, size_t length) {
  return length == 0 || line[0] == '#' || line[0] == ';';
}

const char *hive_prefix(RegistryHive hive, bool short_form) {
  if (hive == RegistryHive::kLocalMachine) return short_form ? "HKLM\\" : "HKEY_LOCAL_MACHINE\\";
  return short_form ? "HKCU\\" : "HKEY_CURRENT_USER\\";
}

// Whether the header "[...]" (without brackets) names hive\path.
bool header_matches(const char *header, size_t length, RegistryHive hive, const char *path) {
  for (bool short_form : {false, true}) {
    const char *prefix = hive_prefix(hive, short_form);
    const size_t prefix_length = strlen(prefix);
    const size_t path_length = strlen(path);
    if (length == prefix_length + path_length && strncasecmp(header, prefix, prefix_length) == 0 &&
        strncasecmp(header + prefix_length, path, path_length) == 0) {
      return true;
    }
  }
  return false;
}

char *read_file(const char *name) {
  FILE *file = fopen(name, "rb");
  if (file == nullptr) return nullptr;
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  char *text = nullptr;
  if (size >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    const size_t wanted =
        static_cast<size_t>(size) < kMaxFileSize ? static_cast<size_t>(size) : kMaxFileSize;
    text = static_cast<char *>(xo_malloc(wanted + 1, 0));
    if (text != nullptr) text[fread(text, 1, wanted, file)] = '\0';
  }
  fclose(file);
  return text;
}

}  // namespace

bool registry_open(RegistryHive hive, const char *path, RegistryKey *key) {
  const char *file_name = env_get("QUARN_REGISTRY_FILE");
  if (file_name == nullptr || *file_name == '\0') return false;
  char *text = read_file(file_name);
  if (text == nullptr) return false;
  const char *cursor = text;
  const char *line;
  size_t length;
  while (next_line(&cursor, &line, &length)) {
    if (length >= 2 && line[0] == '[' && line[length - 1] == ']' &&
        header_matches(line + 1, length - 2, hive, path)) {
      auto *open = static_cast<OpenKey *>(xo_malloc(sizeof(OpenKey), 0));
      if (open == nullptr) break;
      open->text = text;
      open->body = cursor;
      *key = open;
      return true;
    }
  }
  xo_no_flags_free(text);
  return false;
}

void registry_close(RegistryKey key) {
  auto *open = static_cast<OpenKey *>(key);
  if (open == nullptr) return;
  xo_no_flags_free(open->text);
  xo_no_flags_free(open);
}

RegistryStatus registry_enum_value(RegistryKey key, uint32_t index, char *name, uint32_t *name_size,
                                   uint32_t *type, unsigned char *data, uint32_t *data_size) {
  auto *open = static_cast<OpenKey *>(key);
  if (open == nullptr) return RegistryStatus::kError;
  const char *cursor = open->body;
  const char *line;
  size_t length;
  uint32_t seen = 0;
  while (next_line(&cursor, &line, &length)) {
    if (is_comment(line, length)) continue;
    if (line[0] == '[') break;  // the next key
    const char *equals = static_cast<const char *>(memchr(line, '=', length));
    if (equals == nullptr) continue;  // not a value line
    if (seen++ != index) continue;
    size_t name_length = static_cast<size_t>(equals - line);
    uint32_t value_type = kRegistryString;
    const char *colon = static_cast<const char *>(memchr(line, ':', name_length));
    if (colon != nullptr) {
      if (static_cast<size_t>(equals - colon - 1) == 5 && strncasecmp(colon + 1, "dword", 5) == 0) {
        value_type = kRegistryDword;
      }
      name_length = static_cast<size_t>(colon - line);
    }
    const char *value = equals + 1;
    const size_t value_length = length - static_cast<size_t>(value - line);
    uint32_t number = 0;
    const size_t data_length = value_type == kRegistryDword ? sizeof number : value_length + 1;
    if (name_length + 1 > *name_size || data_length > *data_size) {
      *name_size = static_cast<uint32_t>(name_length);
      *data_size = static_cast<uint32_t>(data_length);
      return RegistryStatus::kMoreData;
    }
    memcpy(name, line, name_length);
    name[name_length] = '\0';
    if (value_type == kRegistryDword) {
      for (size_t i = 0; i < value_length && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint32_t>(value[i] - '0');
      }
      memcpy(data, &number, sizeof number);
    } else {
      memcpy(data, value, value_length);
      data[value_length] = '\0';
    }
    *name_size = static_cast<uint32_t>(name_length);
    *data_size = static_cast<uint32_t>(data_length);
    *type = value_type;
    return RegistryStatus::kOk;
  }
  return RegistryStatus::kNoMoreItems;
}

}  // namespace quarn::platform
