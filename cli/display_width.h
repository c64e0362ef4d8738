// How many terminal cells a value takes, by the encoding of its character set: wide East Asian
// characters take two cells, combining marks none, every other character one.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class TextEncoding {
  single_byte,  // one byte, one character (latin1 and the other 8-bit sets, binary)
  utf8,
  sjis,         // sjis, cp932: lead bytes 0x81..0x9F, 0xE0..0xFC start a two-cell character
  eucjp,        // ujis, eucjpms: 0x8E starts a one-cell kana, 0x8F a three-byte character
  double_byte,  // big5, gbk, gb2312, euckr: a two-byte character takes two cells
};

// The encoding of a character-set number as the server sends it in column definitions.
TextEncoding encoding_of_charset_number(uint32_t number);
// The encoding of a character-set name ("utf8", "sjis", ...).
TextEncoding encoding_of_charset_name(const char *name);

// Cells of one Unicode code point: 0, 1 or 2.
int code_point_cells(uint32_t code);
// Cells of a text; a byte that does not start a character of the encoding takes one cell.
size_t text_cells(const char *text, size_t length, TextEncoding encoding);

namespace display_width_data {
struct CodeRange {
  uint32_t first, last;
};
extern const CodeRange wide_ranges[];
extern const size_t wide_ranges_count;
extern const CodeRange zero_ranges[];
extern const size_t zero_ranges_count;
}  // namespace display_width_data
