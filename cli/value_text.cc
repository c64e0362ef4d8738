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
  any_high_lead_ = replace_['\\'] && (encoding == TextEncoding::sjis || encoding == TextEncoding::double_byte);
}

bool ValueEscaper::multi_byte_lead(unsigned char c) const {
  if (encoding_ == TextEncoding::sjis) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  return c >= 0x81 && c <= 0xFE;
}

namespace {

// Bytes before the first one that any rule may escape (below 0x20, the backslash, 0x7F), found
// eight at a time: most values have none, and then the value is copied whole.
size_t plain_prefix(const unsigned char *p, size_t length) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x;
    memcpy(&x, p + i, 8);
    uint64_t below_space = (x - ones * 0x20) & ~x;
    uint64_t backslash = ((x ^ (ones * 0x5C)) - ones) & ~(x ^ (ones * 0x5C));
    uint64_t del = ((x ^ (ones * 0x7F)) - ones) & ~(x ^ (ones * 0x7F));
    if ((below_space | backslash | del) & highs) break;
  }
  for (; i < length; i++) {
    unsigned char c = p[i];
    if (c < 0x20 || c == 0x5C || c == 0x7F) break;
  }
  return i;
}

}  // namespace

bool ValueEscaper::unchanged(const char *value, size_t length) const {
  const auto *p = reinterpret_cast<const unsigned char *>(value);
  for (size_t i = 0; i < length; i++)
    if (replace_[p[i]]) return false;
  return true;
}

void ValueEscaper::append(std::string *out, const char *value, size_t length) const {
  static const char hex[] = "0123456789abcdef";
  const auto *p = reinterpret_cast<const unsigned char *>(value);
  size_t start = plain_prefix(p, length);
  if (start == length) {
    out->append(value, length);
    return;
  }
  // A multi-byte character may have begun before the first byte found; walk from its start.
  if (any_high_lead_) start = 0;
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = start; i < length; i++) {
    unsigned char c = p[i];
    if (any_high_lead_ && c >= 0x81 && multi_byte_lead(c) && i + 1 < length) {
      i++;
      continue;
    }
    char r = replace_[c];
    if (!r) continue;
    out->append(value + run, i - run);
    run = i + 1;
    if (r == 1) {
      char x[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      out->append(x, 4);
    } else {
      char e[2] = {'\\', r};
      out->append(e, 2);
    }
  }
  out->append(value + run, length - run);
}
