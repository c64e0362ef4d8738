#include "display_width.h"

#include <string.h>

namespace {

using display_width_data::CodeRange;

bool in_ranges(uint32_t code, const CodeRange *ranges, size_t count) {
  size_t low = 0, high = count;
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (code > ranges[mid].last)
      low = mid + 1;
    else if (code < ranges[mid].first)
      high = mid;
    else
      return true;
  }
  return false;
}

// Length of the UTF-8 sequence at p (1 to 4) and its code point; 0 when it is not well formed.
size_t decode_utf8(const unsigned char *p, const unsigned char *end, uint32_t *code) {
  unsigned char c = p[0];
  size_t n;
  uint32_t value;
  if (c < 0x80) {
    *code = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2, value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, value = c & 0x07;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  for (size_t i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10FFFF))) return 0;
  *code = value;
  return n;
}

}  // namespace

TextEncoding encoding_of_charset_number(uint32_t number) {
  switch (number) {
    case 33:
    case 83:
      return TextEncoding::utf8;
    case 13:
    case 88:
    case 95:
    case 96:
      return TextEncoding::sjis;
    case 12:
    case 91:
    case 97:
    case 98:
      return TextEncoding::eucjp;
    case 1:
    case 84:
    case 28:
    case 87:
    case 24:
    case 86:
    case 19:
    case 85:
      return TextEncoding::double_byte;
    default:
      // The Unicode collations of utf8 (utf8_unicode_ci and its tailorings).
      if (number >= 192 && number <= 211) return TextEncoding::utf8;
      return TextEncoding::single_byte;
  }
}

TextEncoding encoding_of_charset_name(const char *name) {
  if (!name) return TextEncoding::single_byte;
  if (!strcmp(name, "utf8") || !strcmp(name, "utf8mb3") || !strcmp(name, "utf8mb4"))
    return TextEncoding::utf8;
  if (!strcmp(name, "sjis") || !strcmp(name, "cp932")) return TextEncoding::sjis;
  if (!strcmp(name, "ujis") || !strcmp(name, "eucjpms")) return TextEncoding::eucjp;
  if (!strcmp(name, "big5") || !strcmp(name, "gbk") || !strcmp(name, "gb2312") ||
      !strcmp(name, "euckr"))
    return TextEncoding::double_byte;
  return TextEncoding::single_byte;
}

int code_point_cells(uint32_t code) {
  if (code < 0x300) return 1;
  if (in_ranges(code, display_width_data::zero_ranges, display_width_data::zero_ranges_count))
    return 0;
  if (in_ranges(code, display_width_data::wide_ranges, display_width_data::wide_ranges_count))
    return 2;
  return 1;
}

size_t text_cells(const char *text, size_t length, TextEncoding encoding) {
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = p + length;
  size_t cells = 0;
  switch (encoding) {
    case TextEncoding::single_byte:
      return length;
    case TextEncoding::utf8:
      while (p < end) {
        uint32_t code;
        size_t n = decode_utf8(p, end, &code);
        if (n == 0) {
          cells++, p++;  // shown as one replacement character
          continue;
        }
        cells += static_cast<size_t>(code_point_cells(code));
        p += n;
      }
      return cells;
    case TextEncoding::sjis:
      while (p < end) {
        bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
        if (lead && end - p >= 2)
          cells += 2, p += 2;
        else
          cells++, p++;
      }
      return cells;
    case TextEncoding::eucjp:
      while (p < end) {
        if (*p == 0x8E && end - p >= 2)
          cells += 1, p += 2;
        else if (*p == 0x8F && end - p >= 3)
          cells += 2, p += 3;
        else if (*p >= 0xA1 && *p <= 0xFE && end - p >= 2)
          cells += 2, p += 2;
        else
          cells++, p++;
      }
      return cells;
    case TextEncoding::double_byte:
      return length;
  }
  return length;
}
