// Escaping arbitrary bytes in every connection character set, in both modes: the output stays
// within 2 * length + 1 bytes, and read back as the server reads a quoted literal it gives the
// input bytes exactly and ends only at its end. The first input byte picks set and mode.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "charsets/escape.h"
#include "charsets/mb_descriptors.h"
#include "tests/unit/charsets/escape/literal_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // the connection character sets: every compiled multi-byte one but ucs2
  const CHARSET_INFO *sets[32];
  size_t count = 0;
  for (size_t i = 0; i < quarn::charsets_multibyte_count && count < 32; i++)
    if (compiled_charsets_multibyte[i].min_char_len == 1)
      sets[count++] = &compiled_charsets_multibyte[i];
  const CHARSET_INFO *cs = sets[(data[0] >> 1) % count];
  bool backslash = data[0] & 1;
  std::string in(reinterpret_cast<const char *>(data + 1), size - 1);

  // exactly 2 * length + 1 bytes, so that ASan catches any write beyond them
  size_t room = 2 * in.size() + 1;
  char *out = static_cast<char *>(malloc(room));
  const char *from = in.empty() ? "" : in.data();
  size_t n = backslash ? escape_with_backslashes(cs, out, 0, from, in.size())
                       : escape_quotes_by_doubling(cs, out, 0, from, in.size());
  if (n > 2 * in.size() || out[n] != '\0') abort();
  std::string value;
  if (!escape_test::read_literal(cs, std::string(out, n), backslash, &value)) abort();
  if (value != in) abort();
  free(out);
  return 0;
}
