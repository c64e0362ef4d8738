// The compiled descriptors of the multi-byte sets: big5, cp932, eucjpms, euckr, gb2312, gbk,
// sjis, ujis, utf8, ucs2 (without their Unicode collations) and filename.
#include "charsets/mb_descriptors.h"

#include "charsets/ascii_class.h"
#include "charsets/mb_cjk.h"
#include "charsets/mb_tables.h"

namespace quarn {

// Byte tables: ASCII classes and case; bytes from 0x80 have no class (in sjis and cp932 the
// half-width katakana 0xA1..0xDF are letters without case) and sort as themselves.
struct ByteTables {
  // One entry longer than the other tables because byte c is looked up at c + 1; entry 0 belongs
  // to no byte.
  unsigned char ctype[257];
  unsigned char lower[256];
  unsigned char upper[256];
  unsigned char sort[256];
};

constexpr ByteTables make_tables(bool katakana) {
  ByteTables t{};
  t.ctype[0] = 0;
  for (int c = 0; c < 256; c++) {
    unsigned char k = c < 128 ? ascii_class(c) : 0;
    // Replaces the class of these bytes after the general rule has given them 0. Carrying both
    // case bits marks a letter, while lower and upper still map the byte to itself: 0xB1 gets its
    // class in ctype[0xB2] and stays 0xB1 in both case tables.
    if (katakana && c >= 0xA1 && c <= 0xDF) k = CTYPE_UPPER | CTYPE_LOWER;
    t.ctype[c + 1] = k;
    t.lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // Sorting by the upper-case form gives both cases one weight: 'a' and 'A' both get 0x41. This
    // must come after upper[c] has been set.
    t.sort[c] = t.upper[c];
  }
  return t;
}

// The descriptors keep pointers into these two objects, not copies, so they need static storage.
static constexpr ByteTables cjk_tables = make_tables(false);
static constexpr ByteTables sjis_tables = make_tables(true);

// Short names for the state column of the array below, which stands outside the namespace and sees
// them through the using directive.
static constexpr uint32_t C = CHARSET_COMPILED, P = CHARSET_PRIMARY, B = CHARSET_BINSORT,
                          X = CHARSET_STRNXFRM, U = CHARSET_UNICODE, H = CHARSET_HIDDEN;

// Fills one descriptor from a row of the array. Fields not named here stay zero from the
// initialisation: contractions, for one, is null, and ucs2_like_range then skips its contraction
// branch.
constexpr CHARSET_INFO describe(uint32_t number, uint32_t state, const char *charset,
                                const char *collation, const ByteTables &t, bool with_sort,
                                const UNICODE_CASE *const *case_pages, uint32_t min_len,
                                uint32_t max_len, uint16_t max_sort, bool backslash_in_tail,
                                const CHARSET_OPS *cops, const COLLATION_OPS *lops) {
  CHARSET_INFO cs{};
  cs.number = number;
  cs.state = state;
  cs.charset_name = charset;
  cs.collation_name = collation;
  cs.comment = "";
  cs.ctype_map = t.ctype;
  cs.lower_map = t.lower;
  cs.upper_map = t.upper;
  // The "_bin" rows and the Unicode rows pass false and so have a null sort_order; code that reads
  // this table must not be used with them.
  cs.sort_order = with_sort ? t.sort : nullptr;
  cs.case_pages = case_pages;
  cs.xfrm_multiply = 1;
  cs.caseup_multiply = 1;
  cs.casedn_multiply = 1;
  cs.min_char_len = min_len;
  cs.max_char_len = max_len;
  cs.min_sort_char = 0;
  // ucs2_like_range splits this value into two bytes to fill the upper bound, so 0xFFFF becomes FF
  // FF.
  cs.max_sort_char = max_sort;
  cs.pad_char = 0x20;
  // Set for big5, cp932, gbk and sjis, where the second byte of a character can be 0x5C, the code
  // of the backslash. A scan for backslashes byte by byte would find false ones inside such
  // characters.
  cs.backslash_in_tail = backslash_in_tail ? 1 : 0;
  cs.charset_ops = cops;
  cs.collation_ops = lops;
  return cs;
}

// The highest character of the East Asian sets for LIKE ranges is the byte 0xFF, which weighs
// more than any lead byte in every one of their collations.
}  // namespace quarn

using quarn::cjk_tables;
using quarn::describe;
using quarn::sjis_tables;
using namespace quarn;

// Each row is one collation. Rows of the same set share charset_ops but differ in state bits and
// collation operations; in the East Asian sets the "_bin" row also goes without a sort table. The
// arguments are positional, so the two lengths and the flags need care when a row is added, and a
// new row must stand before the all-zero entry.
CHARSET_INFO compiled_charsets_multibyte[] = {
    describe(1, C | P | X, "big5", "big5_chinese_ci", cjk_tables, true, nullptr, 1, 2, 0xFF, true,
             &charset_ops_big5, &collation_ops_big5),
    describe(84, C | B, "big5", "big5_bin", cjk_tables, false, nullptr, 1, 2, 0xFF, true,
             &charset_ops_big5, &collation_ops_mb_bin),
    describe(95, C | P | X, "cp932", "cp932_japanese_ci", sjis_tables, true, nullptr, 1, 2, 0xFF,
             true, &charset_ops_cp932, &collation_ops_sjis),
    describe(96, C | B, "cp932", "cp932_bin", sjis_tables, false, nullptr, 1, 2, 0xFF, true,
             &charset_ops_cp932, &collation_ops_mb_bin),
    describe(97, C | P, "eucjpms", "eucjpms_japanese_ci", cjk_tables, true, nullptr, 1, 3, 0xFF,
             false, &charset_ops_eucjpms, &collation_ops_mb_simple),
    describe(98, C | B, "eucjpms", "eucjpms_bin", cjk_tables, false, nullptr, 1, 3, 0xFF, false,
             &charset_ops_eucjpms, &collation_ops_mb_bin),
    describe(19, C | P, "euckr", "euckr_korean_ci", cjk_tables, true, nullptr, 1, 2, 0xFF, false,
             &charset_ops_euckr, &collation_ops_euckr),
    describe(85, C | B, "euckr", "euckr_bin", cjk_tables, false, nullptr, 1, 2, 0xFF, false,
             &charset_ops_euckr, &collation_ops_mb_bin),
    describe(24, C | P, "gb2312", "gb2312_chinese_ci", cjk_tables, true, nullptr, 1, 2, 0xFF, false,
             &charset_ops_gb2312, &collation_ops_mb_simple),
    describe(86, C | B, "gb2312", "gb2312_bin", cjk_tables, false, nullptr, 1, 2, 0xFF, false,
             &charset_ops_gb2312, &collation_ops_mb_bin),
    describe(28, C | P | X, "gbk", "gbk_chinese_ci", cjk_tables, true, nullptr, 1, 2, 0xFF, true,
             &charset_ops_gbk, &collation_ops_gbk),
    describe(87, C | B, "gbk", "gbk_bin", cjk_tables, false, nullptr, 1, 2, 0xFF, true,
             &charset_ops_gbk, &collation_ops_mb_bin),
    describe(13, C | P | X, "sjis", "sjis_japanese_ci", sjis_tables, true, nullptr, 1, 2, 0xFF,
             true, &charset_ops_sjis, &collation_ops_sjis),
    describe(88, C | B, "sjis", "sjis_bin", sjis_tables, false, nullptr, 1, 2, 0xFF, true,
             &charset_ops_sjis, &collation_ops_mb_bin),
    describe(12, C | P, "ujis", "ujis_japanese_ci", cjk_tables, true, nullptr, 1, 3, 0xFF, false,
             &charset_ops_ujis, &collation_ops_mb_simple),
    describe(91, C | B, "ujis", "ujis_bin", cjk_tables, false, nullptr, 1, 3, 0xFF, false,
             &charset_ops_ujis, &collation_ops_mb_bin),
    describe(33, C | P | X | U, "utf8", "utf8_general_ci", cjk_tables, false, unicode_case_pages, 1,
             3, 0xFFFF, false, &charset_ops_utf8, &collation_ops_utf8_general),
    describe(83, C | B | U, "utf8", "utf8_bin", cjk_tables, false, unicode_case_pages, 1, 3, 0xFFFF,
             false, &charset_ops_utf8, &collation_ops_mb_bin),
    describe(35, C | P | X | U, "ucs2", "ucs2_general_ci", cjk_tables, false, unicode_case_pages, 2,
             2, 0xFFFF, false, &charset_ops_ucs2, &collation_ops_ucs2_general),
    describe(90, C | B | U, "ucs2", "ucs2_bin", cjk_tables, false, unicode_case_pages, 2, 2, 0xFFFF,
             false, &charset_ops_ucs2, &collation_ops_ucs2_bin),
    describe(17, C | P | X | U | H, "filename", "filename", cjk_tables, false, unicode_case_pages,
             1, 5, 0xFFFF, false, &charset_ops_filename, &collation_ops_utf8_general),
    CHARSET_INFO{},  // end of the array
};

// The subtraction leaves out the all-zero entry: 22 elements give a count of 21. The count follows
// the array by itself when rows are added.
extern const size_t quarn::charsets_multibyte_count =
    sizeof compiled_charsets_multibyte / sizeof compiled_charsets_multibyte[0] - 1;
