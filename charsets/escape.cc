// Escaping of arbitrary bytes for a quoted SQL literal, in a given character set: a well-formed
// multi-byte character is copied whole (its trail byte may be 0x5C or 0x27), so the escape
// never splits a character. Runs of bytes that need nothing go a word at a time, up to the
// first byte that needs a look; only that character is decoded or escaped.
#include "charsets/escape.h"

#include <string.h>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charsets/mb_cjk.h"
#include "charsets/mb_internal.h"
#include "quarn.h"

namespace quarn {
namespace {

using uchar = unsigned char;

// What follows the backslash for each byte that needs one (0 = the byte is copied).
constexpr uchar kEscapeOf[256] = {
    /* 0x00 */ '0', 0, 0,   0, 0, 0, 0, 0,    0, 0, 'n', 0, 0,    'r', 0, 0,
    /* 0x10 */ 0,   0, 0,   0, 0, 0, 0, 0,    0, 0, 'Z', 0, 0,    0,   0, 0,
    /* 0x20 */ 0,   0, '"', 0, 0, 0, 0, '\'', 0, 0, 0,   0, 0,    0,   0, 0,
    /* 0x30 */ 0,   0, 0,   0, 0, 0, 0, 0,    0, 0, 0,   0, 0,    0,   0, 0,
    /* 0x40 */ 0,   0, 0,   0, 0, 0, 0, 0,    0, 0, 0,   0, 0,    0,   0, 0,
    /* 0x50 */ 0,   0, 0,   0, 0, 0, 0, 0,    0, 0, 0,   0, '\\', 0,   0, 0,
};
static_assert(kEscapeOf[uchar('\\')] == '\\' && kEscapeOf[uchar('\'')] == '\'' &&
              kEscapeOf[uchar('L')] == 0);

// The word tests (the scan without SSE2) read the first byte of a word in its low bits.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

[[maybe_unused]] inline uint64_t load8(const uchar *p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Non-zero when some byte of v equals b (may also flag a neighbour of a true match, which only
// sends the word down the careful path).
[[maybe_unused]] inline uint64_t has_byte(uint64_t v, uchar b) {
  uint64_t x = v ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// Non-zero when a word holds a byte the backslash mode must look at: a control byte (0x00,
// 0x0A, 0x0D and 0x1A are among those below 0x20), '"', '\'', '\\', or (when multi-byte aware)
// any byte from 0x80.
[[maybe_unused]] inline uint64_t needs_care_backslash(uint64_t v, bool mb) {
  uint64_t below_space = (v - kOnes * 0x20) & ~v & kHighs;
  uint64_t m = below_space | has_byte(v, '"') | has_byte(v, '\'') | has_byte(v, '\\');
  if (mb) m |= v & kHighs;
  return m;
}

[[maybe_unused]] inline uint64_t needs_care_quotes(uint64_t v, bool mb) {
  uint64_t m = has_byte(v, '\'');
  if (mb) m |= v & kHighs;
  return m;
}

// The scan's block: 16 bytes with SSE2 (every x86-64 has it), else one machine word. care()
// has bit i set when byte i needs a look (exactly: the word tests' spurious flags only ever
// sit above a true one, and the scan uses the lowest).
#if defined(__SSE2__)
struct Block {
  static constexpr size_t kSize = 16;
  __m128i bytes;
  explicit Block(const uchar *p) : bytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) {}
  void store(uchar *out) const { _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes); }
  template <bool kBackslash>
  uint32_t care(bool mb) const {
    __m128i m = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\''));
    if (kBackslash) {
      m = _mm_or_si128(m, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
      // below 0x20 (0x00, 0x0A, 0x0D and 0x1A among them): unsigned min(v, 0x1F) == v
      m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
    }
    uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(m));
    if (mb) bits |= high();
    return bits;
  }
  // Bit i set when byte i is from 0x80.
  uint32_t high() const { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }
  // Bit i set when byte i lies in [first, last].
  uint32_t in_range(uchar first, uchar last) const {
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(first)));
    const __m128i above = _mm_subs_epu8(shifted, _mm_set1_epi8(static_cast<char>(last - first)));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())));
  }
  // The same for kCount ranges given as vectors of their first bytes and widths.
  template <uint32_t kCount>
  uint32_t in_ranges(const __m128i *first, const __m128i *width) const {
    __m128i any = _mm_setzero_si128();
    for (uint32_t i = 0; i < kCount; i++) {
      const __m128i above = _mm_subs_epu8(_mm_sub_epi8(bytes, first[i]), width[i]);
      any = _mm_or_si128(any, _mm_cmpeq_epi8(above, _mm_setzero_si128()));
    }
    return static_cast<uint32_t>(_mm_movemask_epi8(any));
  }
  static size_t first(uint32_t care) { return static_cast<size_t>(std::countr_zero(care)); }
};
#else
struct Block {
  static constexpr size_t kSize = 8;
  uint64_t bytes;
  explicit Block(const uchar *p) : bytes(load8(p)) {}
  void store(uchar *out) const { memcpy(out, &bytes, 8); }
  template <bool kBackslash>
  uint64_t care(bool mb) const {
    return kBackslash ? needs_care_backslash(bytes, mb) : needs_care_quotes(bytes, mb);
  }
  static size_t first(uint64_t care) { return static_cast<size_t>(std::countr_zero(care)) / 8; }
};
#endif

struct Walk {
  const CHARSET_INFO *cs;
  bool mb;                    // the set has multi-byte characters
  bool fast_ok;               // every byte below 0x80 is a character of its own
  bool utf8;                  // utf8's own rule, checked here without a call
  const TwoByteShape *shape;  // or the lead and trail bytes of a two-byte set
  bool blocks;  // whole blocks of multi-byte characters are checked at once (utf8, shapes)
#if defined(__SSE2__)
  // The shape's byte ranges as vectors of their first bytes and widths, made once per call;
  // a set with fewer ranges repeats its first, so that every block tests a fixed number.
  __m128i lead_first[2], lead_width[2], trail_first[3], trail_width[3];
#endif
};

// The length of the well-formed utf8 character at p (2 or 3), or 0: the same rule as utf8's
// valid_mbchar_len, inlined because escaping asks it for every non-ASCII character.
inline uint32_t utf8_length(const uchar *p, const uchar *end) {
  uchar c = p[0];
  if (c >= 0xC2 && c < 0xE0) return end - p >= 2 && (p[1] ^ 0x80) < 0x40 ? 2 : 0;
  if (c >= 0xE0 && c < 0xF0) {
    if (end - p < 3 || (p[1] ^ 0x80) >= 0x40 || (p[2] ^ 0x80) >= 0x40) return 0;
    return c == 0xE0 && p[1] < 0xA0 ? 0 : 3;
  }
  return 0;
}

Walk walk_of(const CHARSET_INFO *cs) {
  Walk w{cs, cs->charset_ops && cs->charset_ops->valid_mbchar_len, true, false, nullptr, false};
  if (w.mb) w.shape = two_byte_shape(cs->charset_ops);
  w.utf8 = w.mb && cs->charset_ops->valid_mbchar_len == utf8_valid_mbchar_len;
  // In ucs2 every byte may start a two-byte character: no shortcut over ASCII bytes.
  if (w.mb && cs->min_char_len > 1) w.fast_ok = false;
  w.blocks = w.fast_ok && (w.utf8 || w.shape != nullptr);
#if defined(__SSE2__)
  if (w.blocks && w.shape != nullptr) {
    const TwoByteShape &shape = *w.shape;
    for (uint32_t i = 0; i < 2; i++) {
      const TwoByteShape::Range r = shape.lead_ranges[i < shape.lead_range_count ? i : 0];
      w.lead_first[i] = _mm_set1_epi8(static_cast<char>(r.first));
      w.lead_width[i] = _mm_set1_epi8(static_cast<char>(r.last - r.first));
    }
    for (uint32_t i = 0; i < 3; i++) {
      const TwoByteShape::Range r = shape.trail_ranges[i < shape.trail_range_count ? i : 0];
      w.trail_first[i] = _mm_set1_epi8(static_cast<char>(r.first));
      w.trail_width[i] = _mm_set1_epi8(static_cast<char>(r.last - r.first));
    }
  }
#endif
  return w;
}

// The length of the well-formed multi-byte character at p for the sets whose rule is known
// here (two-byte shapes and utf8), else 0.
inline size_t known_length(const Walk &w, const uchar *p, const uchar *end) {
  if (w.shape) return w.shape->lead[*p] && end - p >= 2 && w.shape->trail[p[1]] ? 2 : 0;
  return w.utf8 ? utf8_length(p, end) : 0;
}

#if defined(__SSE2__)
// For a block that starts on a character boundary and holds bytes from 0x80, in utf8 or a
// two-byte set: the first position the careful path must see (16 when none), that is a byte to
// escape outside a character, a lead byte whose trail is not a valid one or lies past the
// block, or in utf8 any byte from 0x80 but those of a two-byte character. All positions are
// found at once, so the scan of a block of whole characters does not wait on its bytes.
inline uint32_t multibyte_stop(const Walk &w, const Block &block, uint32_t ascii_care) {
  uint32_t starts, trails;
  if (w.utf8) {
    // Two-byte lead bytes are never continuation bytes: each starts a character.
    starts = block.in_range(0xC2, 0xDF);
    trails = block.in_range(0x80, 0xBF);
    const uint32_t after = starts << 1;
    const uint32_t other_high = block.high() & ~(starts | trails);
    const uint32_t stray = (trails & ~after) | ((after & ~trails) >> 1);
    return static_cast<uint32_t>(std::countr_zero(ascii_care | other_high | stray | 0x10000u));
  }
  const uint32_t leads = block.in_ranges<2>(w.lead_first, w.lead_width);
  trails = block.in_ranges<3>(w.trail_first, w.trail_width);
  // A lead byte after a lead byte that starts a character is its trail: in a run of lead
  // bytes, characters start at the run's first byte and every second byte after it. The runs
  // that start at odd positions are found by a carry through each of them (adding its first
  // bit clears a run and nothing beyond it), so that no loop waits on the bytes.
  constexpr uint32_t kEven = 0x5555u, kOdd = 0xAAAAu;
  const uint32_t run_starts = leads & ~(leads << 1);
  const uint32_t odd_runs = leads & ~(leads + (run_starts & kOdd));
  starts = ((leads & ~odd_runs) & kEven) | (odd_runs & kOdd);
  const uint32_t after = starts << 1;
  const uint32_t stop = (ascii_care & ~after) | ((after & ~trails) >> 1);
  return static_cast<uint32_t>(std::countr_zero(stop | 0x10000u));
}
#endif

// Escapes the one character at p (p < end) into out, moving both past it; false when out
// lacks the room (nothing written then).
template <bool kBackslash>
inline bool escape_one(const Walk &w, const uchar *&p, const uchar *end, uchar *&out,
                       const uchar *limit) {
  const uchar c = *p;
  if (w.mb && (c >= 0x80 || !w.fast_ok)) {
    uint32_t n;
    if (w.shape)
      n = w.shape->lead[c] && end - p >= 2 && w.shape->trail[p[1]] ? 2 : 0;
    else if (w.utf8)
      n = utf8_length(p, end);
    else
      n = w.cs->charset_ops->valid_mbchar_len(w.cs, reinterpret_cast<const char *>(p),
                                              reinterpret_cast<const char *>(end));
    if (n > 0) {
      if (static_cast<size_t>(limit - out) < n) return false;
      for (uint32_t i = 0; i < n; i++) out[i] = p[i];  // a few bytes: no library call
      out += n;
      p += n;
      return true;
    }
    // A byte that would start a character the following bytes do not complete is escaped, so
    // that the server cannot join it with a following quote or backslash.
    if (kBackslash &&
        (w.shape ? w.shape->lead[c] : w.cs->charset_ops->lead_byte_len(w.cs, c) > 1)) {
      if (limit - out < 2) return false;
      out[0] = '\\';
      out[1] = c;
      out += 2;
      p++;
      return true;
    }
  }
  if (kBackslash ? kEscapeOf[c] != 0 : c == '\'') {
    if (limit - out < 2) return false;
    out[0] = kBackslash ? '\\' : '\'';
    out[1] = kBackslash ? kEscapeOf[c] : '\'';
    out += 2;
  } else {
    if (out >= limit) return false;
    *out++ = c;
  }
  p++;
  return true;
}

template <bool kBackslash>
size_t escape(const CHARSET_INFO *cs, char *to, size_t room, const char *from, size_t length) {
  const Walk w = walk_of(cs);
  const uchar *p = reinterpret_cast<const uchar *>(from), *end = p + length;
  uchar *out = reinterpret_cast<uchar *>(to);
  uchar *const limit = room ? out + (room - 1) : out + 2 * length;
  bool overflow = false;
  while (p < end) {
    if (w.fast_ok) {
      // Bytes below 0x80 that need nothing are characters of their own in these sets, even in
      // those whose trailing bytes include 0x5C or 0x27: the scan starts on a character
      // boundary and stops at the first byte from 0x80, so it never passes over the trailing
      // byte of a character it has not decoded. A block is stored whole and the output moves
      // past its clean bytes only; a well-formed character of the set that starts there and
      // ends within the block is already in place too, and the scan goes on behind it.
      while (static_cast<size_t>(end - p) >= Block::kSize &&
             static_cast<size_t>(limit - out) >= Block::kSize) {
        const Block block(p);
        const auto care = block.template care<kBackslash>(w.mb);
        block.store(out);
        if (care == 0) {
          out += Block::kSize;
          p += Block::kSize;
          continue;
        }
#if defined(__SSE2__)
        if (w.blocks && block.high() != 0) {
          const uint32_t stop = multibyte_stop(w, block, block.template care<kBackslash>(false));
          // The constant step when the block is whole: the next load then waits on a
          // predicted branch, not on the bytes of this block.
          if (stop == Block::kSize) [[likely]] {
            out += Block::kSize;
            p += Block::kSize;
            continue;
          }
          out += stop;
          p += stop;
          break;
        }
#endif
        const size_t clean = Block::first(care);
        out += clean;
        p += clean;
        const size_t n = w.mb && *p >= 0x80 ? known_length(w, p, end) : 0;
        if (n == 0 || clean + n > Block::kSize) break;
        out += n;
        p += n;
      }
      if (p >= end) break;
    }
    if (!escape_one<kBackslash>(w, p, end, out, limit)) {
      overflow = true;
      break;
    }
  }
  *out = 0;
  return overflow ? kEscapeOverflow : static_cast<size_t>(out - reinterpret_cast<uchar *>(to));
}

}  // namespace
}  // namespace quarn

extern "C" size_t escape_with_backslashes(const CHARSET_INFO *cs, char *to, size_t room,
                                          const char *from, size_t length) {
  return quarn::escape<true>(cs, to, room, from, length);
}

extern "C" size_t escape_quotes_by_doubling(const CHARSET_INFO *cs, char *to, size_t room,
                                            const char *from, size_t length) {
  return quarn::escape<false>(cs, to, room, from, length);
}

extern "C" uint32_t quarn_hex_string(char *to, const char *from, uint32_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(from);
  for (uint32_t i = 0; i < length; i++) {
    to[2 * i] = _dig_vec_upper[p[i] >> 4];
    to[2 * i + 1] = _dig_vec_upper[p[i] & 0xF];
  }
  to[2 * size_t{length}] = 0;
  return 2 * length;
}
