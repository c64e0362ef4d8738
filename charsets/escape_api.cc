// The exported escaping functions and the description of a connection's character set. They
// reach the connection's descriptor through the handle; a handle that has none yet uses the
// library's default (latin1_swedish_ci).
#include <string.h>

#include "charsets/escape.h"
#include "charsets/registry.h"
#include "quarn.h"

namespace {

const CHARSET_INFO *charset_of(const QUARN *handle) {
  return handle != nullptr && handle->charset != nullptr ? handle->charset : default_charset;
}

}  // namespace

extern "C" uint32_t quarn_real_escape_string(QUARN *handle, char *to, const char *from,
                                             uint32_t length) {
  const CHARSET_INFO *cs = charset_of(handle);
  size_t n = handle != nullptr && (handle->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES)
                 ? escape_quotes_by_doubling(cs, to, 0, from, length)
                 : escape_with_backslashes(cs, to, 0, from, length);
  return static_cast<uint32_t>(n);  // room 0 allows 2 * length: never an overflow
}

extern "C" uint32_t quarn_escape_string(char *to, const char *from, uint32_t length) {
  return static_cast<uint32_t>(escape_with_backslashes(default_charset, to, 0, from, length));
}

extern "C" void xoodbc_remove_escape(QUARN *handle, char *text) {
  const CHARSET_INFO *cs = charset_of(handle);
  bool mb = cs->charset_ops != nullptr && cs->charset_ops->valid_mbchar_len != nullptr;
  const char *end = text + strlen(text);
  const char *p = text;
  char *out = text;
  while (*p) {
    uint32_t n = mb ? cs->charset_ops->valid_mbchar_len(cs, p, end) : 0;
    if (n > 0) {
      memmove(out, p, n);
      out += n;
      p += n;
      continue;
    }
    if (*p == '\\' && p[1] != 0) p++;  // the backslash goes, the byte after it stays
    *out++ = *p++;
  }
  *out = 0;
}

extern "C" const char *quarn_character_set_name(QUARN *handle) {
  return charset_of(handle)->charset_name;
}

extern "C" void quarn_get_character_set_info(QUARN *handle, CHARSET_SUMMARY *info) {
  const CHARSET_INFO *cs = charset_of(handle);
  info->number = cs->number;
  info->state = cs->state;
  info->charset_name = cs->charset_name;
  info->collation_name = cs->collation_name;
  info->comment = cs->comment;
  info->dir = handle != nullptr && handle->options.charset_dir != nullptr
                  ? handle->options.charset_dir
                  : charset_directory;
  info->min_char_len = cs->min_char_len;
  info->max_char_len = cs->max_char_len;
}
