// The character set "binary": every byte is a character whose code point is its value; case
// operations change nothing and comparisons see raw bytes, trailing spaces included.
#include <string.h>

#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"

namespace {

size_t binary_trimmed_length(const CHARSET_INFO *, const char *, size_t length) { return length; }

int binary_decode_char(const CHARSET_INFO *, uint32_t *code, const unsigned char *pos,
                       const unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  *code = *pos;
  return 1;
}

int binary_encode_char(const CHARSET_INFO *, uint32_t code, unsigned char *pos,
                       unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  if (code > 0xFF) return 0;
  *pos = static_cast<unsigned char>(code);
  return 1;
}

size_t binary_case_str(const CHARSET_INFO *, char *) { return 0; }

// Bytes keep their case; a separate destination gets a copy.
size_t binary_case(const CHARSET_INFO *, char *src, size_t length, char *dst, size_t room) {
  if (dst != src) {
    if (room < length) length = room;
    memmove(dst, src, length);
  }
  return length;
}

// The 8-bit operations, except that trailing spaces count and case never changes.
constexpr CHARSET_OPS binary_ops() {
  CHARSET_OPS ops = quarn::single_byte_charset_ops(nullptr, binary_decode_char, binary_encode_char);
  ops.trimmed_length = binary_trimmed_length;
  ops.upper_str = ops.lower_str = binary_case_str;
  ops.upper = ops.lower = binary_case;
  return ops;
}

}  // namespace

extern "C" {

constinit const CHARSET_OPS charset_ops_binary = binary_ops();

// Its classes are those of ASCII: bytes from 0x80 have none.
CHARSET_INFO compiled_charsets_binary[] = {
    {
        .number = CHARSET_BINARY_NUMBER,
        .state = CHARSET_COMPILED | CHARSET_PRIMARY | CHARSET_BINSORT,
        .charset_name = "binary",
        .collation_name = "binary",
        .comment = "",
        .ctype_map = quarn::tables::ctype_ascii,
        .lower_map = quarn::tables::lower_ascii,
        .upper_map = quarn::tables::upper_ascii,
        .xfrm_multiply = 1,
        .caseup_multiply = 1,
        .casedn_multiply = 1,
        .min_char_len = 1,
        .max_char_len = 1,
        .max_sort_char = 255,
        .pad_char = 0,
        .charset_ops = &charset_ops_binary,
        .collation_ops = &collation_ops_binary,
    },
    {},
};

}  // extern "C"
