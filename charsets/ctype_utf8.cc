// utf8: UTF-8 restricted to U+0000..U+FFFF (one to three bytes), and its general collation,
// which compares the case pages' sort values (accents and case ignored).
#include <string.h>

#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "charsets/mb_tables.h"
#include "charsets/mb_unicode_case.h"
#include "charsets/mb_wildcard.h"

namespace quarn {

// Returns the character's length in bytes when it succeeds. The callers below treat any result of
// zero or less as failure, and *code is written only on success.
int utf8_decode(const CHARSET_INFO *, uint32_t *code, const uchar *s, const uchar *e) {
  if (s >= e) return CHARSET_END_OF_INPUT;
  uchar c = s[0];
  if (c < 0x80) {
    *code = c;
    return 1;
  }
  // 0x80 to 0xBF are continuation bytes and cannot start a character; 0xC0 and 0xC1 could only
  // begin an overlong form of a code below 0x80.
  if (c < 0xC2) return CHARSET_BAD_SEQUENCE;
  if (c < 0xE0) {
    if (e - s < 2) return CHARSET_TOO_SHORT(2);
    // The XOR maps exactly 0x80..0xBF onto 0..0x3F, so one unsigned comparison tests for a
    // continuation byte, and the same expression then yields its six payload bits.
    if ((s[1] ^ 0x80) >= 0x40) return CHARSET_BAD_SEQUENCE;
    *code = (uint32_t{c} & 0x1F) << 6 | (s[1] ^ 0x80);
    return 2;
  }
  if (c < 0xF0) {
    // The length check comes before any read of s[1] or s[2], so a cut-off character reports too
    // short even if the bytes present are already wrong.
    if (e - s < 3) return CHARSET_TOO_SHORT(3);
    // surrogate code points are accepted; overlong three-byte forms are not
    if ((s[1] ^ 0x80) >= 0x40 || (s[2] ^ 0x80) >= 0x40 || (c == 0xE0 && s[1] < 0xA0))
      return CHARSET_BAD_SEQUENCE;
    *code = (uint32_t{c} & 0x0F) << 12 | uint32_t(s[1] ^ 0x80) << 6 | (s[2] ^ 0x80);
    return 3;
  }
  return CHARSET_BAD_SEQUENCE;
}

int utf8_encode(const CHARSET_INFO *, uint32_t code, uchar *s, uchar *e) {
  // Codes above 0xFFFF get n = 0 and are refused; surrogates pass, as they do in decoding.
  int n = code < 0x80 ? 1 : code < 0x800 ? 2 : code <= 0xFFFF ? 3 : 0;
  if (!n) return 0;
  if (e - s < n) return CHARSET_TOO_SHORT(n);
  switch (n) {
    case 3:
      s[2] = static_cast<uchar>(0x80 | (code & 0x3F));
      // Bytes are written last to first. The 0x800 added here becomes 0x20 after the next shift
      // and joins 0xC0 to make the 0xE0 lead. For U+20AC: s[2] = 0xAC, code = 0x882, s[1] = 0x82,
      // code = 0xE2, which is s[0].
      code = code >> 6 | 0x800;
      [[fallthrough]];
    case 2:
      s[1] = static_cast<uchar>(0x80 | (code & 0x3F));
      code = code >> 6 | 0xC0;
      [[fallthrough]];
    default:
      s[0] = static_cast<uchar>(code);
  }
  return n;
}

// Gives 0 for one-byte characters as well as for malformed or cut-off ones. utf8_length in
// escape.cc repeats this rule inline, and walk_of there recognises utf8 by this function's
// address, so a change here must be made there too.
uint32_t utf8_valid_mbchar_len(const CHARSET_INFO *cs, const char *pos, const char *end) {
  uint32_t code;
  int n = utf8_decode(cs, &code, reinterpret_cast<const uchar *>(pos),
                      reinterpret_cast<const uchar *>(end));
  return n > 1 ? static_cast<uint32_t>(n) : 0;
}

// Judges the first byte alone: a non-zero result does not promise that valid continuation bytes
// follow.
uint32_t utf8_lead_byte_len(const CHARSET_INFO *, uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 0;
}

// Returns the byte length of the longest well-formed prefix of at most max_chars characters.
// Stopping at max_chars or at the end leaves *error at 0; a malformed or cut-off character sets it
// to 1 and is not counted.
static size_t utf8_well_formed_len(const CHARSET_INFO *cs, const char *begin, const char *end,
                                   size_t max_chars, int *error) {
  const uchar *p = reinterpret_cast<const uchar *>(begin);
  const uchar *e = reinterpret_cast<const uchar *>(end);
  *error = 0;
  for (; max_chars > 0 && p < e; max_chars--) {
    uint32_t code;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    if (n <= 0) {
      *error = 1;
      break;
    }
    p += n;
  }
  return static_cast<size_t>(reinterpret_cast<const char *>(p) - begin);
}

// ---------------------------------------------------------------- utf8_general_ci

static int bytes_rest(const uchar *a, size_t an, const uchar *b, size_t bn) {
  size_t n = an < bn ? an : bn;
  int c = n ? memcmp(a, b, n) : 0;
  if (c) return c;
  // With equal common bytes the shorter text sorts first.
  return static_cast<int>(an) - static_cast<int>(bn);
}

// Steps pa and pb over the characters that sort equal. True with *result set when a character
// decides (a bad sequence hands the rest to a byte comparison); false once one text has ended.
static bool compare_common_prefix(const CHARSET_INFO *cs, const uchar *&pa, const uchar *ea,
                                  const uchar *&pb, const uchar *eb, int *result) {
  while (pa < ea && pb < eb) {
    uint32_t ca, cb;
    int na = cs->charset_ops->decode_char(cs, &ca, pa, ea);
    int nb = cs->charset_ops->decode_char(cs, &cb, pb, eb);
    // Both texts are decoded before either result is tested, so ca and cb are used only when both
    // are valid. Past this point na and nb are positive and the loop always advances.
    if (na <= 0 || nb <= 0) {
      *result = bytes_rest(pa, static_cast<size_t>(ea - pa), pb, static_cast<size_t>(eb - pb));
      return true;
    }
    uint32_t sa = sort_of(cs, ca), sb = sort_of(cs, cb);
    if (sa != sb) {
      *result = sa > sb ? 1 : -1;
      return true;
    }
    pa += na;
    pb += nb;
  }
  return false;
}

// With b_is_prefix, whatever remains of a is ignored: "abc" against "ab" gives 0 instead of 1. A
// remainder of b still counts, so "ab" against "abc" gives -1 either way.
static int general_compare(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
                           size_t b_length, xo_bool b_is_prefix) {
  const uchar *pa = a, *ea = a + a_length, *pb = b, *eb = b + b_length;
  int decided;
  if (compare_common_prefix(cs, pa, ea, pb, eb, &decided)) return decided;
  long left_a = b_is_prefix ? 0 : static_cast<long>(ea - pa);
  long left_b = static_cast<long>(eb - pb);
  long d = left_a - left_b;
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

static int general_compare_padded(const CHARSET_INFO *cs, const uchar *a, size_t a_length,
                                  const uchar *b, size_t b_length, xo_bool) {
  const uchar *pa = a, *ea = a + a_length, *pb = b, *eb = b + b_length;
  int decided;
  if (compare_common_prefix(cs, pa, ea, pb, eb, &decided)) return decided;
  if (pa < ea) return mb_padded_rest(pa, static_cast<size_t>(ea - pa));
  // At most one text has bytes left here. The result is negated because the remainder belongs to
  // b, the right-hand operand.
  if (pb < eb) return -mb_padded_rest(pb, static_cast<size_t>(eb - pb));
  return 0;
}

// Writes each sort value high byte first, so that comparing keys bytewise orders them as the
// values do. The whole of room is filled and returned, whatever the text's length; a malformed
// sequence ends the text's part of the key.
static size_t general_sort_key(const CHARSET_INFO *cs, uchar *dst, size_t room, const uchar *src,
                               size_t length) {
  uchar *out = dst, *out_end = dst + room;
  const uchar *p = src, *e = src + length;
  while (p < e && out_end - out >= 2) {
    uint32_t code;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    if (n <= 0) break;
    uint32_t s = sort_of(cs, code);
    out[0] = static_cast<uchar>(s >> 8);
    out[1] = static_cast<uchar>(s & 0xFF);
    out += 2;
    p += n;
  }
  // Pads with the unit 0x0020. With room 6 and a single sort value 0x0041 the key is 00 41 00 20
  // 00 20.
  while (out_end - out >= 2) {
    out[0] = 0x00;
    out[1] = 0x20;
    out += 2;
  }
  // An odd room leaves one byte that no unit fits; it is set so that the key has no undefined
  // byte.
  if (out < out_end) *out = 0x00;
  return room;
}

// Every character, even a one-byte one, takes two key bytes, so the key of a text of n bytes
// needs up to 2 n bytes; less would cut keys short and make different texts sort as equal.
static size_t general_sort_key_length(const CHARSET_INFO *, size_t length) { return 2 * length; }

// Hashes sort values, so texts that differ only in ways the collation ignores hash alike. Trailing
// spaces are dropped bytewise, which cannot split a character because 0x20 is never a continuation
// byte. *nr1 and *nr2 are read as well as written, so calls can be chained over several keys.
static void general_hash(const CHARSET_INFO *cs, const uchar *key, size_t length, uint32_t *nr1,
                         uint32_t *nr2) {
  while (length > 0 && key[length - 1] == ' ') length--;
  const uchar *p = key, *e = key + length;
  uint32_t h1 = *nr1, h2 = *nr2;
  while (p < e) {
    uint32_t code;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    if (n <= 0) break;
    uint32_t s = sort_of(cs, code);
    hash_fold(&h1, &h2, s & 0xFF);
    hash_fold(&h1, &h2, s >> 8);
    p += n;
  }
  *nr1 = h1;
  *nr2 = h2;
}

// Takes NUL-terminated texts and compares lower_of values, not the sort values that
// general_compare uses, so the two can disagree on which texts are equal.
static int general_casecmp(const CHARSET_INFO *cs, const char *a, const char *b) {
  const uchar *pa = reinterpret_cast<const uchar *>(a), *pb = reinterpret_cast<const uchar *>(b);
  const uchar *ea = pa + strlen(a), *eb = pb + strlen(b);
  while (pa < ea && pb < eb) {
    uint32_t ca, cb;
    int na = cs->charset_ops->decode_char(cs, &ca, pa, ea);
    int nb = cs->charset_ops->decode_char(cs, &cb, pb, eb);
    if (na <= 0 || nb <= 0)
      return strcmp(reinterpret_cast<const char *>(pa), reinterpret_cast<const char *>(pb));
    uint32_t la = lower_of(cs, ca), lb = lower_of(cs, cb);
    if (la != lb) return static_cast<int>(la) - static_cast<int>(lb);
    pa += na;
    pb += nb;
  }
  // At least one pointer is at its terminating NUL, so this gives 0 when both ended together and
  // otherwise the sign for the longer text: "ab" against "abc" gives 0 - 99.
  return static_cast<int>(*pa) - static_cast<int>(*pb);
}

namespace {
// Turns the text at p into the units that wildcard_units matches. p must lie before e, because
// p[0] is read even when decoding fails.
struct Utf8SortReader {
  const CHARSET_INFO *cs;
  LikeUnit operator()(const uchar *p, const uchar *e) const {
    uint32_t code;
    int n = cs->charset_ops->decode_char(cs, &code, p, e);
    // A malformed byte becomes a unit of length 1 tagged with kMultiByteMark, so matching moves on
    // by one byte instead of stopping.
    if (n <= 0) return {kMultiByteMark | p[0], kMultiByteMark | p[0], 1};
    return {code, sort_of(cs, code), static_cast<uint32_t>(n)};
  }
};
}  // namespace

static int general_wildcard(const CHARSET_INFO *cs, const char *text, const char *text_end,
                            const char *pattern, const char *pattern_end, int escape, int one_char,
                            int any_chars) {
  Utf8SortReader r{cs};
  // The escape and wildcard characters are narrowed to one byte each.
  return wildcard_units(
      r, reinterpret_cast<const uchar *>(text), reinterpret_cast<const uchar *>(text_end),
      reinterpret_cast<const uchar *>(pattern), reinterpret_cast<const uchar *>(pattern_end),
      static_cast<uchar>(escape), static_cast<uchar>(one_char), static_cast<uchar>(any_chars));
}

// Entries are matched to the struct's fields by position, so their order must follow CHARSET_OPS.
// The extern is needed because a const object at namespace scope otherwise has internal linkage.
extern const CHARSET_OPS charset_ops_utf8 = {nullptr,
                                             utf8_valid_mbchar_len,
                                             utf8_lead_byte_len,
                                             mb_char_count,
                                             mb_char_offset,
                                             utf8_well_formed_len,
                                             charset_8bit_trimmed_length,
                                             mb_display_cells_unicode,
                                             utf8_decode,
                                             utf8_encode,
                                             mb_char_class,
                                             unicode_upper_str,
                                             unicode_lower_str,
                                             unicode_upper,
                                             unicode_lower,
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
                                             charset_scan};

// Also positional. The functions here decode through cs->charset_ops, so a descriptor using this
// table needs a character set table with decode_char set.
extern const COLLATION_OPS collation_ops_utf8_general = {
    nullptr,          general_compare,          general_compare_padded,
    general_sort_key, general_sort_key_length,  mb_like_range,
    general_wildcard, general_casecmp,          mb_find,
    general_hash,     collation_propagate_false};

}  // namespace quarn
