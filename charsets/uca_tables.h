// The Unicode collations: the compiled default weights, the rule parser and the operation
// tables shared by every utf8 and ucs2 UCA collation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn.h"

namespace quarn::uca {

// Default weights (charsets/data/uca_weights.cc, generated): per page of 256 code points the
// number of weights each code point has (0: the page has none), and the pages themselves.
extern const unsigned char weight_lengths[256];
extern const uint16_t *const weight_table[256];

// Weight of U+0020, which pads the shorter string in padded comparisons and sort keys.
constexpr uint16_t kSpaceWeight = 0x0209;

// Parses a tailoring rule text into at most `max_rules` records. Returns the number of rules,
// or -1 with "<message> at '<text>'" in error (room bytes, NUL-terminated) on failure.
int parse_tailoring(const char *text, size_t length, TAILORING_RULE *rules, size_t max_rules,
                    char *error, size_t room);

// Builds a descriptor's weights from its tailoring text: true on failure (bad rules, a
// contraction the table cannot hold, lack of memory).
bool build_tailored_weights(CHARSET_INFO *cs, charset_alloc_fn alloc);

// LIKE ranges of the utf8 and ucs2 UCA collations (charsets/uca_like_range.cc).
xo_bool utf8_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                   int one_char, int any_chars, size_t room, char *low, char *high,
                   size_t *low_length, size_t *high_length);
xo_bool ucs2_range(const CHARSET_INFO *cs, const char *pattern, size_t length, int escape,
                   int one_char, int any_chars, size_t room, char *low, char *high,
                   size_t *low_length, size_t *high_length);

// Readies a Unicode descriptor: its pad character and byte classes, then its weights.
bool ready_collation(CHARSET_INFO *cs, charset_alloc_fn alloc);

}  // namespace quarn::uca

namespace quarn {
extern const COLLATION_OPS collation_ops_utf8_uca;
extern const COLLATION_OPS collation_ops_ucs2_uca;
}  // namespace quarn

// The compiled utf8 and ucs2 UCA descriptors, ended by an all-zero entry.
extern "C" CHARSET_INFO compiled_charsets_uca[];
