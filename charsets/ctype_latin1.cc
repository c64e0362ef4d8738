// latin1: the 8-bit operations, with a fixed Unicode conversion (code page 1252 whose five
// holes map to the code points of the same value) that needs no preparation.
#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"

namespace {

using quarn::tables::latin1_from_unicode_pages;
using quarn::tables::to_unicode_latin1;

int latin1_decode_char(const CHARSET_INFO *, uint32_t *code, const unsigned char *pos,
                       const unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  *code = to_unicode_latin1[*pos];
  return 1;
}

int latin1_encode_char(const CHARSET_INFO *, uint32_t code, unsigned char *pos,
                       unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  if (code > 0xFFFF) return 0;
  const unsigned char *page = latin1_from_unicode_pages[code >> 8];
  unsigned char byte = page != nullptr ? page[code & 0xFF] : 0;
  *pos = byte;
  return (byte != 0 || code == 0) ? 1 : 0;
}

}  // namespace

extern "C" const CHARSET_OPS charset_ops_latin1 = {
    nullptr,
    nullptr,
    charset_8bit_lead_byte_len,
    charset_8bit_char_count,
    charset_8bit_char_offset,
    charset_8bit_well_formed_len,
    charset_8bit_trimmed_length,
    charset_8bit_display_cells,
    latin1_decode_char,
    latin1_encode_char,
    charset_8bit_char_class,
    charset_8bit_upper_str,
    charset_8bit_lower_str,
    charset_8bit_upper,
    charset_8bit_lower,
    charset_format,
    charset_long10_to_text,
    charset_longlong10_to_text,
    charset_8bit_fill,
    charset_parse_long,
    charset_parse_ulong,
    charset_parse_longlong,
    charset_parse_ulonglong,
    charset_parse_double,
    charset_parse_longlong10,
    charset_parse_ulonglong10_rounded,
    charset_scan,
};
