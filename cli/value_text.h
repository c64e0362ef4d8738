// How a value's bytes are written: tab-separated output escapes what would break its rows, a
// table cell stays on one line, and on a terminal control characters are shown as \xNN so that
// a value cannot drive the terminal. Output to a file or pipe stays byte-exact otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "display_width.h"

struct EscapeRule {
  bool separators = false;  // tab-separated rows: tab, newline, backslash and NUL as \t \n \\ \0
  bool one_line = false;    // a table cell: newline, tab, CR and NUL as \n \t \r \0, others \xNN
  bool controls =
      false;  // other control characters (0x00-0x1F, 0x7F) as \xNN; newline and tab stay
};

class ValueEscaper {
 public:
  ValueEscaper(EscapeRule rule, TextEncoding encoding);
  // Writes the value, escaped, at dst, which has room for 4 * length bytes (every byte may become
  // \xNN); returns the end. A multi-byte character is copied whole: its second byte may be a
  // backslash (sjis, big5, gbk) that is not one.
  char *write(char *dst, const char *value, size_t length) const {
    size_t plain = plain_prefix(reinterpret_cast<const unsigned char *>(value), length);
    if (plain == length) {  // most values: copied whole
      memcpy(dst, value, length);
      return dst + length;
    }
    return write_escaped(dst, value, length, plain);
  }
  void append(std::string *out, const char *value, size_t length) const {
    size_t at = out->size();
    out->resize(at + 4 * length);
    out->resize(static_cast<size_t>(write(&(*out)[at], value, length) - out->data()));
  }
  // True when append would copy the value unchanged.
  bool unchanged(const char *value, size_t length) const;

 private:
  // Bytes before the first one that any rule may escape (below 0x20, the backslash, 0x7F), found
  // eight at a time.
  static size_t plain_prefix(const unsigned char *p, size_t length) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t x;
      memcpy(&x, p + i, 8);
      uint64_t b = x ^ (ones * 0x5C), d = x ^ (ones * 0x7F);
      if ((((x - ones * 0x20) & ~x) | ((b - ones) & ~b) | ((d - ones) & ~d)) & highs) break;
    }
    for (; i < length; i++)
      if (p[i] < 0x20 || p[i] == 0x5C || p[i] == 0x7F) break;
    return i;
  }
  char *write_escaped(char *dst, const char *value, size_t length, size_t plain) const;
  bool multi_byte_lead(unsigned char c) const;
  // Replacement of each byte: 0 = copied, 1 = "\xNN", else the letter after a backslash.
  char replace_[256];
  TextEncoding encoding_;
  bool any_high_lead_;  // the encoding has lead bytes whose second byte may be escaped
};
