// Collations of ucs2: ucs2_general_ci (sort values of the case pages) and ucs2_bin (code
// points), plus the LIKE range over two-byte units shared by every ucs2 collation.
#include <string.h>

#include "charsets/mb_cjk.h"
#include "charsets/mb_ucs2.h"
#include "charsets/mb_unicode_case.h"
#include "charsets/mb_wildcard.h"

namespace quarn {

// Compares, hashes, builds sort keys for and pattern-matches text made of two-byte units, high
// byte first, either by the weight that sort_of gives or by the raw code. Callers reach the
// functions through the two operation tables at the end, which share the LIKE range, the
// case-insensitive compare and the substring search. The padded compares, the sort keys and the
// hashes all treat trailing 0x00 0x20 pairs as padding, so a change to that rule in one has to be
// made in the others. No state is kept between calls.
static inline int byte_diff(const uchar *a, const uchar *ea, const uchar *b, const uchar *eb) {
  int x = a < ea ? *a : 0, y = b < eb ? *b : 0;
  return x - y;
}

// Weights decide at the first difference. If one text runs out first, the leftover byte counts
// decide, so trailing spaces matter here, unlike in general_compare_padded.
static int general_compare(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
                           size_t b_length, xo_bool b_is_prefix) {
  const uchar *pa = a, *ea = a + a_length, *pb = b, *eb = b + b_length;
  while (pa < ea && pb < eb) {
    uint32_t ca, cb;
    int na = ucs2_decode(cs, &ca, pa, ea), nb = ucs2_decode(cs, &cb, pb, eb);
    // If either side cannot be decoded, the difference of the two current bytes is the result, so
    // it may lie anywhere from -255 to 255; callers may rely on the sign only.
    if (na <= 0 || nb <= 0) return byte_diff(pa, ea, pb, eb);
    uint32_t sa = sort_of(cs, ca), sb = sort_of(cs, cb);
    if (sa != sb) return sa > sb ? 1 : -1;
    pa += na;
    pb += nb;
  }
  // With b_is_prefix the rest of a counts as 0, so a text that begins with b compares equal. For 6
  // bytes against a matching 4, d is 0 with the flag and 2 without it. A b that is longer than a
  // still gives -1.
  long d = (b_is_prefix ? 0 : static_cast<long>(ea - pa)) - static_cast<long>(eb - pb);
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// A longer rest decides by its first pair that is not 0x00 0x20.
static int padded_pairs(const uchar *p, const uchar *e) {
  for (; e - p >= 2; p += 2) {
    if (p[0] == 0 && p[1] == ' ') continue;
    // The pair is weighed against an imagined space in the shorter text: 0x00 0x09 gives -1, so a
    // text followed by a tab sorts before the text alone, while 0x4E 0x00 gives 1.
    return (p[0] != 0 || p[1] > ' ') ? 1 : -1;
  }
  return 0;
}

static int general_compare_padded(const CHARSET_INFO *cs, const uchar *a, size_t a_length,
                                  const uchar *b, size_t b_length, xo_bool) {
  // Clearing the lowest bit leaves out a lone last byte (7 becomes 6), so the loop can step by
  // whole pairs without looking at the decoder's result.
  const uchar *pa = a, *ea = a + (a_length & ~size_t{1}), *pb = b,
              *eb = b + (b_length & ~size_t{1});
  while (pa < ea && pb < eb) {
    uint32_t ca, cb;
    ucs2_decode(cs, &ca, pa, ea);
    ucs2_decode(cs, &cb, pb, eb);
    uint32_t sa = sort_of(cs, ca), sb = sort_of(cs, cb);
    if (sa != sb) return sa > sb ? 1 : -1;
    pa += 2;
    pb += 2;
  }
  if (pa < ea) return padded_pairs(pa, ea);
  // The rest belongs to b here, so the sign is turned: a rest of 0x00 0x41 gives 1 from
  // padded_pairs and -1 for the whole compare.
  if (pb < eb) return -padded_pairs(pb, eb);
  return 0;
}

static void fill_pairs(uchar *p, uchar *e, uchar high, uchar low) {
  for (; e - p >= 2; p += 2) {
    p[0] = high;
    p[1] = low;
  }
  // An odd byte at the end gets the high half, so no byte of the range stays unset: five bytes
  // filled with 0x00 0x20 become 00 20 00 20 00.
  if (p < e) *p = high;
}

static size_t general_sort_key(const CHARSET_INFO *cs, uchar *dst, size_t room, const uchar *src,
                               size_t length) {
  uchar *out = dst, *out_end = dst + room;
  const uchar *p = src, *e = src + (length & ~size_t{1});
  // Stops when the text ends or less than a pair of room is left, so a weight is never cut in
  // half; text beyond the room has no effect on the key.
  for (; p < e && out_end - out >= 2; p += 2) {
    uint32_t s = sort_of(cs, uint32_t{p[0]} << 8 | p[1]);
    // High byte first makes a plain byte compare of two keys follow the order of the weights:
    // 0x0141 is stored as 01 41 and comes after 00 5A.
    out[0] = static_cast<uchar>(s >> 8);
    out[1] = static_cast<uchar>(s & 0xFF);
    out += 2;
  }
  fill_pairs(out, out_end, 0x00, 0x20);
  // The padding is part of the key, so the length returned is the whole room, however short the
  // text was.
  return room;
}

// Returns a length in whole pairs without the trailing spaces: the six bytes 00 41 00 20 00 20
// give 2, and a text of spaces alone gives 0.
static size_t trim_pairs(const uchar *key, size_t length) {
  length &= ~size_t{1};
  while (length >= 2 && key[length - 2] == 0 && key[length - 1] == ' ') length -= 2;
  return length;
}

static void general_hash(const CHARSET_INFO *cs, const uchar *key, size_t length, uint32_t *nr1,
                         uint32_t *nr2) {
  // Padding must go before anything is folded in, because general_compare_padded calls texts equal
  // that differ only in trailing spaces, and equal texts need equal hashes.
  length = trim_pairs(key, length);
  uint32_t h1 = *nr1, h2 = *nr2;
  for (size_t i = 0; i < length; i += 2) {
    // The weight is folded in, not the code, so that characters which compare as equal also hash
    // alike.
    uint32_t s = sort_of(cs, uint32_t{key[i]} << 8 | key[i + 1]);
    hash_fold(&h1, &h2, s & 0xFF);
    hash_fold(&h1, &h2, s >> 8);
  }
  *nr1 = h1;
  *nr2 = h2;
}

// Each text is read only up to its own first zero byte (the two may differ in length).
int ucs2_casecmp(const CHARSET_INFO *cs, const char *a, const char *b) {
  const uchar *pa = reinterpret_cast<const uchar *>(a), *pb = reinterpret_cast<const uchar *>(b);
  const uchar *ea = pa + strlen(a), *eb = pb + strlen(b);
  while (pa < ea && pb < eb) {
    uint32_t ca, cb;
    int na = ucs2_decode(cs, &ca, pa, ea), nb = ucs2_decode(cs, &cb, pb, eb);
    if (na <= 0 || nb <= 0) return byte_diff(pa, ea, pb, eb);
    uint32_t la = lower_of(cs, ca), lb = lower_of(cs, cb);
    if (la != lb) return static_cast<int>(la) - static_cast<int>(lb);
    pa += 2;
    pb += 2;
  }
  // When all compared pairs agree, the text with bytes left over is the greater one.
  return static_cast<int>(ea - pa) - static_cast<int>(eb - pb);
}

namespace {
// Hands wildcard_units one unit at a time: the raw code, the value to compare by, and the number
// of bytes used. Only the second value depends on the binary flag.
struct Ucs2Reader {
  const CHARSET_INFO *cs;
  bool binary;
  LikeUnit operator()(const uchar *p, const uchar *e) const {
    // A lone last byte becomes a unit of length 1, so the walk can still move on. The caller must
    // make sure that p < e, since p[0] is read here.
    if (e - p < 2) return {kMultiByteMark | p[0], kMultiByteMark | p[0], 1};
    uint32_t code = uint32_t{p[0]} << 8 | p[1];
    return {code, binary ? code : sort_of(cs, code), 2};
  }
};

int wildcard(const CHARSET_INFO *cs, bool binary, const char *text, const char *text_end,
             const char *pattern, const char *pattern_end, int escape, int one_char,
             int any_chars) {
  Ucs2Reader r{cs, binary};
  // The casts bring the special characters into the range 0 to 255, so a value sign-extended from
  // a char, such as -1, arrives as 255.
  return wildcard_units(
      r, reinterpret_cast<const uchar *>(text), reinterpret_cast<const uchar *>(text_end),
      reinterpret_cast<const uchar *>(pattern), reinterpret_cast<const uchar *>(pattern_end),
      static_cast<uchar>(escape), static_cast<uchar>(one_char), static_cast<uchar>(any_chars));
}
}  // namespace

static int general_wildcard(const CHARSET_INFO *cs, const char *text, const char *text_end,
                            const char *pattern, const char *pattern_end, int escape, int one_char,
                            int any_chars) {
  return wildcard(cs, false, text, text_end, pattern, pattern_end, escape, one_char, any_chars);
}
static int bin_wildcard(const CHARSET_INFO *cs, const char *text, const char *text_end,
                        const char *pattern, const char *pattern_end, int escape, int one_char,
                        int any_chars) {
  return wildcard(cs, true, text, text_end, pattern, pattern_end, escape, one_char, any_chars);
}

// Builds the smallest and largest strings between which matches of the pattern lie. Both outputs
// advance in step, so testing the room of low is enough for high. With room 6, max_sort_char
// 0xFFFF and the pattern "a%", low is 00 61 00 00 00 00 and high is 00 61 FF FF FF FF.
xo_bool ucs2_like_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                        int one_char, int any_chars, size_t room, char *low, char *high,
                        size_t *low_length, size_t *high_length) {
  const uchar *p = reinterpret_cast<const uchar *>(pattern), *end = p + length;
  uchar *lo = reinterpret_cast<uchar *>(low), *hi = reinterpret_cast<uchar *>(high);
  uchar *lo_end = lo + room, *hi_end = hi + room;
  size_t chars = room / 2;
  const CONTRACTIONS *contr = cs->contractions;
  // A special character is recognised only as the full pair 0x00 c, so a pair such as 0x01 0x25 is
  // not taken for a percent sign.
  auto is = [](const uchar *u, int c) { return u[0] == 0 && u[1] == static_cast<uchar>(c); };
  bool wild = false;
  for (; end - p >= 2 && lo_end - lo >= 2 && chars > 0; chars--) {
    // The pair after an escape is copied literally, even if it is a wildcard. An escape in the
    // last position has nothing to protect and goes on to the tests below.
    if (is(p, escape) && end - p >= 4) {
      p += 2;
      lo[0] = hi[0] = p[0];
      lo[1] = hi[1] = p[1];
      lo += 2;
      hi += 2;
      p += 2;
      continue;
    }
    // One open position does not end the fixed part: low takes the smallest sort character, high
    // the largest, and the scan goes on.
    if (is(p, one_char)) {
      lo[0] = static_cast<uchar>(cs->min_sort_char >> 8);
      lo[1] = static_cast<uchar>(cs->min_sort_char & 0xFF);
      hi[0] = static_cast<uchar>(cs->max_sort_char >> 8);
      hi[1] = static_cast<uchar>(cs->max_sort_char & 0xFF);
      lo += 2;
      hi += 2;
      p += 2;
      continue;
    }
    if (is(p, any_chars)) {
      wild = true;
      break;
    }
    if (contr && contr->flags && p[0] == 0 && contr->flags[p[1]] && end - p >= 4) {
      // The character may join with whatever the wildcard matches and then weigh differently, so
      // the bounds must stop before it.
      if (is(p + 2, one_char) || is(p + 2, any_chars)) {
        wild = true;
        break;
      }
      // The weights form a 64 by 64 grid over the bytes 0x40 to 0x7F. For 0x63 0x68 the index is
      // 35 * 64 + 40 = 2280; a zero there means the two do not combine.
      uchar c = p[1], c2 = p[3];
      if (p[2] == 0 && c >= 0x40 && c < 0x80 && c2 >= 0x40 && c2 < 0x80 &&
          contr->weights[(c - 0x40) * 64 + (c2 - 0x40)]) {
        // A contraction must go into the bounds whole; without room for both halves the rest is
        // left open.
        if (chars == 1 || lo_end - lo < 4) {
          wild = true;
          break;
        }
        memcpy(lo, p, 4);
        memcpy(hi, p, 4);
        lo += 4;
        hi += 4;
        p += 4;
        // The loop header takes off one more, so the two characters cost two.
        chars--;
        continue;
      }
    }
    lo[0] = hi[0] = p[0];
    lo[1] = hi[1] = p[1];
    lo += 2;
    hi += 2;
    p += 2;
  }
  // A pattern with only one_char wildcards also ends here: its bounds differ in content but have
  // the same length.
  if (!wild) {
    *low_length = *high_length = static_cast<size_t>(lo - reinterpret_cast<uchar *>(low));
    fill_pairs(lo, lo_end, 0x00, 0x20);
    fill_pairs(hi, hi_end, 0x00, 0x20);
    return 0;
  }
  *low_length = (cs->state & CHARSET_BINSORT)
                    ? static_cast<size_t>(lo - reinterpret_cast<uchar *>(low))
                    : room;
  *high_length = room;
  // The whole room is filled even where low_length covers only the fixed part, as it does for
  // binary-sorted collations.
  fill_pairs(lo, lo_end, 0x00, 0x00);
  fill_pairs(hi, hi_end, static_cast<uchar>(cs->max_sort_char >> 8),
             static_cast<uchar>(cs->max_sort_char & 0xFF));
  return 0;
}

// ---------------------------------------------------------------- ucs2_bin

static int bin_compare(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
                       size_t b_length, xo_bool b_is_prefix) {
  // Cutting a to the length of b makes a text that begins with b compare equal. A shorter a is
  // left alone and still comes out as less.
  if (b_is_prefix && a_length > b_length) a_length = b_length;
  const uchar *pa = a, *ea = a + a_length, *pb = b, *eb = b + b_length;
  while (pa < ea && pb < eb) {
    uint32_t ca, cb;
    int na = ucs2_decode(cs, &ca, pa, ea), nb = ucs2_decode(cs, &cb, pb, eb);
    if (na <= 0 || nb <= 0) return byte_diff(pa, ea, pb, eb);
    if (ca != cb) return ca > cb ? 1 : -1;
    pa += 2;
    pb += 2;
  }
  long d = static_cast<long>(ea - pa) - static_cast<long>(eb - pb);
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

static int bin_compare_padded(const CHARSET_INFO *, const uchar *a, size_t a_length, const uchar *b,
                              size_t b_length, xo_bool) {
  const uchar *pa = a, *ea = a + (a_length & ~size_t{1}), *pb = b,
              *eb = b + (b_length & ~size_t{1});
  for (; pa < ea && pb < eb; pa += 2, pb += 2) {
    uint32_t ca = uint32_t{pa[0]} << 8 | pa[1], cb = uint32_t{pb[0]} << 8 | pb[1];
    if (ca != cb) return ca > cb ? 1 : -1;
  }
  if (pa < ea) return padded_pairs(pa, ea);
  if (pb < eb) return -padded_pairs(pb, eb);
  return 0;
}

static size_t bin_sort_key(const CHARSET_INFO *, uchar *dst, size_t room, const uchar *src,
                           size_t length) {
  size_t n = length < room ? length : room;
  // The bytes are already in high-first order, so the text serves as its own key. The two buffers
  // may overlap, hence memmove.
  if (dst != src) memmove(dst, src, n);
  fill_pairs(dst + n, dst + room, 0x00, 0x20);
  return room;
}

static void bin_hash(const CHARSET_INFO *, const uchar *key, size_t length, uint32_t *nr1,
                     uint32_t *nr2) {
  // This also drops a lone last byte, which bin_compare_padded ignores too.
  length = trim_pairs(key, length);
  uint32_t h1 = *nr1, h2 = *nr2;
  for (size_t i = 0; i < length; i++) hash_fold(&h1, &h2, key[i]);
  *nr1 = h1;
  *nr2 = h2;
}

// The entries are matched to the fields by position alone. The two compares have the same
// signature, so swapping them would still compile.
extern const COLLATION_OPS collation_ops_ucs2_general = {nullptr,
                                                         general_compare,
                                                         general_compare_padded,
                                                         general_sort_key,
                                                         collation_sort_key_length,
                                                         ucs2_like_range,
                                                         general_wildcard,
                                                         ucs2_casecmp,
                                                         mb_find,
                                                         general_hash,
                                                         collation_propagate_true};

// Five entries differ from the table above: both compares, the sort key, the wildcard match and
// the hash.
extern const COLLATION_OPS collation_ops_ucs2_bin = {nullptr,
                                                     bin_compare,
                                                     bin_compare_padded,
                                                     bin_sort_key,
                                                     collation_sort_key_length,
                                                     ucs2_like_range,
                                                     bin_wildcard,
                                                     ucs2_casecmp,
                                                     mb_find,
                                                     bin_hash,
                                                     collation_propagate_true};

}  // namespace quarn
