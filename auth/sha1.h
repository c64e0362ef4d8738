// SHA-1 (FIPS 180-1), the library's own: the password scrambles need it on every system and the
// Windows build has no crypto library.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quarn {

class Sha1 {
 public:
  static constexpr size_t kDigestLength = 20;

  Sha1() { reset(); }
  void reset();
  void input(const void *bytes, size_t length);
  // Writes the 20-byte digest; the object must be reset before it is used again.
  void result(unsigned char *digest);

  // One-shot digest of length bytes.
  static void digest(unsigned char *out, const void *bytes, size_t length);

 private:
  void process_block(const unsigned char *block);

  uint32_t state_[5];
  uint64_t total_length_;
  unsigned char block_[64];
  size_t block_used_;
};

}  // namespace quarn
