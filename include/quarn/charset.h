/* libquarn public header part; include quarn.h instead.
 *
 * Character-set descriptors. One CHARSET_INFO exists per collation; it carries the byte tables of
 * its character set and points at two tables of operations, one for the encoding (CHARSET_OPS)
 * and one for the ordering (COLLATION_OPS). Descriptors belong to the library's registry and are
 * never freed by their users. Collations are numbered 1..254 on the wire. */
#ifndef QUARN_CHARSET_H
#define QUARN_CHARSET_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* ---- State bits of CHARSET_INFO.state (0x2 and 0x4 are never set). */
#define CHARSET_COMPILED 0x1u         /* compiled into the library */
#define CHARSET_LOADED 0x8u           /* tables loaded from a definition file and complete */
#define CHARSET_BINSORT 0x10u         /* binary collation: orders by byte value */
#define CHARSET_PRIMARY 0x20u         /* the primary (default) collation of its character set */
#define CHARSET_STRNXFRM 0x40u        /* needs sort keys: the weights are not the bytes */
#define CHARSET_UNICODE 0x80u         /* covers Unicode (ucs2, utf8, filename) */
#define CHARSET_READY 0x100u          /* the descriptor's init operations have run */
#define CHARSET_AVAILABLE 0x200u      /* registered: lookups may return it */
#define CHARSET_CASE_SENSITIVE 0x400u /* sorts 'A' before 'a' before 'B' */
#define CHARSET_HIDDEN 0x800u         /* internal set ("filename") */
#define CHARSET_PURE_ASCII 0x1000u    /* single-byte set whose bytes all map below U+0080 */

/* ---- Character-class bits of ctype_map (entry 0: end of input; entry c + 1: byte c). */
#define CTYPE_UPPER 1
#define CTYPE_LOWER 2
#define CTYPE_DIGIT 4
#define CTYPE_SPACE 8 /* space, tab, line feed, carriage return, vertical tab, form feed */
#define CTYPE_PUNCT 16
#define CTYPE_CONTROL 32
#define CTYPE_BLANK 64 /* the space character and the no-break space */
#define CTYPE_HEX 128  /* 0-9, A-F, a-f */

/* ---- Table sizes and well-known numbers. */
#define CHARSET_TABLE_SIZE 256       /* lower_map, upper_map, sort_order, to_unicode entries */
#define CHARSET_CTYPE_TABLE_SIZE 257 /* ctype_map entries */
#define CHARSET_REGISTRY_SIZE 256    /* slots of all_charsets; lookups use 0..254 */
#define CHARSET_DEFAULT_NUMBER 8     /* latin1_swedish_ci */
#define CHARSET_BINARY_NUMBER 63     /* binary */
#define CHARSET_NAME_MAX 32          /* character-set and collation names are shorter */
#define CHARSETS_DIRECTORY_SIZE 512  /* room charsets_directory() needs */
#define CHARSET_INDEX_FILE "Index.xml"
#define CHARSET_FILE_EXTENSION ".xml"
#define CHARSET_MAX_FILE_SIZE 1048576 /* larger definition files are ignored */

/* Results of decode_char / encode_char beyond the byte count. */
#define CHARSET_BAD_SEQUENCE 0            /* multi-byte sets: no character here */
#define CHARSET_BAD_BYTE (-1)             /* single-byte sets: an unmapped byte */
#define CHARSET_TOO_SHORT(n) (-100 - (n)) /* n bytes needed, fewer available */
#define CHARSET_END_OF_INPUT (-101)

/* kinds of the scan operation */
#define CHARSET_SCAN_POINT_ZEROS 1 /* '.' followed by '0' bytes */
#define CHARSET_SCAN_SPACES 2      /* the leading run of spaces */

/* Allocator handed to the init operations (and to collations that need scratch memory). */
typedef void *(*charset_alloc_fn)(size_t size);

/* One entry of from_unicode: the bytes of the code points from..to (table[u - from], 0 = none).
 * The list ends with an all-zero entry. */
typedef struct st_unicode_range {
  uint16_t from;
  uint16_t to;
  const unsigned char *table;
} UNICODE_RANGE;

/* One code point's record in a Unicode case page. */
typedef struct st_unicode_case {
  uint16_t upper;
  uint16_t lower;
  uint16_t sort;
} UNICODE_CASE;

/* Two-character units of a Unicode collation: weights of the pairs of characters in 0x40..0x7F,
 * indexed by (first - 0x40) * 64 + (second - 0x40), 0 = no unit; flags marks every character that
 * takes part in a unit. */
#define CONTRACTION_WEIGHTS_SIZE (64 * 64)
typedef struct st_contractions {
  const uint16_t *weights;    /* CONTRACTION_WEIGHTS_SIZE entries */
  const unsigned char *flags; /* 256 entries */
} CONTRACTIONS;

/* One record of the find operation: byte offsets and a length in characters. */
typedef struct st_charset_match {
  uint32_t start;
  uint32_t end;
  uint32_t length;
} CHARSET_MATCH;

typedef struct st_charset_ops CHARSET_OPS;
typedef struct st_collation_ops COLLATION_OPS;

/* The descriptor of one collation. Text fields are NUL-terminated; a null table is absent. */
struct st_charset_info {
  uint32_t number;         /* collation number 1..254; index in the registry */
  uint32_t primary_number; /* loading template only: the set's primary collation */
  uint32_t binary_number;  /* loading template only: the set's binary collation */
  uint32_t state;          /* CHARSET_* bits */
  const char *charset_name;
  const char *collation_name;
  const char *comment;
  const char *tailoring;          /* Unicode collations only */
  const unsigned char *ctype_map; /* 257 entries */
  const unsigned char *lower_map;
  const unsigned char *upper_map;
  const unsigned char *sort_order; /* Unicode collations: weights per code point of each page */
  const CONTRACTIONS *contractions;
  const uint16_t *const *weight_pages;   /* 256 pages, by high byte of the code point */
  const uint16_t *to_unicode;            /* 256 code points; 0 = unmapped (except byte 0) */
  const UNICODE_RANGE *from_unicode;     /* built when the descriptor is readied */
  const UNICODE_CASE *const *case_pages; /* 256 pages of 256 records; null page = identity */
  const unsigned char *lex_state_map;    /* SQL tokenizer class of each byte */
  const unsigned char *lex_ident_map;    /* 1 where the byte may continue an identifier */
  uint32_t xfrm_multiply;                /* sort-key bytes per input byte */
  unsigned char caseup_multiply;
  unsigned char casedn_multiply;
  uint32_t min_char_len;
  uint32_t max_char_len;
  uint16_t min_sort_char;
  uint16_t max_sort_char;
  unsigned char pad_char;
  unsigned char backslash_in_tail;
  const CHARSET_OPS *charset_ops;
  const COLLATION_OPS *collation_ops;
};

/* Encoding operations, in slot order. */
struct st_charset_ops {
  /* 0: build derived tables when the descriptor is readied; true = failure */
  xo_bool (*init)(CHARSET_INFO *cs, charset_alloc_fn alloc);
  /* 1: byte length (>= 2) of the well-formed multi-byte character at pos, or 0 */
  uint32_t (*valid_mbchar_len)(const CHARSET_INFO *cs, const char *pos, const char *end);
  /* 2: length of the character that the byte would start */
  uint32_t (*lead_byte_len)(const CHARSET_INFO *cs, uint32_t byte);
  /* 3: number of characters in [begin, end) */
  size_t (*char_count)(const CHARSET_INFO *cs, const char *begin, const char *end);
  /* 4: byte offset of character n; end - begin + 2 when there are fewer */
  size_t (*char_offset)(const CHARSET_INFO *cs, const char *begin, const char *end, size_t n);
  /* 5: longest well-formed prefix of at most max_chars characters; *error set at a bad sequence */
  size_t (*well_formed_len)(const CHARSET_INFO *cs, const char *begin, const char *end,
                            size_t max_chars, int *error);
  /* 6: length without trailing spaces */
  size_t (*trimmed_length)(const CHARSET_INFO *cs, const char *text, size_t length);
  /* 7: screen cells the text occupies */
  size_t (*display_cells)(const CHARSET_INFO *cs, const char *begin, const char *end);
  /* 8: decode one character: bytes used, or CHARSET_BAD_* / CHARSET_TOO_SHORT(n) */
  int (*decode_char)(const CHARSET_INFO *cs, uint32_t *code, const unsigned char *pos,
                     const unsigned char *end);
  /* 9: encode one code point: bytes written, 0 = no encoding, CHARSET_TOO_SHORT(n) */
  int (*encode_char)(const CHARSET_INFO *cs, uint32_t code, unsigned char *pos, unsigned char *end);
  /* 10: class bits of the character at pos; bytes used */
  int (*char_class)(const CHARSET_INFO *cs, int *class_bits, const unsigned char *pos,
                    const unsigned char *end);
  /* 11, 12: change case in place up to the NUL; result = bytes */
  size_t (*upper_str)(const CHARSET_INFO *cs, char *text);
  size_t (*lower_str)(const CHARSET_INFO *cs, char *text);
  /* 13, 14: change the case of a byte range into dst; result = bytes written */
  size_t (*upper)(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
  size_t (*lower)(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
  /* 15: formatted print into room bytes; result = bytes written */
  size_t (*format)(const CHARSET_INFO *cs, char *dst, size_t room, const char *format,
                   va_list args);
  /* 16, 17: integer to decimal text (a negative radix prints negative values signed); no NUL */
  size_t (*long10_to_text)(const CHARSET_INFO *cs, char *dst, size_t room, int radix,
                           int32_t value);
  size_t (*longlong10_to_text)(const CHARSET_INFO *cs, char *dst, size_t room, int radix,
                               int64_t value);
  /* 18: fill with a character */
  void (*fill)(const CHARSET_INFO *cs, char *dst, size_t length, int byte);
  /* 19-22: text to integer; *error = 0, 33 (no number) or 34 (out of range) */
  int32_t (*parse_long)(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                        char **end, int *error);
  uint32_t (*parse_ulong)(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                          char **end, int *error);
  int64_t (*parse_longlong)(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                            char **end, int *error);
  uint64_t (*parse_ulonglong)(const CHARSET_INFO *cs, const char *text, size_t length, int base,
                              char **end, int *error);
  /* 23: text to floating point */
  double (*parse_double)(const CHARSET_INFO *cs, char *text, size_t length, char **end, int *error);
  /* 24: fast decimal parse; *end bounds the text on entry (null: up to the NUL) */
  int64_t (*parse_longlong10)(const CHARSET_INFO *cs, const char *text, char **end, int *error);
  /* 25: decimal parse rounding fractions and exponents */
  uint64_t (*parse_ulonglong10_rounded)(const CHARSET_INFO *cs, const char *text, size_t length,
                                        int unsigned_flag, char **end, int *error);
  /* 26: length of a leading run (CHARSET_SCAN_*) */
  size_t (*scan)(const CHARSET_INFO *cs, const char *begin, const char *end, int kind);
};

/* Ordering operations, in slot order. */
struct st_collation_ops {
  /* 0: prepare derived data; true = failure */
  xo_bool (*init)(CHARSET_INFO *cs, charset_alloc_fn alloc);
  /* 1: order two strings; with b_is_prefix, a may be longer than b and still compare equal */
  int (*compare)(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                 const unsigned char *b, size_t b_length, xo_bool b_is_prefix);
  /* 2: order two strings as if the shorter were padded with spaces */
  int (*compare_padded)(const CHARSET_INFO *cs, const unsigned char *a, size_t a_length,
                        const unsigned char *b, size_t b_length, xo_bool end_space);
  /* 3: a key whose byte order is the collation order; result = room */
  size_t (*sort_key)(const CHARSET_INFO *cs, unsigned char *dst, size_t room,
                     const unsigned char *src, size_t length);
  /* 4: room the key of a string of that length needs */
  size_t (*sort_key_length)(const CHARSET_INFO *cs, size_t length);
  /* 5: bounds of all strings a LIKE pattern can match; false on success */
  xo_bool (*like_range)(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                        int one_char, int any_chars, size_t room, char *low, char *high,
                        size_t *low_length, size_t *high_length);
  /* 6: 0 on match, 1 on mismatch, -1 when no later position can match either */
  int (*wildcard_compare)(const CHARSET_INFO *cs, const char *text, const char *text_end,
                          const char *pattern, const char *pattern_end, int escape, int one_char,
                          int any_chars);
  /* 7: compare NUL-terminated texts without regard to case */
  int (*casecmp)(const CHARSET_INFO *cs, const char *a, const char *b);
  /* 8: position of a substring under the collation; result 0 (none), 1 or 2 records */
  uint32_t (*find)(const CHARSET_INFO *cs, const char *haystack, size_t haystack_length,
                   const char *needle, size_t needle_length, CHARSET_MATCH *matches,
                   uint32_t count);
  /* 9: fold a string into two running hash values; equal strings hash equal */
  void (*hash)(const CHARSET_INFO *cs, const unsigned char *key, size_t length, uint32_t *nr1,
               uint32_t *nr2);
  /* 10: true when equality may be replaced by the constant */
  xo_bool (*propagate)(const CHARSET_INFO *cs, const unsigned char *text, size_t length);
};

/* ---- Character-set definition files: the event-driven XML reader and its loader state. */
#define XML_FLAG_SKIP_PATH 1 /* callbacks get the bare name instead of the full path */
#define XML_FLAG_NO_TRIM 2   /* text values are not trimmed */
#define XML_NODE_ELEMENT 0
#define XML_NODE_ATTRIBUTE 1

typedef struct st_xml_reader XML_READER;
typedef int (*xml_callback_fn)(XML_READER *reader, const char *text, size_t length);

struct st_xml_reader {
  char error_text[128];
  char path[128];
  char *path_end;
  const char *begin;
  const char *cursor;
  const char *end;
  void *user_data;
  xml_callback_fn on_enter;
  xml_callback_fn on_value;
  xml_callback_fn on_leave;
  int flags;
  int node_kind;
};

typedef int (*add_collation_fn)(CHARSET_INFO *template_cs);

typedef struct st_charset_file_info {
  char charset_name[32];
  char collation_name[32];
  unsigned char ctype_map[257];
  unsigned char lower_map[256];
  unsigned char upper_map[256];
  unsigned char sort_order[256];
  uint16_t to_unicode[256];
  char comment[64];
  char tailoring[1024];
  size_t tailoring_length;
  CHARSET_INFO template_cs;
  add_collation_fn add_collation;
} CHARSET_FILE_INFO;

/* ---- Unicode collation tailoring rules (one record per rule, at most 128). */
#define TAILORING_MAX_RULES 128
typedef struct st_tailoring_rule {
  uint32_t base;
  uint32_t character;
  uint32_t second_character; /* 0 unless a two-character unit */
  int32_t level1_difference;
  int32_t level2_difference;
  int32_t level3_difference;
} TAILORING_RULE;

/* No registry function is exported: applications reach character sets through their
 * connection (quarn_character_set_name, quarn_get_character_set_info). The library's own
 * declarations are in charsets/registry.h. */

QUARN_END_DECLS

#endif
