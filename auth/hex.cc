// Hexadecimal and XOR helpers of the password hashes.
#include <string.h>

#include "auth/hex_digit.h"
#include "auth/scramble.h"
#include "auth/wipe.h"
#include "quarn/strings.h"

extern "C" {

void hex_to_bytes(unsigned char *out, const char *hex, size_t length) {
  for (const char *end = hex + (length & ~size_t{1}); hex < end; hex += 2) {
    *out++ = static_cast<unsigned char>((quarn::hex_value(hex[0]) << 4) |
                                        (quarn::hex_value(hex[1]) & 15));
  }
}

char *bytes_to_hex(char *out, const unsigned char *bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    *out++ = _dig_vec_upper[bytes[i] >> 4];
    *out++ = _dig_vec_upper[bytes[i] & 15];
  }
  *out = '\0';
  return out;
}

void xor_bytes(unsigned char *out, const unsigned char *a, const unsigned char *b, size_t length) {
  for (size_t i = 0; i < length; ++i) out[i] = a[i] ^ b[i];
}
}

namespace quarn {

void wipe(void *bytes, size_t length) {
  // Through a volatile pointer, so that the compiler cannot drop the stores of a dying buffer.
  volatile unsigned char *p = static_cast<volatile unsigned char *>(bytes);
  while (length-- > 0) *p++ = 0;
}

}  // namespace quarn
