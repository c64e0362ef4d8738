// tis620 (Thai): the 8-bit operations with a fixed Unicode conversion that needs no
// preparation; bytes without a Thai character decode as bad bytes.
#include "charsets/data/sbcs_tables.h"
#include "charsets/sbcs.h"

namespace {

using quarn::tables::tis620_from_unicode_pages;
using quarn::tables::to_unicode_tis620;

int tis620_decode_char(const CHARSET_INFO *, uint32_t *code, const unsigned char *pos,
                       const unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  uint32_t u = to_unicode_tis620[*pos];
  *code = u;
  return (u == 0 && *pos != 0) ? CHARSET_BAD_BYTE : 1;
}

int tis620_encode_char(const CHARSET_INFO *, uint32_t code, unsigned char *pos,
                       unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  if (code > 0xFFFF) return 0;
  const unsigned char *page = tis620_from_unicode_pages[code >> 8];
  unsigned char byte = page != nullptr ? page[code & 0xFF] : 0;
  *pos = byte;
  return (byte != 0 || code == 0) ? 1 : 0;
}

}  // namespace

extern "C" const CHARSET_OPS charset_ops_tis620 = {
    nullptr,
    nullptr,
    charset_8bit_lead_byte_len,
    charset_8bit_char_count,
    charset_8bit_char_offset,
    charset_8bit_well_formed_len,
    charset_8bit_trimmed_length,
    charset_8bit_display_cells,
    tis620_decode_char,
    tis620_encode_char,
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
