// The weight scanner of the Unicode collations: turns a utf8 or ucs2 text into its stream of
// primary weights (contractions, expansions, ignorable characters and implicit weights of code
// points without stored weights).
#pragma once

#include "charsets/uca_tables.h"

namespace quarn::uca {

using uchar = unsigned char;

// The weight tables of a descriptor; one that is not readied yet weighs by the defaults.
struct Weights {
  const unsigned char *lengths;
  const uint16_t *const *pages;
  const CONTRACTIONS *contractions;

  explicit Weights(const CHARSET_INFO *cs)
      : lengths(cs->sort_order && cs->weight_pages ? cs->sort_order : weight_lengths),
        pages(cs->sort_order && cs->weight_pages ? cs->weight_pages : weight_table),
        contractions(cs->sort_order && cs->weight_pages ? cs->contractions : nullptr) {}

  // Stored weights of a code point (length in *count, 0 for a page without weights).
  const uint16_t *of(uint32_t code, unsigned *count) const {
    unsigned page = (code >> 8) & 0xFF;
    *count = pages[page] ? lengths[page] : 0;
    return *count ? pages[page] + (code & 0xFF) * *count : nullptr;
  }

  // Weight of a two-character unit, 0 when the pair is none.
  uint16_t contraction(uint32_t first, uint32_t second) const {
    if (first < 0x40 || first > 0x7F || second < 0x40 || second > 0x7F) return 0;
    return contractions->weights[(first - 0x40) * 64 + (second - 0x40)];
  }
};

// Whether two code points have equal stored weight strings (LIKE's test of two characters);
// a code point without stored weights equals no other.
inline bool same_stored_weights(const Weights &w, uint32_t a, uint32_t b) {
  unsigned na, nb;
  const uint16_t *wa = w.of(a, &na), *wb = w.of(b, &nb);
  if (wa == nullptr || wb == nullptr) return false;
  unsigned i = 0;
  for (; i < na && i < nb && wa[i] != 0; i++)
    if (wa[i] != wb[i]) return false;
  return (i == na || wa[i] == 0) && (i == nb || wb[i] == 0);
}

// First implicit weight of a code point without stored weights; the second is
// (code | 0x8000) & 0xFFFF.
inline uint16_t implicit_weight(uint32_t code) {
  uint32_t base = (code >= 0x4E00 && code <= 0x9FA5)   ? 0xFB40
                  : (code >= 0x3400 && code <= 0x4DB5) ? 0xFB80
                                                       : 0xFBC0;
  return static_cast<uint16_t>(base + (code >> 15));
}

// Reads one character: bytes used, or 0 at the end of the text or at a bad sequence.
struct Ucs2Decoder {
  static constexpr bool kPairs = true;
  unsigned operator()(const uchar *p, const uchar *e, uint32_t *code) const {
    if (e - p < 2) return 0;  // a final odd byte is never read
    *code = uint32_t{p[0]} << 8 | p[1];
    return 2;
  }
};
// utf8 through its decode_char, with ASCII read inline (the common case in most text).
struct CharsetDecoder {
  static constexpr bool kPairs = false;
  const CHARSET_INFO *cs;
  unsigned operator()(const uchar *p, const uchar *e, uint32_t *code) const {
    if (p >= e) return 0;
    if (*p < 0x80) {
      *code = *p;
      return 1;
    }
    int n = cs->charset_ops->decode_char(cs, code, p, e);
    return n > 0 ? static_cast<unsigned>(n) : 0;
  }
};

template <class Decoder>
class Scanner {
 public:
  Scanner(const Weights &w, Decoder decode, const uchar *text, size_t length)
      : w_(w), decode_(decode), p_(text), end_(text + length) {}

  // The next weight, or -1 at the end of the text.
  int next() {
    if (pending_ != pending_end_ && *pending_ != 0) return *pending_++;
    for (;;) {
      uint32_t code;
      unsigned n = decode_(p_, end_, &code);
      if (n == 0) return -1;
      p_ += n;
      if (w_.contractions && code >= 0x40 && code <= 0x7F) {
        uint32_t second;
        unsigned m = decode_(p_, end_, &second);
        if (m != 0) {
          uint16_t unit = w_.contraction(code, second);
          if (unit != 0) {
            p_ += m;
            pending_ = pending_end_ = nullptr;
            return unit;
          }
        }
      }
      unsigned count;
      const uint16_t *weights = w_.of(code, &count);
      if (weights == nullptr) {
        implicit_[0] = static_cast<uint16_t>((code | 0x8000) & 0xFFFF);
        pending_ = implicit_;
        pending_end_ = implicit_ + 1;
        return implicit_weight(code);
      }
      if (weights[0] == 0) continue;  // ignorable
      pending_ = weights + 1;
      pending_end_ = weights + count;
      return weights[0];
    }
  }

 private:
  const Weights &w_;
  Decoder decode_;
  const uchar *p_;
  const uchar *end_;
  const uint16_t *pending_ = nullptr;
  const uint16_t *pending_end_ = nullptr;
  uint16_t implicit_[1] = {0};
};

}  // namespace quarn::uca
