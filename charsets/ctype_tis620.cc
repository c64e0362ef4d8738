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

extern "C" constinit const CHARSET_OPS charset_ops_tis620 =
    quarn::single_byte_charset_ops(nullptr, tis620_decode_char, tis620_encode_char);
