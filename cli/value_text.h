// How a value's bytes are written: tab-separated output escapes what would break its rows, a
// table cell stays on one line, and on a terminal control characters are shown as \xNN so that
// a value cannot drive the terminal. Output to a file or pipe stays byte-exact otherwise.
#pragma once

#include <stddef.h>

#include <string>

#include "display_width.h"

struct EscapeRule {
  bool separators = false;  // tab-separated rows: tab, newline, backslash and NUL as \t \n \\ \0
  bool one_line = false;    // a table cell: newline, tab, CR and NUL as \n \t \r \0, others \xNN
  bool controls = false;    // other control characters (0x00-0x1F, 0x7F) as \xNN; newline and tab stay
};

class ValueEscaper {
 public:
  ValueEscaper(EscapeRule rule, TextEncoding encoding);
  // Appends the value to out, escaped. A multi-byte character is copied whole: its second byte
  // may be a backslash (sjis, big5, gbk) that is not one.
  void append(std::string *out, const char *value, size_t length) const;
  // True when append would copy the value unchanged.
  bool unchanged(const char *value, size_t length) const;

 private:
  bool multi_byte_lead(unsigned char c) const;
  // Replacement of each byte: 0 = copied, 1 = "\xNN", else the letter after a backslash.
  char replace_[256];
  TextEncoding encoding_;
  bool any_high_lead_;  // the encoding has lead bytes whose second byte may be escaped
};
