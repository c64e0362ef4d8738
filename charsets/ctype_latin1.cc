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

extern "C" constinit const CHARSET_OPS charset_ops_latin1 =
    quarn::single_byte_charset_ops(nullptr, latin1_decode_char, latin1_encode_char);
