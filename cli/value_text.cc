#include "value_text.h"

#include <stdint.h>
#include <string.h>

ValueEscaper::ValueEscaper(EscapeRule rule, TextEncoding encoding) : encoding_(encoding) {
  for (int c = 0; c < 256; c++) {
    // Line breaks and tabs only move the cursor; the modes that must keep rows whole escape them.
    bool control = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
    replace_[c] = control && (rule.controls || rule.one_line) ? 1 : 0;
  }
  if (rule.one_line) {
    replace_['\n'] = 'n', replace_['\t'] = 't', replace_['\r'] = 'r', replace_[0] = '0';
  }
  if (rule.separators) {
    replace_['\n'] = 'n', replace_['\t'] = 't', replace_[0] = '0', replace_['\\'] = '\\';
  }
  // The trail bytes of these encodings start at 0x40, so only a backslash can be one.
  any_high_lead_ =
      replace_['\\'] && (encoding == TextEncoding::sjis || encoding == TextEncoding::double_byte);
}

bool ValueEscaper::multi_byte_lead(unsigned char c) const {
  if (encoding_ == TextEncoding::sjis) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  return c >= 0x81 && c <= 0xFE;
}

bool ValueEscaper::unchanged(const char *value, size_t length) const {
  const auto *p = reinterpret_cast<const unsigned char *>(value);
  for (size_t i = 0; i < length; i++)
    if (replace_[p[i]]) return false;
  return true;
}

char *ValueEscaper::write_escaped(char *dst, const char *value, size_t length, size_t plain) const {
  static const char hex[] = "0123456789abcdef";
  const auto *p = reinterpret_cast<const unsigned char *>(value);
  memcpy(dst, value, plain);
  dst += plain;
  // A multi-byte character may have begun before the first byte found; walk from its start.
  size_t i = plain;
  if (any_high_lead_) {
    dst -= plain;
    i = 0;
  }
  for (; i < length; i++) {
    unsigned char c = p[i];
    if (any_high_lead_ && c >= 0x81 && multi_byte_lead(c) && i + 1 < length) {
      *dst++ = static_cast<char>(c);
      *dst++ = static_cast<char>(p[++i]);
      continue;
    }
    char r = replace_[c];
    if (!r) {
      *dst++ = static_cast<char>(c);
    } else if (r == 1) {
      *dst++ = '\\', *dst++ = 'x', *dst++ = hex[c >> 4], *dst++ = hex[c & 15];
    } else {
      *dst++ = '\\', *dst++ = r;
    }
  }
  return dst;
}
