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
  return quarn::encode_through_pages(latin1_from_unicode_pages, code, pos, end);
}

}  // namespace

extern "C" constinit const CHARSET_OPS charset_ops_latin1 =
    quarn::single_byte_charset_ops(nullptr, latin1_decode_char, latin1_encode_char);
