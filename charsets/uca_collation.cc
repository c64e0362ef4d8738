// Collation operations of the Unicode (UCA) collations of utf8 and ucs2: comparisons, sort keys,
// hashing and LIKE matching over primary weights. Accents and case are ignored.
#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "charsets/mb_ucs2.h"
#include "charsets/mb_wildcard.h"
#include "charsets/uca_scanner.h"

namespace quarn::uca {
namespace {

template <class D>
D decoder_for(const CHARSET_INFO *cs);
template <>
Ucs2Decoder decoder_for<Ucs2Decoder>(const CHARSET_INFO *) {
  return {};
}
template <>
CharsetDecoder decoder_for<CharsetDecoder>(const CHARSET_INFO *cs) {
  return {cs};
}

// Steps both scanners over their equal weights: wa and wb get the first pair that differs, or
// -1 and -1 when both texts end together.
template <class D>
void skip_equal_weights(Scanner<D> &sa, Scanner<D> &sb, int *wa, int *wb) {
  do {
    *wa = sa.next();
    *wb = sb.next();
  } while (*wa == *wb && *wa != -1);
}

template <class D>
int compare(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
            size_t b_length, xo_bool b_is_prefix) {
  Weights w(cs);
  Scanner<D> sa(w, decoder_for<D>(cs), a, a_length), sb(w, decoder_for<D>(cs), b, b_length);
  int wa, wb;
  skip_equal_weights(sa, sb, &wa, &wb);
  if (b_is_prefix && wb == -1) return 0;
  return wa - wb;
}

// The rest of the longer string against spaces: the first weight that is not the space's
// decides.
template <class D>
int rest_against_space(Scanner<D> &s, int first) {
  for (int w = first; w != -1; w = s.next()) {
    if (w != kSpaceWeight) return w - kSpaceWeight;
  }
  return 0;
}

template <class D>
int compare_padded(const CHARSET_INFO *cs, const uchar *a, size_t a_length, const uchar *b,
                   size_t b_length, xo_bool) {
  Weights w(cs);
  Scanner<D> sa(w, decoder_for<D>(cs), a, a_length), sb(w, decoder_for<D>(cs), b, b_length);
  int wa, wb;
  skip_equal_weights(sa, sb, &wa, &wb);
  if (wa != -1 && wb != -1) return wa - wb;
  if (wa != -1) return rest_against_space(sa, wa);
  if (wb != -1) return -rest_against_space(sb, wb);
  return 0;
}

template <class D>
size_t sort_key(const CHARSET_INFO *cs, uchar *dst, size_t room, const uchar *src, size_t length) {
  Weights w(cs);
  Scanner<D> s(w, decoder_for<D>(cs), src, length);
  uchar *out = dst, *even_end = dst + (room & ~size_t{1});
  while (out != even_end) {
    int weight = s.next();
    if (weight == -1) break;
    out[0] = static_cast<uchar>(weight >> 8);
    out[1] = static_cast<uchar>(weight & 0xFF);
    out += 2;
  }
  for (; out != even_end; out += 2) {
    out[0] = kSpaceWeight >> 8;
    out[1] = kSpaceWeight & 0xFF;
  }
  if (room & 1) *out = 0x00;
  return room;
}

template <class D>
void hash(const CHARSET_INFO *cs, const uchar *key, size_t length, uint32_t *nr1, uint32_t *nr2) {
  length = cs->charset_ops->trimmed_length(cs, reinterpret_cast<const char *>(key), length);
  Weights w(cs);
  Scanner<D> s(w, decoder_for<D>(cs), key, length);
  uint32_t h1 = *nr1, h2 = *nr2;
  for (int weight = s.next(); weight != -1; weight = s.next()) {
    hash_fold(&h1, &h2, static_cast<uint32_t>(weight) >> 8);
    hash_fold(&h1, &h2, static_cast<uint32_t>(weight) & 0xFF);
  }
  *nr1 = h1;
  *nr2 = h2;
}

// ---------------------------------------------------------------- LIKE matching

// One character of a text or pattern: its code point (compared with the escape and the
// wildcards; a byte that starts no character is marked so that it equals none of them) and its
// byte length (>= 1).
struct Unit {
  uint32_t raw;
  unsigned length;
  bool decoded;
};
constexpr uint32_t kUndecodable = 0x1000000;

template <class D>
struct Matcher {
  Weights w;
  D decode;

  Unit read(const uchar *p, const uchar *e) const {
    uint32_t code;
    unsigned n = decode(p, e, &code);
    if (n == 0) return {kUndecodable | p[0], 1, false};
    return {code, n, true};
  }

  // Two characters match when their weight strings are equal; characters without stored
  // weights (and undecodable bytes) match only themselves.
  bool same(const Unit &a, const Unit &b) const {
    if (a.raw == b.raw) return true;
    return a.decoded && b.decoded && same_stored_weights(w, a.raw, b.raw);
  }

  // 0 on match, 1 on mismatch, -1 when no later start can match either.
  int match(const uchar *str, const uchar *str_end, const uchar *wild, const uchar *wild_end,
            uint32_t escape, uint32_t w_one, uint32_t w_many) const {
    auto reader = [this](const uchar *p, const uchar *e) { return read(p, e); };
    auto matches = [this](const Unit &a, const Unit &b) { return same(a, b); };
    return wildcard_match(reader, matches, str, str_end, wild, wild_end, escape, w_one, w_many);
  }
};

template <class D>
int wildcard_compare(const CHARSET_INFO *cs, const char *text, const char *text_end,
                     const char *pattern, const char *pattern_end, int escape, int one_char,
                     int any_chars) {
  Matcher<D> m{Weights(cs), decoder_for<D>(cs)};
  if (D::kPairs) {
    // as everywhere in ucs2, a final odd byte of the text or the pattern is no character
    text_end -= (text_end - text) & 1;
    pattern_end -= (pattern_end - pattern) & 1;
  }
  return m.match(reinterpret_cast<const uchar *>(text), reinterpret_cast<const uchar *>(text_end),
                 reinterpret_cast<const uchar *>(pattern),
                 reinterpret_cast<const uchar *>(pattern_end), static_cast<uchar>(escape),
                 static_cast<uchar>(one_char), static_cast<uchar>(any_chars));
}

xo_bool collation_init(CHARSET_INFO *cs, charset_alloc_fn alloc) {
  return ready_collation(cs, alloc);
}

}  // namespace
}  // namespace quarn::uca

namespace quarn {

// Turkish readies its own case pages first (charsets/uca_descriptors.cc).
xo_bool uca_turkish_init(CHARSET_INFO *cs, charset_alloc_fn alloc);

#define UCA_COLLATION_OPS(name, init, D, like_range)                \
  extern const COLLATION_OPS name = {init,                          \
                                     uca::compare<uca::D>,          \
                                     uca::compare_padded<uca::D>,   \
                                     uca::sort_key<uca::D>,         \
                                     collation_sort_key_length,     \
                                     like_range,                    \
                                     uca::wildcard_compare<uca::D>, \
                                     nullptr,                       \
                                     mb_find,                       \
                                     uca::hash<uca::D>,             \
                                     collation_propagate_false};

UCA_COLLATION_OPS(collation_ops_utf8_uca, uca::collation_init, CharsetDecoder, uca::utf8_range)
UCA_COLLATION_OPS(collation_ops_ucs2_uca, uca::collation_init, Ucs2Decoder, uca::ucs2_range)
UCA_COLLATION_OPS(collation_ops_utf8_uca_turkish, uca_turkish_init, CharsetDecoder, uca::utf8_range)
UCA_COLLATION_OPS(collation_ops_ucs2_uca_turkish, uca_turkish_init, Ucs2Decoder, uca::ucs2_range)

#undef UCA_COLLATION_OPS

}  // namespace quarn
