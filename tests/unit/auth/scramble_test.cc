// Scramble answers and password-hash texts. The expected values were computed outside the
// library (a separate SHA-1 and a separate reading of the old hash and its generator).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "auth/scramble.h"

namespace {

const char kMessage[] = "abcdefghijklmnopqrst";  // a 20-byte challenge

// Holds at most 64 input bytes. bytes_to_hex writes upper-case digits and the closing NUL, so
// expected values must be upper case.
std::string hex(const void *bytes, size_t n) {
  char text[2 * 64 + 1];
  bytes_to_hex(text, static_cast<const unsigned char *>(bytes), n);
  return text;
}

// The two password texts are stored forms: '*' with 40 hex digits for SHA-1, and 16 hex digits,
// two 32-bit words, for the old hash. The two answers depend on the challenge as well, so a new
// kMessage needs new answers but leaves the texts valid.
struct KnownPassword {
  const char *password;
  const char *sha1_answer;    // hex of scramble_sha1(kMessage, password)
  const char *password_text;  // make_password_text
  const char *old_text;       // make_old_password_text
  const char *old_answer;     // scramble_old(kMessage, password)
};

// The second password has bytes above 0x7F and spaces, to cover sign extension and the old hash's
// skipping of blanks. A hex escape runs on through any hex digits after it; here the letters s and
// r end them.
const KnownPassword kKnown[] = {
    {"secret", "88AA74442187DB474FD3EECFC67A7FFC14CA905E",
     "*14E65567ABDB5135D0CFD9A70B3032C179A49EE7", "428567f408994404", "TLTVQOT]"},
    {"p\xe4ssw\xf6rd with spaces", "A60995B3C375BE5163428DB199238300BF2FB327",
     "*FE1731E66C3358D69CA27F690A6D9C024550B4E0", "6fb8a2ce5b6d0087", "\\OLYTCJR"},
};

TEST(Scramble, Sha1AnswerAndItsCheck) {
  for (const KnownPassword &k : kKnown) {
    char answer[SCRAMBLE_LENGTH];
    scramble_sha1(answer, kMessage, k.password);
    EXPECT_EQ(hex(answer, SCRAMBLE_LENGTH), k.sha1_answer) << k.password;

    // The same input must give the same answer, with nothing carried over from the first call.
    char again[SCRAMBLE_LENGTH];
    scramble_sha1(again, kMessage, k.password);
    EXPECT_EQ(std::memcmp(answer, again, SCRAMBLE_LENGTH), 0);

    // The check works from the stored hash and the challenge, without the password. It returns 0
    // for a match.
    unsigned char stage2[SHA1_DIGEST_LENGTH];
    hash_from_password_text(stage2, k.password_text);
    const unsigned char *a = reinterpret_cast<const unsigned char *>(answer);
    EXPECT_EQ(check_scramble_sha1(a, kMessage, stage2), 0);

    // A changed byte of the answer, the challenge or the stored hash is refused.
    unsigned char wrong[SCRAMBLE_LENGTH];
    std::memcpy(wrong, answer, sizeof wrong);
    wrong[7] ^= 1;
    EXPECT_NE(check_scramble_sha1(wrong, kMessage, stage2), 0);
    char other_message[] = "abcdefghijklmnopqrsT";
    EXPECT_NE(check_scramble_sha1(a, other_message, stage2), 0);
    // Changed last, because the checks above need the intact hash.
    stage2[0] ^= 0x80;
    EXPECT_NE(check_scramble_sha1(a, kMessage, stage2), 0);
  }
}

TEST(Scramble, PasswordTextsAndTheirReaders) {
  for (const KnownPassword &k : kKnown) {
    char text[PASSWORD_TEXT_LENGTH + 1];
    make_password_text_str(text, k.password);
    EXPECT_STREQ(text, k.password_text);
    // One '*' and two digits for each of the 20 hash bytes.
    EXPECT_EQ(std::strlen(text), 41u);
    EXPECT_EQ(std::strspn(text + 1, "0123456789ABCDEF"), 40u);

    unsigned char stage2[SHA1_DIGEST_LENGTH];
    hash_from_password_text(stage2, text);
    char printed[PASSWORD_TEXT_LENGTH + 1];
    password_text_from_hash(printed, stage2);
    EXPECT_STREQ(printed, text);

    char old_text[PASSWORD_TEXT_LENGTH_OLD + 1];
    make_old_password_text_str(old_text, k.password);
    EXPECT_STREQ(old_text, k.old_text);
    uint32_t words[2];
    hash_from_old_password_text(words, old_text);
    // Hashing the password directly must give the words read back from its text. For "secret"
    // these are 0x428567f4 and 0x08994404.
    uint32_t direct[2];
    old_password_hash(direct, k.password, std::strlen(k.password));
    EXPECT_EQ(words[0], direct[0]);
    EXPECT_EQ(words[1], direct[1]);
    char old_printed[PASSWORD_TEXT_LENGTH_OLD + 1];
    password_text_from_old_hash(old_printed, words);
    EXPECT_STREQ(old_printed, old_text);
  }
}

TEST(Scramble, HashReadersStayInsideShortAndLongTexts) {
  // Starts with non-zero words, so the zeros below must have been written by the call for a null
  // text.
  uint32_t words[2] = {1, 2};
  hash_from_old_password_text(words, nullptr);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  uint32_t guarded[3] = {0, 0, 0xdeadbeef};
  hash_from_old_password_text(guarded, "0000000100000002ffffffffffffffff");
  EXPECT_EQ(guarded[0], 1u);
  EXPECT_EQ(guarded[1], 2u);
  EXPECT_EQ(guarded[2], 0xdeadbeefu);  // a long text does not write a third word

  unsigned char stage2[SHA1_DIGEST_LENGTH + 1];
  // A guard byte just past the hash. The short text fills two bytes, the next one must be zero,
  // and the guard must survive.
  stage2[SHA1_DIGEST_LENGTH] = 0x5a;
  hash_from_password_text(stage2, "*ABCD");
  EXPECT_EQ(stage2[0], 0xAB);
  EXPECT_EQ(stage2[1], 0xCD);
  EXPECT_EQ(stage2[2], 0);
  EXPECT_EQ(stage2[SHA1_DIGEST_LENGTH], 0x5a);
}

TEST(Scramble, OldHashIgnoresSpacesAndTabs) {
  uint32_t plain[2], spaced[2];
  old_password_hash(plain, "secret", 6);
  const char spaced_text[] = " se\tc ret\t ";
  // The length is passed explicitly, and the - 1 leaves out the closing NUL.
  old_password_hash(spaced, spaced_text, sizeof spaced_text - 1);
  EXPECT_EQ(plain[0], spaced[0]);
  EXPECT_EQ(plain[1], spaced[1]);
  // Both words fit in 31 bits, so the top bit is clear.
  EXPECT_LT(plain[0], 1u << 31);
  EXPECT_LT(plain[1], 1u << 31);
}

TEST(Scramble, OldAnswerAndItsCheck) {
  for (const KnownPassword &k : kKnown) {
    char answer[SCRAMBLE_LENGTH_OLD + 1];
    // The filler makes a missing terminator show up, since the comparison needs a NUL after the
    // eighth character.
    std::memset(answer, 'x', sizeof answer);
    scramble_old(answer, kMessage, k.password);
    EXPECT_STREQ(answer, k.old_answer) << k.password;

    uint32_t hash[2];
    hash_from_old_password_text(hash, k.old_text);
    EXPECT_EQ(check_scramble_old(answer, kMessage, hash), 0);

    std::string wrong = answer;
    // Flips the lowest bit of one character: in "TLTVQOT]" the V becomes W.
    wrong[3] ^= 1;
    EXPECT_NE(check_scramble_old(wrong.c_str(), kMessage, hash), 0);
    // Length counts too: a correct prefix of 7 characters, the right answer with one more, and a
    // 40-character text are all refused.
    EXPECT_NE(check_scramble_old(std::string(answer, 7).c_str(), kMessage, hash), 0);
    EXPECT_NE(check_scramble_old((std::string(answer) + "A").c_str(), kMessage, hash), 0);
    EXPECT_NE(check_scramble_old(std::string(40, 'A').c_str(), kMessage, hash), 0);
  }
}

TEST(Scramble, OldAnswerOfAnEmptyPasswordIsOnlyANul) {
  char answer[SCRAMBLE_LENGTH_OLD + 1];
  std::memset(answer, 'x', sizeof answer);
  scramble_old(answer, kMessage, "");
  EXPECT_EQ(answer[0], '\0');
  // The untouched filler shows that nothing is written after the NUL.
  EXPECT_EQ(answer[1], 'x');
  // Filled again because the first call left a NUL in answer[0], which would let the null case
  // pass without writing anything.
  std::memset(answer, 'x', sizeof answer);
  scramble_old(answer, kMessage, nullptr);
  EXPECT_EQ(answer[0], '\0');
}

TEST(Scramble, GeneratorStaysInItsRange) {
  QUARN_RAND state;
  // The first seed is above the generator's maximum of 2^30 - 1 = 1073741823, so rand_init has to
  // reduce it.
  rand_init(&state, 0xFFFFFFFFu, 0x12345678u);
  EXPECT_EQ(state.max_value, 0x3FFFFFFFu);
  EXPECT_EQ(state.max_value_dbl, 1073741823.0);
  EXPECT_LT(state.seed1, 0x3FFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    double v = rand_next(&state);
    EXPECT_GE(v, 0.0);
    // 1.0 itself is excluded, so scaling a draw by n and truncating stays below n.
    EXPECT_LT(v, 1.0);
  }
  char text[33];
  random_string(text, 32, &state);
  // Also shows that no NUL was generated among the 32 characters.
  EXPECT_EQ(std::strlen(text), 32u);
  for (char c : std::string(text)) {
    // 33 to 126 is printable ASCII without the space, '!' to '~'.
    EXPECT_GE(c, 33);
    EXPECT_LE(c, 126);
  }
}

TEST(Scramble, HexAndXorHelpers) {
  unsigned char bytes[4];
  // The count here is in hex digits, 8 for 4 bytes, while bytes_to_hex below counts bytes. Input
  // may mix cases; output is upper case.
  hex_to_bytes(bytes, "0aFf10b7", 8);
  EXPECT_EQ(bytes[0], 0x0a);
  EXPECT_EQ(bytes[1], 0xff);
  EXPECT_EQ(bytes[2], 0x10);
  EXPECT_EQ(bytes[3], 0xb7);
  char text[9];
  // The returned pointer is at the closing NUL, so calls can be chained to append.
  EXPECT_EQ(bytes_to_hex(text, bytes, 4), text + 8);
  EXPECT_STREQ(text, "0AFF10B7");
  unsigned char a[3] = {1, 2, 3}, b[3] = {0xff, 2, 0}, out[3];
  xor_bytes(out, a, b, 3);
  EXPECT_EQ(out[0], 0xfe);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 3);
}

}  // namespace
