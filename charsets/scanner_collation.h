// Comparison and sort key of the collations that read a text as a stream of weights through a
// scanner (latin2_czech_cs, cp1250_czech_cs): Scanner(bytes, length) and next() giving the next
// weight, 0 once every level is read.
#pragma once

#include <stddef.h>
#include <string.h>

#include "charsets/sbcs.h"
#include "quarn/charset.h"

namespace quarn {

template <class Scanner>
int scanner_compare(const unsigned char *a, size_t a_length, const unsigned char *b,
                    size_t b_length, xo_bool b_is_prefix) {
  if (b_is_prefix && a_length > b_length) a_length = b_length;
  Scanner x(a, a_length), y(b, b_length);
  for (;;) {
    int va = x.next(), vb = y.next();
    if (va != vb) return va - vb;
    if (va == 0) return 0;
  }
}

template <class Scanner>
int scanner_compare_padded(const unsigned char *a, size_t a_length, const unsigned char *b,
                           size_t b_length) {
  return scanner_compare<Scanner>(a, without_trailing_spaces(a, a_length), b,
                                  without_trailing_spaces(b, b_length), 0);
}

// The weights up to and including the closing 0, then spaces to fill room. With trimmed, the
// string's trailing spaces are left out first, as the padded comparison leaves them out.
template <class Scanner>
size_t scanner_sort_key(unsigned char *dst, size_t room, const unsigned char *src, size_t length,
                        bool trimmed = false) {
  Scanner scanner(src, trimmed ? without_trailing_spaces(src, length) : length);
  size_t out = 0;
  while (out < room) {
    int v = scanner.next();
    dst[out++] = static_cast<unsigned char>(v);
    if (v == 0) break;
  }
  if (out < room) memset(dst + out, 0x20, room - out);
  return room;
}

// Folds the weights of the string without its trailing spaces: strings that the padded
// comparison finds equal yield the same weights, so they hash equal.
template <class Scanner>
void scanner_hash(const unsigned char *key, size_t length, uint32_t *nr1, uint32_t *nr2) {
  Scanner scanner(key, without_trailing_spaces(key, length));
  for (int v; (v = scanner.next()) != 0;) hash_fold(nr1, nr2, static_cast<uint32_t>(v));
}

}  // namespace quarn
