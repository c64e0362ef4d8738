// Byte structure and Unicode conversion of the East Asian sets: big5, cp932, sjis, euckr,
// gb2312, gbk (one or two bytes) and ujis, eucjpms (one to three bytes).
#include "charsets/mb_cjk.h"

#include "charsets/mb_internal.h"
#include "charsets/mb_tables.h"

namespace quarn {
namespace {

// Supplies, for each East Asian set, the functions that measure, check, decode and encode its
// characters, and gathers them into one constant operation table per set. The two-byte sets give
// only their byte ranges and a code table to shared templates, while the EUC-JP pair has its own
// length and validity functions. Decoding and the well-formed walk call back through
// cs->charset_ops for the length and validity of a character, so the descriptor passed in must
// carry the operation table that belongs to the same set. The byte ranges are also expanded at
// compile time into lookup shapes, which two_byte_shape() hands out by the address of the
// operation table.
constexpr bool in(uchar b, uchar lo, uchar hi) { return b >= lo && b <= hi; }

// Each set: which bytes lead a two-byte character, which bytes may follow them, and its table.
struct Big5 {
  static constexpr bool lead(uchar b) { return in(b, 0xA1, 0xF9); }
  // The low trail range includes 0x5C, the backslash, so a byte that looks like ASCII can be the
  // second half of a character: 0xA1 0x5C is one character here.
  static constexpr bool trail(uchar b) { return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE); }
  static const MbCodeTable &table() { return mb_table_big5; }
};
struct Cp932 {
  static constexpr bool lead(uchar b) { return in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC); }
  static constexpr bool trail(uchar b) { return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC); }
  static const MbCodeTable &table() { return mb_table_cp932; }
};
// Inherits the byte ranges of Cp932 and hides only table(), so both sets split text into
// characters identically and differ in the Unicode mapping alone.
struct Sjis : Cp932 {
  static const MbCodeTable &table() { return mb_table_sjis; }
};
struct Euckr {
  static constexpr bool lead(uchar b) { return in(b, 0x81, 0xFE); }
  // ASCII letters may be trail bytes here, but digits, quotes and the backslash may not.
  static constexpr bool trail(uchar b) {
    return in(b, 0x41, 0x5A) || in(b, 0x61, 0x7A) || in(b, 0x81, 0xFE);
  }
  static const MbCodeTable &table() { return mb_table_euckr; }
};
struct Gb2312 {
  static constexpr bool lead(uchar b) { return in(b, 0xA1, 0xF7); }
  // Lead and trail bytes are all above 0x7F, so an ASCII byte is never part of a two-byte
  // character in this set.
  static constexpr bool trail(uchar b) { return in(b, 0xA1, 0xFE); }
  static const MbCodeTable &table() { return mb_table_gb2312; }
};
struct Gbk {
  static constexpr bool lead(uchar b) { return in(b, 0x81, 0xFE); }
  static constexpr bool trail(uchar b) { return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFE); }
  static const MbCodeTable &table() { return mb_table_gbk; }
};

template <class S>
uint32_t two_valid(const CHARSET_INFO *, const char *pos, const char *end) {
  // 0 means that no complete multi-byte character starts here. It is the answer for ASCII, for a
  // bad pair and for a character cut off by end alike, so callers that care must tell these apart
  // themselves.
  if (end - pos < 2) return 0;
  return S::lead(static_cast<uchar>(pos[0])) && S::trail(static_cast<uchar>(pos[1])) ? 2 : 0;
}

template <class S>
uint32_t two_lead_len(const CHARSET_INFO *, uint32_t byte) {
  // The range test comes before the cast, which would otherwise turn 0x1A1 into the lead byte
  // 0xA1. A result of 1 covers ASCII and also bytes that lead nothing, so it does not prove that
  // the byte is valid.
  return byte < 256 && S::lead(static_cast<uchar>(byte)) ? 2 : 1;
}

// EUC-JP (ujis, eucjpms): 0x8E + half-width katakana, 0x8F + two bytes, or two bytes A1..FE.
uint32_t eucjp_valid(const CHARSET_INFO *, const char *pos, const char *end) {
  if (end - pos < 2) return 0;
  uchar a = static_cast<uchar>(pos[0]), b = static_cast<uchar>(pos[1]);
  if (a == 0x8E) return in(b, 0xA1, 0xDF) ? 2 : 0;
  if (a == 0x8F) {
    // The third byte may be read only after this test, since the check at the top guarantees just
    // two.
    if (end - pos < 3) return 0;
    return in(b, 0xA1, 0xFE) && in(static_cast<uchar>(pos[2]), 0xA1, 0xFE) ? 3 : 0;
  }
  return in(a, 0xA1, 0xFE) && in(b, 0xA1, 0xFE) ? 2 : 0;
}

// Judges by the first byte alone and must agree with eucjp_valid on the length, because
// table_decode treats a difference between the two as a bad sequence.
uint32_t eucjp_lead_len(const CHARSET_INFO *, uint32_t byte) {
  if (byte == 0x8F) return 3;
  if (byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE)) return 2;
  return 1;
}

// The block is a rectangle with one row per lead byte and one column per trail byte. With lead_lo
// 0xA1 and trails 0xA1..0xFE a row has 94 entries, so the pair 0xA2 0xA3 is at 1 * 94 + 2 = 96.
// Pairs outside the rectangle give 0, the same value as a hole inside it.
inline uint16_t block_lookup(const MbDecodeBlock &b, uchar lead, uchar trail) {
  if (!b.codes || lead < b.lead_lo || lead > b.lead_hi || trail < b.trail_lo || trail > b.trail_hi)
    return 0;
  return b.codes[(lead - b.lead_lo) * (b.trail_hi - b.trail_lo + 1) + (trail - b.trail_lo)];
}

// Decodes with the set's table once the byte structure is known to be sound.
int table_decode(const CHARSET_INFO *cs, const MbCodeTable &t, uint32_t *code, const uchar *pos,
                 const uchar *end) {
  if (pos >= end) return CHARSET_END_OF_INPUT;
  uchar b = pos[0];
  // ASCII bytes map to themselves in all these sets and never reach the tables.
  if (b < 0x80) {
    *code = b;
    return 1;
  }
  uint32_t need = cs->charset_ops->lead_byte_len(cs, b);
  if (need == 1) {
    // A high byte that leads nothing is valid only if the set defines it as a single character; 0
    // in the table marks it as undefined.
    if (!t.single[b]) return CHARSET_BAD_SEQUENCE;
    *code = t.single[b];
    return 1;
  }
  // This must precede the validity check, which returns 0 for a cut-off character too. In this
  // order a lone 0x8F in ujis is reported as too short, with 3 bytes needed, and not as a bad
  // sequence.
  if (end - pos < static_cast<ptrdiff_t>(need)) return CHARSET_TOO_SHORT(static_cast<int>(need));
  uint32_t n = cs->charset_ops->valid_mbchar_len(cs, reinterpret_cast<const char *>(pos),
                                                 reinterpret_cast<const char *>(pos + need));
  if (n != need) return CHARSET_BAD_SEQUENCE;
  // In a three-byte character the first byte is the fixed prefix 0x8F, so only the two bytes after
  // it select the entry.
  uint16_t u = n == 3 ? block_lookup(t.three, pos[1], pos[2]) : block_lookup(t.two, pos[0], pos[1]);
  // The byte structure was sound, but the set assigns no character to this pair.
  if (!u) return CHARSET_BAD_SEQUENCE;
  *code = u;
  return static_cast<int>(n);
}

int table_encode(const MbCodeTable &t, bool eucjp, uint32_t code, uchar *pos, uchar *end) {
  if (code < 0x80) {
    if (pos >= end) return CHARSET_TOO_SHORT(1);
    *pos = static_cast<uchar>(code);
    return 1;
  }
  // Returns 0 for a code the set cannot express. The decoding tables yield 16-bit values, so
  // nothing above 0xFFFF can have come from them.
  if (code > 0xFFFF) return 0;
  // Binary search for the first entry not below code, which requires enc_unicode to be in
  // ascending order. enc_code runs parallel to it and is read at the same index.
  uint32_t lo = 0, hi = t.enc_count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (t.enc_unicode[mid] < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  // When code is above every entry, lo equals enc_count, so the bound has to be tested before the
  // entry is read.
  if (lo == t.enc_count || t.enc_unicode[lo] != code) return 0;
  uint16_t c = t.enc_code[lo];
  uchar bytes[3];
  int n;
  if (c < 0x100) {
    bytes[0] = static_cast<uchar>(c);
    n = 1;
  } else if (eucjp && c < 0x8000) {
    // The table stores three-byte EUC-JP characters as 16 bits with the top bit clear, which sets
    // them apart from two-byte ones, whose lead byte is at least 0x8E. The prefix and the high
    // bits are put back here: 0x3021 becomes 0x8F 0xB0 0xA1.
    bytes[0] = 0x8F;
    bytes[1] = static_cast<uchar>((c >> 8) | 0x80);
    bytes[2] = static_cast<uchar>((c & 0xFF) | 0x80);
    n = 3;
  } else {
    bytes[0] = static_cast<uchar>(c >> 8);
    bytes[1] = static_cast<uchar>(c & 0xFF);
    n = 2;
  }
  // The bytes were assembled locally, so the output is untouched when they do not fit, and the
  // result tells how many are needed.
  if (end - pos < n) return CHARSET_TOO_SHORT(n);
  for (int i = 0; i < n; i++) pos[i] = bytes[i];
  return n;
}

// Gives table_decode the signature of the operation table by fixing the code table at compile
// time; the wrappers below do the same for encoding and for the EUC-JP sets.
template <class S>
int two_decode(const CHARSET_INFO *cs, uint32_t *code, const uchar *pos, const uchar *end) {
  return table_decode(cs, S::table(), code, pos, end);
}
template <class S>
int two_encode(const CHARSET_INFO *, uint32_t code, uchar *pos, uchar *end) {
  return table_encode(S::table(), false, code, pos, end);
}

int ujis_decode(const CHARSET_INFO *cs, uint32_t *code, const uchar *pos, const uchar *end) {
  return table_decode(cs, mb_table_ujis, code, pos, end);
}
int ujis_encode(const CHARSET_INFO *, uint32_t code, uchar *pos, uchar *end) {
  return table_encode(mb_table_ujis, true, code, pos, end);
}
int eucjpms_decode(const CHARSET_INFO *cs, uint32_t *code, const uchar *pos, const uchar *end) {
  return table_decode(cs, mb_table_eucjpms, code, pos, end);
}
int eucjpms_encode(const CHARSET_INFO *, uint32_t code, uchar *pos, uchar *end) {
  return table_encode(mb_table_eucjpms, true, code, pos, end);
}

// Longest well-formed prefix: ASCII, a single byte the set defines, or a whole multi-byte
// character; the first other byte stops the walk and sets the error flag.
size_t cjk_well_formed_len(const CHARSET_INFO *cs, const MbCodeTable &t, const char *begin,
                           const char *end, size_t max_chars, int *error) {
  const char *p = begin;
  *error = 0;
  // max_chars counts characters while the result counts bytes. Reaching the limit or the end
  // leaves the error flag at 0.
  for (; max_chars > 0 && p < end; max_chars--) {
    uchar b = static_cast<uchar>(*p);
    if (b < 0x80) {
      p++;
      continue;
    }
    uint32_t n = cs->charset_ops->valid_mbchar_len(cs, p, end);
    if (n) {
      p += n;
      continue;
    }
    // The length test keeps a lead byte with a bad or missing trail from passing as a single
    // character. Such a byte ends the walk with the error flag set, even when it is merely the
    // last byte of the input.
    if (cs->charset_ops->lead_byte_len(cs, b) == 1 && t.single[b]) {
      p++;
      continue;
    }
    *error = 1;
    break;
  }
  return static_cast<size_t>(p - begin);
}

template <class S>
size_t two_well_formed(const CHARSET_INFO *cs, const char *b, const char *e, size_t n, int *err) {
  return cjk_well_formed_len(cs, S::table(), b, e, n, err);
}
size_t ujis_well_formed(const CHARSET_INFO *cs, const char *b, const char *e, size_t n, int *err) {
  return cjk_well_formed_len(cs, mb_table_ujis, b, e, n, err);
}
size_t eucjpms_well_formed(const CHARSET_INFO *cs, const char *b, const char *e, size_t n,
                           int *err) {
  return cjk_well_formed_len(cs, mb_table_eucjpms, b, e, n, err);
}

// Works for sets where a two-byte character fills two cells and a single byte one, so the byte
// count is already the cell count.
size_t bytes_display_cells(const CHARSET_INFO *, const char *begin, const char *end) {
  return static_cast<size_t>(end - begin);
}

// sjis, cp932: a byte 0x80..0xA0 or 0xE0..0xFF starts a two-byte character of two cells.
size_t sjis_display_cells(const CHARSET_INFO *, const char *begin, const char *end) {
  size_t cells = 0;
  for (const char *p = begin; p < end;) {
    uchar b = static_cast<uchar>(*p);
    if (in(b, 0x80, 0xA0) || b >= 0xE0) {
      cells += 2;
      // A lead byte at the very end still counts two cells, but the step is cut to one byte so
      // that p stops at end. The bytes 0x81 0x40 0xB1 0x41 give 2 + 1 + 1 = 4 cells.
      p += end - p >= 2 ? 2 : 1;
    } else {
      cells += 1;
      p++;
    }
  }
  return cells;
}

// ujis, eucjpms: 0x8E + one byte is one cell, 0x8F + two bytes two cells, other high bytes
// start two-byte characters of two cells.
size_t eucjp_display_cells(const CHARSET_INFO *, const char *begin, const char *end) {
  size_t cells = 0;
  for (const char *p = begin; p < end;) {
    uchar b = static_cast<uchar>(*p);
    size_t step = 1;
    if (b < 0x80) {
      cells += 1;
    } else if (b == 0x8E) {
      cells += 1;
      step = 2;
    } else if (b == 0x8F) {
      cells += 2;
      step = 3;
    } else {
      cells += 2;
      step = 2;
    }
    // The step is cut at the end of the text, after the full width has been counted: a lone 0x8F
    // in last place adds two cells and moves one byte.
    p += static_cast<size_t>(end - p) < step ? static_cast<size_t>(end - p) : step;
  }
  return cells;
}

// The runs of set entries of a 256-entry table; a count past 3 when there are more than fit.
constexpr void ranges_of(const bool (&set)[256], TwoByteShape::Range (&ranges)[3],
                         unsigned char &count) {
  count = 0;
  for (int b = 0; b < 256; b++) {
    // Only the first byte of a run passes. This also skips the rest of a run already recorded, as
    // b itself advances by just one.
    if (!set[b] || (b > 0 && set[b - 1])) continue;
    // The count of 4 marks the overflow and makes the static_assert below fail, instead of writing
    // past the three slots.
    if (count == 3) {
      count = 4;
      return;
    }
    int last = b;
    while (last < 255 && set[last + 1]) last++;
    ranges[count++] = {static_cast<uchar>(b), static_cast<uchar>(last)};
  }
}

template <class S>
constexpr TwoByteShape shape_of() {
  TwoByteShape t{};
  for (int b = 0; b < 256; b++) {
    t.lead[b] = S::lead(static_cast<uchar>(b));
    t.trail[b] = S::trail(static_cast<uchar>(b));
  }
  ranges_of(t.lead, t.lead_ranges, t.lead_range_count);
  ranges_of(t.trail, t.trail_ranges, t.trail_range_count);
  return t;
}

constexpr TwoByteShape big5_shape = shape_of<Big5>(), sjis_shape = shape_of<Cp932>(),
                       euckr_shape = shape_of<Euckr>(), gb2312_shape = shape_of<Gb2312>(),
                       gbk_shape = shape_of<Gbk>();
// Three trail runs are the capacity of the array; lead runs are held to two, which is tighter than
// the array requires. A new set with more runs stops the build here.
static_assert(big5_shape.trail_range_count <= 3 && sjis_shape.trail_range_count <= 3 &&
              euckr_shape.trail_range_count <= 3 && gb2312_shape.trail_range_count <= 3 &&
              gbk_shape.trail_range_count <= 3 && big5_shape.lead_range_count <= 2 &&
              sjis_shape.lead_range_count <= 2 && euckr_shape.lead_range_count <= 2 &&
              gb2312_shape.lead_range_count <= 2 && gbk_shape.lead_range_count <= 2);

}  // namespace

// Slots 15..26 are the number operations every character set shares.
#define MB_NUMBER_OPS                                                                           \
  charset_format, charset_long10_to_text, charset_longlong10_to_text, charset_8bit_fill,        \
      charset_parse_long, charset_parse_ulong, charset_parse_longlong, charset_parse_ulonglong, \
      charset_parse_double, charset_parse_longlong10, charset_parse_ulonglong10_rounded,        \
      charset_scan

// The entries are positional and must follow the member order of CHARSET_OPS. The cell counter is
// a parameter because sjis and cp932 have high single bytes one cell wide, next to two-byte
// characters of two cells.
#define MB_TWO_BYTE_OPS(S, cells)                                                              \
  {                                                                                            \
    nullptr, two_valid<S>, two_lead_len<S>, mb_char_count, mb_char_offset, two_well_formed<S>, \
        charset_8bit_trimmed_length, cells, two_decode<S>, two_encode<S>, mb_char_class,       \
        mb_upper_str, mb_lower_str, mb_upper, mb_lower, MB_NUMBER_OPS                          \
  }

extern const CHARSET_OPS charset_ops_big5 = MB_TWO_BYTE_OPS(Big5, bytes_display_cells);
extern const CHARSET_OPS charset_ops_cp932 = MB_TWO_BYTE_OPS(Cp932, sjis_display_cells);
extern const CHARSET_OPS charset_ops_sjis = MB_TWO_BYTE_OPS(Sjis, sjis_display_cells);
extern const CHARSET_OPS charset_ops_euckr = MB_TWO_BYTE_OPS(Euckr, bytes_display_cells);
extern const CHARSET_OPS charset_ops_gb2312 = MB_TWO_BYTE_OPS(Gb2312, bytes_display_cells);
extern const CHARSET_OPS charset_ops_gbk = MB_TWO_BYTE_OPS(Gbk, bytes_display_cells);

// Shares its byte structure with eucjpms; the two tables differ only in the well-formed, decode
// and encode entries, which choose the code table.
extern const CHARSET_OPS charset_ops_ujis = {nullptr,
                                             eucjp_valid,
                                             eucjp_lead_len,
                                             mb_char_count,
                                             mb_char_offset,
                                             ujis_well_formed,
                                             charset_8bit_trimmed_length,
                                             eucjp_display_cells,
                                             ujis_decode,
                                             ujis_encode,
                                             mb_char_class,
                                             mb_upper_str,
                                             mb_lower_str,
                                             mb_upper,
                                             mb_lower,
                                             MB_NUMBER_OPS};
extern const CHARSET_OPS charset_ops_eucjpms = {nullptr,
                                                eucjp_valid,
                                                eucjp_lead_len,
                                                mb_char_count,
                                                mb_char_offset,
                                                eucjpms_well_formed,
                                                charset_8bit_trimmed_length,
                                                eucjp_display_cells,
                                                eucjpms_decode,
                                                eucjpms_encode,
                                                mb_char_class,
                                                mb_upper_str,
                                                mb_lower_str,
                                                mb_upper,
                                                mb_lower,
                                                MB_NUMBER_OPS};

// Recognises a set by the address of its operation table, not by its content, so a copied table
// gets null. Null also comes back for the EUC-JP sets, whose characters may be three bytes long,
// and callers must then go character by character.
const TwoByteShape *two_byte_shape(const CHARSET_OPS *ops) {
  if (ops == &charset_ops_big5) return &big5_shape;
  // One shape serves both sets because Sjis takes its lead and trail ranges from Cp932.
  if (ops == &charset_ops_sjis || ops == &charset_ops_cp932) return &sjis_shape;
  if (ops == &charset_ops_euckr) return &euckr_shape;
  if (ops == &charset_ops_gb2312) return &gb2312_shape;
  if (ops == &charset_ops_gbk) return &gbk_shape;
  return nullptr;
}

}  // namespace quarn
