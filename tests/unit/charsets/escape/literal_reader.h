// Reads an escaped text back the way the server reads the inside of a quoted literal: a
// well-formed multi-byte character is taken whole, a backslash takes the next byte with it
// (backslash mode), a quote ends the literal unless a second quote follows (quote-doubling
// mode). Shared by the escape tests and the escape fuzz target.
#pragma once

#include <string>

#include "quarn.h"

namespace escape_test {

// Returns false when the literal would end before the end of the text, or a backslash is left
// without its byte; otherwise *value holds the bytes the server sees.
inline bool read_literal(const CHARSET_INFO *cs, const std::string &text, bool backslash_mode,
                         std::string *value) {
  const char *p = text.data(), *end = p + text.size();
  bool mb = cs->charset_ops && cs->charset_ops->valid_mbchar_len;
  value->clear();
  while (p < end) {
    uint32_t n = mb ? cs->charset_ops->valid_mbchar_len(cs, p, end) : 0;
    if (n > 0) {
      value->append(p, n);
      p += n;
      continue;
    }
    char c = *p;
    if (backslash_mode && c == '\\') {
      if (end - p < 2) return false;
      char e = p[1];
      value->push_back(e == '0' ? '\0' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 'Z' ? '\x1A' : e);
      p += 2;
      continue;
    }
    if (c == '\'') {
      if (backslash_mode || end - p < 2 || p[1] != '\'') return false;  // the literal ends
      value->push_back('\'');
      p += 2;
      continue;
    }
    value->push_back(c);
    p++;
  }
  return true;
}

}  // namespace escape_test
