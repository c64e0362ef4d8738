// Readying a Unicode collation: its weight pages are the default ones, changed by its tailoring
// rules. A rule copies its base character's default weights to its own character and adds its
// level-1 difference to the first of them; a two-character rule fills the contraction table.
#include <string.h>

#include "charsets/mb_tables.h"
#include "charsets/uca_tables.h"

namespace quarn::uca {
namespace {

constexpr unsigned kMaxWeights = 8;

// Default weights of a code point (implicit ones where its page stores none); the count.
unsigned default_weights(uint32_t code, uint16_t out[kMaxWeights]) {
  // code must not exceed 0xFFFF, or page would run past the 256 entries; callers test a rule's
  // values before they call.
  unsigned page = code >> 8, length = weight_lengths[page];
  if (weight_table[page] == nullptr || length == 0) {
    uint32_t base = (code >= 0x4E00 && code <= 0x9FA5)   ? 0xFB40
                    : (code >= 0x3400 && code <= 0x4DB5) ? 0xFB80
                                                         : 0xFBC0;
    // The code's top bit goes into the first weight and its low 15 bits into the second. U+9FA5
    // gives 0xFB40 + 1 = 0xFB41 and 0x9FA5; U+4E00 gives 0xFB40 and 0x4E00 | 0x8000 = 0xCE00.
    out[0] = static_cast<uint16_t>(base + (code >> 15));
    out[1] = static_cast<uint16_t>((code | 0x8000) & 0xFFFF);
    return 2;
  }
  const uint16_t *w = weight_table[page] + (code & 0xFF) * length;
  unsigned n = 0;
  // A zero ends a row early, but a full row has none, so length must bound the loop too. A row
  // that starts with zero gives a count of 0.
  while (n < length && w[n] != 0) {
    out[n] = w[n];
    n++;
  }
  return n;
}

// Length a page needs to hold its default weights (implicit ones take two).
unsigned default_length(unsigned page) {
  return weight_table[page] != nullptr && weight_lengths[page] != 0 ? weight_lengths[page] : 2;
}

// Fills a 64 by 64 table for pairs of characters from 0x40 to 0x7F. A base with no weight or with
// several is refused, because a pair has room for one weight. Returns true on failure, with
// cs->contractions unchanged.
bool build_contractions(CHARSET_INFO *cs, charset_alloc_fn alloc, const TAILORING_RULE *rules,
                        int count) {
  CONTRACTIONS *c = static_cast<CONTRACTIONS *>(alloc(sizeof(CONTRACTIONS)));
  uint16_t *weights = static_cast<uint16_t *>(alloc(CONTRACTION_WEIGHTS_SIZE * sizeof(uint16_t)));
  unsigned char *flags = static_cast<unsigned char *>(alloc(256));
  if (c == nullptr || weights == nullptr || flags == nullptr) return true;
  memset(weights, 0, CONTRACTION_WEIGHTS_SIZE * sizeof(uint16_t));
  memset(flags, 0, 256);
  for (int i = 0; i < count; i++) {
    const TAILORING_RULE &r = rules[i];
    if (r.second_character == 0) continue;
    uint16_t base[kMaxWeights];
    if (r.base > 0xFFFF || default_weights(r.base, base) != 1) return true;
    if (r.character < 0x40 || r.character > 0x7F || r.second_character < 0x40 ||
        r.second_character > 0x7F) {
      return true;
    }
    // For the pair c, h (0x63, 0x68) the index is 35 * 64 + 40 = 2280.
    weights[(r.character - 0x40) * 64 + (r.second_character - 0x40)] =
        static_cast<uint16_t>(base[0] + r.level1_difference);
    flags[r.character] = flags[r.second_character] = 1;
  }
  c->weights = weights;
  c->flags = flags;
  cs->contractions = c;
  return false;
}

}  // namespace

bool build_tailored_weights(CHARSET_INFO *cs, charset_alloc_fn alloc) {
  if (cs->tailoring == nullptr) return true;
  if (cs->case_pages == nullptr) cs->case_pages = unicode_case_pages;
  TAILORING_RULE rules[TAILORING_MAX_RULES];
  char error[128];
  int count = parse_tailoring(cs->tailoring, strlen(cs->tailoring), rules, TAILORING_MAX_RULES,
                              error, sizeof error);
  if (count < 0) return true;
  // Without rules the descriptor shares the compiled tables, and nothing is allocated.
  if (count == 0) {
    cs->sort_order = weight_lengths;
    cs->weight_pages = weight_table;
    cs->contractions = nullptr;
    return false;
  }
  for (int i = 0; i < count; i++) {
    // the tables hold the Basic Multilingual Plane only
    if (rules[i].base > 0xFFFF || rules[i].character > 0xFFFF) return true;
  }

  unsigned char *lengths = static_cast<unsigned char *>(alloc(256));
  const uint16_t **pages = static_cast<const uint16_t **>(alloc(256 * sizeof(uint16_t *)));
  if (lengths == nullptr || pages == nullptr) return true;
  memcpy(lengths, weight_lengths, 256);
  bool owned[256] = {};
  // A page's length is the distance between its rows, so it must be final before any page is
  // filled. If the character's page stores 3 weights and its base's page 5, the page gets rows of
  // 5.
  for (int i = 0; i < count; i++) {
    if (rules[i].second_character != 0) continue;
    unsigned page = rules[i].character >> 8, need = default_length(rules[i].base >> 8);
    if (weight_table[page] == nullptr && need < 2) need = 2;  // its other code points: implicit
    if (need > lengths[page]) lengths[page] = static_cast<unsigned char>(need);
  }
  for (unsigned page = 0; page < 256; page++) pages[page] = nullptr;
  for (int i = 0; i < count; i++) {
    const TAILORING_RULE &r = rules[i];
    if (r.second_character != 0) continue;
    unsigned page = r.character >> 8, length = lengths[page];
    uint16_t *own = const_cast<uint16_t *>(pages[page]);
    // The first rule for a page makes a private copy, so the compiled tables stay unchanged; later
    // rules for that page write to the same copy.
    if (!owned[page]) {
      own = static_cast<uint16_t *>(alloc(256 * length * sizeof(uint16_t)));
      if (own == nullptr) return true;
      memset(own, 0, 256 * length * sizeof(uint16_t));
      // Rows are laid out again at the new width. Code points of a page without stored weights get
      // their two implicit weights written out.
      for (uint32_t cp = 0; cp < 256; cp++) {
        uint16_t w[kMaxWeights];
        unsigned n = default_weights(page << 8 | cp, w);
        memcpy(own + cp * length, w, (n < length ? n : length) * sizeof(uint16_t));
      }
      pages[page] = own;
      owned[page] = true;
    }
    // The base's weights are the default ones, even if an earlier rule changed that base. Of two
    // rules for one character, the later one stays.
    uint16_t w[kMaxWeights];
    unsigned n = default_weights(r.base, w);
    uint16_t *slot = own + (r.character & 0xFF) * length;
    memset(slot, 0, length * sizeof(uint16_t));
    memcpy(slot, w, (n < length ? n : length) * sizeof(uint16_t));
    slot[0] = static_cast<uint16_t>(slot[0] + r.level1_difference);
  }
  // Pages without a rule of their own keep pointing at the default ones, and their lengths were
  // not raised above.
  for (unsigned page = 0; page < 256; page++) {
    if (!owned[page]) pages[page] = weight_table[page];
  }

  bool any_contraction = false;
  for (int i = 0; i < count; i++) any_contraction |= rules[i].second_character != 0;
  cs->contractions = nullptr;
  if (any_contraction && build_contractions(cs, alloc, rules, count)) return true;
  // Set last, so a failure above leaves both old pointers in place.
  cs->sort_order = lengths;
  cs->weight_pages = pages;
  return false;
}

}  // namespace quarn::uca
