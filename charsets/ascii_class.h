// The class bits (CTYPE_*) of an ASCII character, for the byte tables the multi-byte and the
// Unicode sets build at compile time.
#pragma once

#include "quarn.h"

namespace quarn {

constexpr unsigned char ascii_class(int c) {
  unsigned char k = 0;
  if (c >= 'A' && c <= 'Z') k |= CTYPE_UPPER;
  if (c >= 'a' && c <= 'z') k |= CTYPE_LOWER;
  if (c >= '0' && c <= '9') k |= CTYPE_DIGIT;
  if (c == ' ' || (c >= 9 && c <= 13)) k |= CTYPE_SPACE;
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
      (c >= 123 && c <= 126))
    k |= CTYPE_PUNCT;
  if (c < 32 || c == 127) k |= CTYPE_CONTROL;
  if (c == ' ') k |= CTYPE_BLANK;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= CTYPE_HEX;
  return k;
}

}  // namespace quarn
