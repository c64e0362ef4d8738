// Shapes of the generated tables of the multi-byte character sets (charsets/data/mb_*.cc,
// written by tools/gen_mb_tables.py).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn.h"

namespace quarn {

// Code points of a rectangle of codes: codes[(lead - lead_lo) * width + (trail - trail_lo)],
// width = trail_hi - trail_lo + 1; 0 = no character.
struct MbDecodeBlock {
  uint8_t lead_lo, lead_hi, trail_lo, trail_hi;
  const uint16_t *codes;
};

// One East Asian encoding's mapping to and from Unicode.
struct MbCodeTable {
  const uint16_t *single;  // 256 code points of single bytes; 0 = none (except byte 0)
  MbDecodeBlock two;       // two-byte codes
  MbDecodeBlock three;     // 0x8F b c codes of the EUC-JP sets (codes null elsewhere)
  // Reverse map sorted by code point (ASCII left out). A stored code below 0x100 is a single
  // byte; in the EUC-JP sets one below 0x8000 is 0x8F, b | 0x80, c | 0x80; else two bytes.
  const uint16_t *enc_unicode;
  const uint16_t *enc_code;
  uint32_t enc_count;
};

extern const MbCodeTable mb_table_big5;
extern const MbCodeTable mb_table_cp932;
extern const MbCodeTable mb_table_sjis;
extern const MbCodeTable mb_table_euckr;
extern const MbCodeTable mb_table_gb2312;
extern const MbCodeTable mb_table_gbk;
extern const MbCodeTable mb_table_ujis;
extern const MbCodeTable mb_table_eucjpms;

// GBK ordering rank by index (t - 0x41 if t > 0x7F else t - 0x40) + (h - 0x81) * 0xBE.
extern const uint16_t gbk_order_table[126 * 0xBE];

// A per-page Unicode property: one value for the whole page when values is null.
struct MbUnicodePage {
  unsigned char all;
  const unsigned char *values;
};

extern const UNICODE_CASE *const unicode_case_pages[256];
extern const MbUnicodePage unicode_class_pages[256];  // CTYPE_* bits of each code point
extern const MbUnicodePage unicode_width_pages[256];  // screen cells (1 or 2)

inline unsigned unicode_property(const MbUnicodePage *pages, uint32_t code) {
  const MbUnicodePage &p = pages[(code >> 8) & 0xFF];
  return p.values ? p.values[code & 0xFF] : p.all;
}

// filename encoding: index a of a two-character form -> code point (0 = no entry), and per range
// the index of each code point.
struct MbFilenameRange {
  uint16_t from, to;
  const uint16_t *index;
};
extern const uint16_t filename_index_to_code_table[];
extern const uint32_t filename_index_count;
extern const MbFilenameRange filename_ranges[5];

}  // namespace quarn
