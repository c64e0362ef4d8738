// Operation tables of the multi-byte character sets, used by their descriptors
// (charsets/mb_descriptors.cc) and by the Unicode collations that reuse utf8 and ucs2.
#pragma once

#include "charsets/sbcs.h"
#include "quarn.h"

namespace quarn {

extern const CHARSET_OPS charset_ops_big5;
extern const CHARSET_OPS charset_ops_cp932;
extern const CHARSET_OPS charset_ops_sjis;
extern const CHARSET_OPS charset_ops_euckr;
extern const CHARSET_OPS charset_ops_gb2312;
extern const CHARSET_OPS charset_ops_gbk;
extern const CHARSET_OPS charset_ops_ujis;
extern const CHARSET_OPS charset_ops_eucjpms;
extern const CHARSET_OPS charset_ops_utf8;
extern const CHARSET_OPS charset_ops_ucs2;
extern const CHARSET_OPS charset_ops_filename;

// The lead and trail bytes of a set whose multi-byte characters are all two bytes long, for
// code that checks many characters without a call each (escaping); null for other sets.
struct TwoByteShape {
  bool lead[256];
  bool trail[256];
  // The same as runs of byte values [first, last], for tests of many bytes at once.
  struct Range {
    unsigned char first, last;
  };
  Range lead_ranges[3];
  Range trail_ranges[3];
  unsigned char lead_range_count, trail_range_count;
};
const TwoByteShape *two_byte_shape(const CHARSET_OPS *ops);

extern const COLLATION_OPS collation_ops_mb_bin;     // every East Asian "_bin" and utf8_bin
extern const COLLATION_OPS collation_ops_mb_simple;  // gb2312, ujis, eucjpms "_ci"
extern const COLLATION_OPS collation_ops_euckr;      // euckr_korean_ci
extern const COLLATION_OPS collation_ops_sjis;       // sjis and cp932 "_japanese_ci"
extern const COLLATION_OPS collation_ops_big5;
extern const COLLATION_OPS collation_ops_gbk;
extern const COLLATION_OPS collation_ops_utf8_general;  // utf8_general_ci and filename
extern const COLLATION_OPS collation_ops_ucs2_general;
extern const COLLATION_OPS collation_ops_ucs2_bin;

}  // namespace quarn
