// The East Asian "_ci" collations with their own ordering of two-byte characters:
// sjis_japanese_ci and cp932_japanese_ci (by code), big5_chinese_ci (by stroke order) and
// gbk_chinese_ci (by the GBK ordering table). Single bytes weigh through sort_order.
#include <string.h>

#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "charsets/mb_tables.h"

namespace quarn {

// Big5 stroke order: the frequent hanzi block (up to 0xC67E) stays in place, the less frequent
// block 0xC940..0xF9FE moves right behind it, and the rows between the blocks go last (see
// tools/gen_mb_tables.py for the rule).
uint32_t big5_stroke_order(uint32_t code) {
  if (code >= 0xC940 && code <= 0xF9FE) return code - 0xC940 + 0xC67F;
  if (code >= 0xC67F && code <= 0xC93F) return code - 0xC67F + 0xC67F + (0xF9FE - 0xC940 + 1);
  return code;
}

uint32_t gbk_weight(uint32_t code) {
  uint32_t h = code >> 8, t = code & 0xFF;
  uint32_t index = (t > 0x7F ? t - 0x41 : t - 0x40) + (h - 0x81) * 0xBE;
  return 0x8100 + gbk_order_table[index];
}

namespace {

struct SjisWeight {
  static uint32_t of(uint32_t code) { return code; }
};
struct Big5Weight {
  static uint32_t of(uint32_t code) { return big5_stroke_order(code); }
};
struct GbkWeight {
  static uint32_t of(uint32_t code) { return gbk_weight(code); }
};

// Walks both strings to the first difference: two two-byte characters compare by weight,
// anything else byte against byte through sort_order. *a_used / *b_used tell how far it got.
template <class W>
int walk(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b, size_t b_length,
         size_t *a_used, size_t *b_used) {
  const uchar *w = cs->sort_order;
  const uchar *pa = a, *pb = b, *ea = a + a_length, *eb = b + b_length;
  while (pa < ea && pb < eb) {
    uint32_t na =
        mb_valid(cs, reinterpret_cast<const char *>(pa), reinterpret_cast<const char *>(ea));
    uint32_t nb =
        mb_valid(cs, reinterpret_cast<const char *>(pb), reinterpret_cast<const char *>(eb));
    if (na == 2 && nb == 2) {
      uint32_t wa = W::of((uint32_t{pa[0]} << 8) | pa[1]);
      uint32_t wb = W::of((uint32_t{pb[0]} << 8) | pb[1]);
      if (wa != wb) return wa < wb ? -1 : 1;
      pa += 2;
      pb += 2;
      continue;
    }
    if (w[*pa] != w[*pb]) return static_cast<int>(w[*pa]) - static_cast<int>(w[*pb]);
    pa++;
    pb++;
  }
  *a_used = static_cast<size_t>(pa - a);
  *b_used = static_cast<size_t>(pb - b);
  return 0;
}

template <class W>
int own_compare(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
                size_t b_length, xo_bool b_is_prefix) {
  if (b_is_prefix && a_length > b_length) a_length = b_length;
  size_t ua = 0, ub = 0;
  int r = walk<W>(cs, a, a_length, b, b_length, &ua, &ub);
  if (r) return r;
  size_t ra = a_length - ua, rb = b_length - ub;
  return ra > rb ? 1 : (ra < rb ? -1 : 0);
}

template <class W>
int own_compare_padded(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
                       size_t b_length, xo_bool) {
  size_t ua = 0, ub = 0;
  int r = walk<W>(cs, a, a_length, b, b_length, &ua, &ub);
  if (r) return r;
  if (ua < a_length) return mb_padded_rest(a + ua, a_length - ua);
  if (ub < b_length) return -mb_padded_rest(b + ub, b_length - ub);
  return 0;
}

template <class W>
size_t own_sort_key(const CHARSET_INFO *cs, uchar *dst, size_t room, const uchar *src,
                    size_t length) {
  const uchar *p = src, *e = src + length;
  uchar *out = dst, *out_end = dst + room;
  while (p < e && out < out_end) {
    if (mb_valid(cs, reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(e)) == 2) {
      if (out_end - out < 2) break;  // a character that does not fit whole ends the key
      uint32_t weight = W::of((uint32_t{p[0]} << 8) | p[1]);
      out[0] = static_cast<uchar>(weight >> 8);
      out[1] = static_cast<uchar>(weight & 0xFF);
      out += 2;
      p += 2;
      continue;
    }
    *out++ = cs->sort_order[*p++];
  }
  if (out < out_end) memset(out, ' ', static_cast<size_t>(out_end - out));
  return room;
}

}  // namespace

// casecmp keeps two-byte characters whole: their trail bytes may be ASCII letters, which a
// byte-wise upper-casing would make equal across different characters.
extern const COLLATION_OPS collation_ops_sjis = {nullptr,
                                                 own_compare<SjisWeight>,
                                                 own_compare_padded<SjisWeight>,
                                                 own_sort_key<SjisWeight>,
                                                 collation_sort_key_length,
                                                 mb_like_range,
                                                 mb_wildcard_compare,
                                                 mb_casecmp,
                                                 mb_find,
                                                 collation_8bit_hash,
                                                 collation_propagate_true};

// euckr_korean_ci: trail bytes 0x41..0x5A and 0x61..0x7A are letters too, so two-byte
// characters compare by their codes (as in sjis) rather than byte by byte through sort_order,
// which would make distinct syllables equal.
extern const COLLATION_OPS collation_ops_euckr = {nullptr,
                                                  own_compare<SjisWeight>,
                                                  own_compare_padded<SjisWeight>,
                                                  own_sort_key<SjisWeight>,
                                                  collation_sort_key_length,
                                                  mb_like_range,
                                                  mb_wildcard_compare,
                                                  mb_casecmp,
                                                  mb_find,
                                                  collation_8bit_hash,
                                                  collation_propagate_true};

extern const COLLATION_OPS collation_ops_big5 = {nullptr,
                                                 own_compare<Big5Weight>,
                                                 own_compare_padded<Big5Weight>,
                                                 own_sort_key<Big5Weight>,
                                                 collation_sort_key_length,
                                                 mb_like_range,
                                                 mb_wildcard_compare,
                                                 mb_casecmp,
                                                 mb_find,
                                                 collation_8bit_hash,
                                                 collation_propagate_true};

extern const COLLATION_OPS collation_ops_gbk = {nullptr,
                                                own_compare<GbkWeight>,
                                                own_compare_padded<GbkWeight>,
                                                own_sort_key<GbkWeight>,
                                                collation_sort_key_length,
                                                mb_like_range,
                                                mb_wildcard_compare,
                                                mb_casecmp,
                                                mb_find,
                                                collation_8bit_hash,
                                                collation_propagate_true};

}  // namespace quarn
