// Operation tables of the single-byte character sets and the shared operations they are built
// from. The multi-byte sets reuse the number operations, the 8-bit case and class operations
// and the 8-bit collation operations named here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn/charset.h"

namespace quarn::tables {

// A multi-byte unit of latin2_czech_cs ("ch", "c", ...) with its value at each level.
struct CzechUnit {
  char text[3];
  unsigned char level[4];
};

// A unit of cp1250_czech_cs with its two level values.
struct Win1250Unit {
  char text[3];
  unsigned char level0;
  unsigned char level1;
};

}  // namespace quarn::tables

extern "C" {

// ---- operation tables
extern const CHARSET_OPS charset_ops_8bit;    // table-driven single-byte sets
extern const CHARSET_OPS charset_ops_latin1;  // fixed Unicode conversion of latin1
extern const CHARSET_OPS charset_ops_binary;  // bytes are characters
extern const CHARSET_OPS charset_ops_tis620;  // fixed Unicode conversion of tis620

extern const COLLATION_OPS collation_ops_8bit_ci;    // weights of sort_order
extern const COLLATION_OPS collation_ops_8bit_bin;   // byte values, space-padded
extern const COLLATION_OPS collation_ops_binary;     // byte values, no padding
extern const COLLATION_OPS collation_ops_german2;    // latin1_german2_ci expansions
extern const COLLATION_OPS collation_ops_czech;      // latin2_czech_cs, four levels
extern const COLLATION_OPS collation_ops_win1250ch;  // cp1250_czech_cs, two levels
extern const COLLATION_OPS collation_ops_thai;       // tis620_thai_ci reordering

// ---- shared character-set operations of the single-byte family
xo_bool charset_8bit_init(CHARSET_INFO *cs, charset_alloc_fn alloc);
uint32_t charset_8bit_lead_byte_len(const CHARSET_INFO *cs, uint32_t byte);
size_t charset_8bit_char_count(const CHARSET_INFO *cs, const char *begin, const char *end);
size_t charset_8bit_char_offset(const CHARSET_INFO *cs, const char *begin, const char *end,
                                size_t n);
size_t charset_8bit_well_formed_len(const CHARSET_INFO *cs, const char *begin, const char *end,
                                    size_t max_chars, int *error);
size_t charset_8bit_trimmed_length(const CHARSET_INFO *cs, const char *text, size_t length);
size_t charset_8bit_display_cells(const CHARSET_INFO *cs, const char *begin, const char *end);
int charset_8bit_decode_char(const CHARSET_INFO *cs, uint32_t *code, const unsigned char *pos,
                             const unsigned char *end);
int charset_8bit_encode_char(const CHARSET_INFO *cs, uint32_t code, unsigned char *pos,
                             unsigned char *end);
int charset_8bit_char_class(const CHARSET_INFO *cs, int *class_bits, const unsigned char *pos,
                            const unsigned char *end);
size_t charset_8bit_upper_str(const CHARSET_INFO *cs, char *text);
size_t charset_8bit_lower_str(const CHARSET_INFO *cs, char *text);
size_t charset_8bit_upper(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
size_t charset_8bit_lower(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
void charset_8bit_fill(const CHARSET_INFO *cs, char *dst, size_t length, int byte);

// ---- number operations, shared by every character set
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
uint64_t charset_parse_ulonglong(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                                 char **end, int *error);
double charset_parse_double(const CHARSET_INFO *cs, char *text, size_t length, char **end,
                            int *error);
int64_t charset_parse_longlong10(const CHARSET_INFO *cs, const char *text, char **end, int *error);
uint64_t charset_parse_ulonglong10_rounded(const CHARSET_INFO *cs, const char *text, size_t length,
                                           int unsigned_flag, char **end, int *error);
size_t charset_scan(const CHARSET_INFO *cs, const char *begin, const char *end, int kind);

// ---- shared collation operations
// 8-bit case-insensitive (weights of sort_order)
xo_bool collation_8bit_ci_init(CHARSET_INFO *cs, charset_alloc_fn alloc);
int collation_8bit_compare(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                           const unsigned char *b, size_t b_length, xo_bool b_is_prefix);
int collation_8bit_compare_padded(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                                  const unsigned char *b, size_t b_length, xo_bool end_space);
size_t collation_8bit_sort_key(const CHARSET_INFO *cs, unsigned char *dst, size_t room,
                               const unsigned char *src, size_t length);
size_t collation_sort_key_length(const CHARSET_INFO *cs, size_t length);
xo_bool collation_simple_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length,
                                    int escape, int one_char, int any_chars, size_t room, char *low,
                                    char *high, size_t *low_length, size_t *high_length);
int collation_8bit_wildcard_compare(const CHARSET_INFO *cs, const char *text, const char *text_end,
                                    const char *pattern, const char *pattern_end, int escape,
                                    int one_char, int any_chars);
int collation_8bit_casecmp(const CHARSET_INFO *cs, const char *a, const char *b);
uint32_t collation_8bit_find(const CHARSET_INFO *cs, const char *haystack, size_t haystack_length,
                             const char *needle, size_t needle_length, CHARSET_MATCH *matches,
                             uint32_t count);
void collation_8bit_hash(const CHARSET_INFO *cs, const unsigned char *key, size_t length,
                         uint32_t *nr1, uint32_t *nr2);
xo_bool collation_propagate_true(const CHARSET_INFO *cs, const unsigned char *text, size_t length);
xo_bool collation_propagate_false(const CHARSET_INFO *cs, const unsigned char *text, size_t length);
// 8-bit binary (byte values)
xo_bool collation_bin8_init(CHARSET_INFO *cs, charset_alloc_fn alloc);
int collation_bin8_compare(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                           const unsigned char *b, size_t b_length, xo_bool b_is_prefix);
int collation_bin8_compare_padded(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                                  const unsigned char *b, size_t b_length, xo_bool end_space);
size_t collation_bin8_sort_key(const CHARSET_INFO *cs, unsigned char *dst, size_t room,
                               const unsigned char *src, size_t length);
int collation_bin8_wildcard_compare(const CHARSET_INFO *cs, const char *text, const char *text_end,
                                    const char *pattern, const char *pattern_end, int escape,
                                    int one_char, int any_chars);
int collation_bin8_casecmp(const CHARSET_INFO *cs, const char *a, const char *b);
uint32_t collation_bin8_find(const CHARSET_INFO *cs, const char *haystack, size_t haystack_length,
                             const char *needle, size_t needle_length, CHARSET_MATCH *matches,
                             uint32_t count);
void collation_bin8_hash(const CHARSET_INFO *cs, const unsigned char *key, size_t length,
                         uint32_t *nr1, uint32_t *nr2);

}  // extern "C"

namespace quarn {

// One step of the hash fold every collation shares.
inline void hash_fold(uint32_t *nr1, uint32_t *nr2, uint32_t value) {
  *nr1 ^= (((*nr1 & 63) + *nr2) * value) + (*nr1 << 8);
  *nr2 += 3;
}

// Index of the first byte where a and b differ, or n: equal bytes weigh equal in every
// single-byte collation, so comparisons skip them eight at a time.
inline size_t first_mismatch(const unsigned char *a, const unsigned char *b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + i, 8);
    __builtin_memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) i++;
  return i;
}

// Sign of a difference of sizes, as the comparisons return it.
inline int length_order(size_t a, size_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Length without trailing spaces, for the space-padded comparisons and their hashes.
inline size_t without_trailing_spaces(const unsigned char *s, size_t length) {
  while (length > 0 && s[length - 1] == 0x20) length--;
  return length;
}

// Encodes code through a fixed table of 256 pages of 256 bytes (null page: no character there);
// byte 0 stands for no encoding except for code 0 itself.
inline int encode_through_pages(const unsigned char *const *pages, uint32_t code,
                                unsigned char *pos, unsigned char *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  if (code > 0xFFFF) return 0;
  const unsigned char *page = pages[code >> 8];
  unsigned char byte = page != nullptr ? page[code & 0xFF] : 0;
  *pos = byte;
  return (byte != 0 || code == 0) ? 1 : 0;
}

// The operation table of a single-byte set: the shared 8-bit operations with the set's own
// preparation and Unicode conversion (a set that differs further replaces members after).
constexpr CHARSET_OPS single_byte_charset_ops(decltype(CHARSET_OPS::init) init,
                                              decltype(CHARSET_OPS::decode_char) decode_char,
                                              decltype(CHARSET_OPS::encode_char) encode_char) {
  return {
      init,
      nullptr,
      charset_8bit_lead_byte_len,
      charset_8bit_char_count,
      charset_8bit_char_offset,
      charset_8bit_well_formed_len,
      charset_8bit_trimmed_length,
      charset_8bit_display_cells,
      decode_char,
      encode_char,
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
}

// The operation table of a case-insensitive single-byte collation: its own preparation,
// comparisons and sort key, with the shared 8-bit matching, search and hash.
constexpr COLLATION_OPS single_byte_ci_collation_ops(
    decltype(COLLATION_OPS::init) init, decltype(COLLATION_OPS::compare) compare,
    decltype(COLLATION_OPS::compare_padded) compare_padded,
    decltype(COLLATION_OPS::sort_key) sort_key) {
  return {
      init,
      compare,
      compare_padded,
      sort_key,
      collation_sort_key_length,
      collation_simple_like_range,
      collation_8bit_wildcard_compare,
      collation_8bit_casecmp,
      collation_8bit_find,
      collation_8bit_hash,
      collation_propagate_true,
  };
}

}  // namespace quarn
