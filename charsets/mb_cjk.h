// Operation tables of the multi-byte character sets, used by their descriptors
// (charsets/mb_descriptors.cc) and by the Unicode collations that reuse utf8 and ucs2.
#ifndef QUARN_CHARSETS_MB_CJK_H
#define QUARN_CHARSETS_MB_CJK_H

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

extern const COLLATION_OPS collation_ops_mb_bin;      // every East Asian "_bin" and utf8_bin
extern const COLLATION_OPS collation_ops_mb_simple;   // euckr, gb2312, ujis, eucjpms "_ci"
extern const COLLATION_OPS collation_ops_sjis;        // sjis and cp932 "_japanese_ci"
extern const COLLATION_OPS collation_ops_big5;
extern const COLLATION_OPS collation_ops_gbk;
extern const COLLATION_OPS collation_ops_utf8_general; // utf8_general_ci and filename
extern const COLLATION_OPS collation_ops_ucs2_general;
extern const COLLATION_OPS collation_ops_ucs2_bin;

// Number operations shared by every character set except ucs2.
size_t charset_format(const CHARSET_INFO *cs, char *dst, size_t room, const char *format,
                      va_list args);
size_t charset_long10_to_text(const CHARSET_INFO *cs, char *dst, size_t room, int radix,
                              int32_t value);
size_t charset_longlong10_to_text(const CHARSET_INFO *cs, char *dst, size_t room, int radix,
                                  int64_t value);
int32_t charset_parse_long(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                           char **end, int *error);
uint32_t charset_parse_ulong(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                             char **end, int *error);
int64_t charset_parse_longlong(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                               char **end, int *error);
uint64_t charset_parse_ulonglong(const CHARSET_INFO *cs, const char *text, size_t length,
                                 int base, char **end, int *error);
double charset_parse_double(const CHARSET_INFO *cs, char *text, size_t length, char **end,
                            int *error);
int64_t charset_parse_longlong10(const CHARSET_INFO *cs, const char *text, char **end,
                                 int *error);
uint64_t charset_parse_ulonglong10_rounded(const CHARSET_INFO *cs, const char *text,
                                           size_t length, int unsigned_flag, char **end,
                                           int *error);

}  // namespace quarn

#endif
