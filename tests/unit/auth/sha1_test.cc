// The library's SHA-1 against the FIPS 180-1 vectors and, on Linux, against OpenSSL.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "auth/scramble.h"
#include "auth/sha1.h"

#ifndef _WIN32
#include <openssl/evp.h>
#endif

namespace {

// The buffer holds two digits for each of 64 bytes and a closing NUL, so n must not exceed 64.
std::string hex(const unsigned char *bytes, size_t n) {
  char text[2 * 64 + 1];
  bytes_to_hex(text, bytes, n);
  return text;
}

TEST(Sha1, FipsVectors) {
  struct Case {
    std::string input;
    const char *digest;
  };
  const Case cases[] = {
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
  };
  for (const Case &c : cases) {
    unsigned char digest[20];
    quarn::Sha1::digest(digest, c.input.data(), c.input.size());
    EXPECT_EQ(hex(digest, 20), c.digest) << c.input.size() << " bytes";
  }
}

TEST(Sha1, InputInPiecesEqualsInputAtOnce) {
  std::string text(1000, '\0');
  // The factor 7 is odd, so the pattern runs through all 256 byte values before it repeats, and
  // neighbouring 64-byte blocks differ.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + 3);
  unsigned char whole[20], pieces[20];
  quarn::Sha1::digest(whole, text.data(), text.size());
  // SHA-1 works on 64-byte blocks: 63, 64 and 65 end just before, on and just after a block
  // border, and 200 spans several blocks in one call.
  for (size_t step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    quarn::Sha1 sha;
    for (size_t at = 0; at < text.size(); at += step) {
      // The last piece may be short: with step 64 the sixteenth starts at 960 and has 40 bytes.
      sha.input(text.data() + at, std::min(step, text.size() - at));
    }
    sha.result(pieces);
    EXPECT_EQ(hex(pieces, 20), hex(whole, 20)) << "step " << step;
  }
}

#ifndef _WIN32
TEST(Sha1, MatchesOpenSslOnRandomInputs) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated. Lengths run
  // from 0 to 299.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<unsigned char> input(random() % 300);
    for (auto &b : input) b = static_cast<unsigned char>(random());
    unsigned char ours[20], theirs[EVP_MAX_MD_SIZE];
    unsigned int theirs_length = 0;
    quarn::Sha1::digest(ours, input.data(), input.size());
    ASSERT_EQ(EVP_Digest(input.data(), input.size(), theirs, &theirs_length, EVP_sha1(), nullptr),
              1);
    ASSERT_EQ(theirs_length, 20u);
    EXPECT_EQ(hex(ours, 20), hex(theirs, 20)) << input.size() << " bytes";
  }
}
#endif

}  // namespace
