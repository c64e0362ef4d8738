/*
 * Computes SHA-1 digests of data that may arrive in pieces of any size. input cuts the bytes into
 * 64-byte blocks, holding back an incomplete one, and process_block folds each full block into the
 * five state words. result sends the padding through input too, then writes the words out; digest
 * runs the whole sequence over one buffer.
 */
#include "auth/sha1.h"

#include <string.h>

namespace quarn {

namespace {

inline uint32_t rotate_left(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

}  // namespace

void Sha1::reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  state_[4] = 0xC3D2E1F0u;
  total_length_ = 0;
  block_used_ = 0;
}

void Sha1::process_block(const unsigned char *block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    // Built byte by byte, the big-endian words come out the same on any host.
    w[t] = (uint32_t{block[4 * t]} << 24) | (uint32_t{block[4 * t + 1]} << 16) |
           (uint32_t{block[4 * t + 2]} << 8) | uint32_t{block[4 * t + 3]};
  }
  for (int t = 16; t < 80; ++t) w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    uint32_t temp = rotate_left(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = rotate_left(b, 30);
    b = a;
    a = temp;
  }
  // Adding to the old state, not replacing it, chains this block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::input(const void *bytes, size_t length) {
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  total_length_ += length;
  // Held bytes go first to keep the order: with 20 held and 100 arriving, 44 complete the block
  // and 56 are held.
  if (block_used_ > 0) {
    size_t take = sizeof block_ - block_used_;
    if (take > length) take = length;
    memcpy(block_ + block_used_, p, take);
    block_used_ += take;
    p += take;
    length -= take;
    if (block_used_ < sizeof block_) return;
    process_block(block_);
    block_used_ = 0;
  }
  for (; length >= sizeof block_; p += sizeof block_, length -= sizeof block_) process_block(p);
  if (length > 0) {
    memcpy(block_, p, length);
    block_used_ = length;
  }
}

void Sha1::result(unsigned char *digest) {
  // Taken before the padding, which input also adds to total_length_.
  const uint64_t bit_length = total_length_ * 8;
  // Padding: a 1 bit, zeros up to 56 bytes into a block, then the 64-bit length (big-endian).
  static const unsigned char kPadding[64] = {0x80};
  // pad is 1..64, so the 1 bit always fits: 40 bytes held take 16, while 60 take 60 and spill into
  // a second block. The 8 length bytes then end a block exactly, leaving nothing held.
  size_t pad = block_used_ < 56 ? 56 - block_used_ : 120 - block_used_;
  input(kPadding, pad);
  unsigned char length_bytes[8];
  for (int i = 0; i < 8; ++i)
    length_bytes[i] = static_cast<unsigned char>(bit_length >> (56 - 8 * i));
  input(length_bytes, sizeof length_bytes);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<unsigned char>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(state_[i]);
  }
}

void Sha1::digest(unsigned char *out, const void *bytes, size_t length) {
  Sha1 sha;
  sha.input(bytes, length);
  sha.result(out);
}

}  // namespace quarn
