// Escaped text read back as the server reads a quoted literal gives the input bytes exactly,
// for every connection character set, in both modes (random inputs with a fixed seed, biased
// toward the bytes that matter: quotes, backslashes, lead and trail bytes).
#include <gtest/gtest.h>

#include <random>

#include "charsets/escape.h"
#include "charsets/mb_descriptors.h"
#include "literal_reader.h"

namespace {

TEST(EscapeRoundTrip, ServerReadsBackTheInputInBothModes) {
  std::mt19937 rng(20261218);
  const unsigned char interesting[] = {0x00, 0x0A, 0x0D, 0x1A, 0x22, 0x27, 0x5C, 0x40,
                                       0x7E, 0x80, 0x81, 0x8E, 0x8F, 0x95, 0xA1, 0xBF,
                                       0xC3, 0xE0, 0xE4, 0xEF, 0xF9, 0xFE, 0xFF, 'a'};
  for (size_t i = 0; i < quarn::charsets_multibyte_count; i++) {
    const CHARSET_INFO *cs = &compiled_charsets_multibyte[i];
    if (cs->min_char_len > 1) continue;  // ucs2 is never a connection character set
    for (int round = 0; round < 400; round++) {
      std::string in(rng() % 40, '\0');
      for (char &c : in)
        c = static_cast<char>(rng() % 3 ? interesting[rng() % sizeof interesting] : rng() % 256);
      for (bool backslash : {true, false}) {
        std::string out(2 * in.size() + 1, '\x7E');
        size_t n = backslash ? escape_with_backslashes(cs, out.data(), 0, in.data(), in.size())
                             : escape_quotes_by_doubling(cs, out.data(), 0, in.data(), in.size());
        ASSERT_LE(n, 2 * in.size());
        ASSERT_EQ(out[n], '\0');
        std::string value;
        ASSERT_TRUE(escape_test::read_literal(cs, out.substr(0, n), backslash, &value))
            << cs->collation_name << " mode " << backslash;
        ASSERT_EQ(value, in) << cs->collation_name << " mode " << backslash;
      }
    }
  }
}

}  // namespace
