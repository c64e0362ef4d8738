// The test server's checks of the two password scrambles.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "testserver/scramble_check.cc"

namespace {

// Computes SHA-1 and old-style password answers for a fixed 20-character challenge and checks
// which ones the server's own verification accepts. Changed passwords, challenges, answer bytes
// and lengths must all be refused.
const std::string kChallenge = "abcdefghijklmnopqrst";

TEST(TestdScramble, Sha1AnswerIsAcceptedOnlyForThePassword) {
  // The check works from the double hash alone; the password is needed only to make the answer.
  auto stage2 = testd::double_sha1("secret");
  std::string answer = testd::sha1_answer(kChallenge, "secret");
  EXPECT_TRUE(testd::check_sha1_answer(answer, kChallenge, stage2));
  EXPECT_FALSE(
      testd::check_sha1_answer(testd::sha1_answer(kChallenge, "secreT"), kChallenge, stage2));
  EXPECT_FALSE(testd::check_sha1_answer(testd::sha1_answer("bbcdefghijklmnopqrst", "secret"),
                                        kChallenge, stage2));
  // Flips one bit in the last of the 20 bytes, so a comparison that stops early would be caught.
  answer[19] ^= 1;
  EXPECT_FALSE(testd::check_sha1_answer(answer, kChallenge, stage2));
  EXPECT_FALSE(testd::check_sha1_answer(answer.substr(0, 19), kChallenge, stage2));
}

TEST(TestdScramble, OldAnswerHasEightCharactersAndIgnoresBlanksInThePassword) {
  std::string a = testd::old_answer(kChallenge, "secret");
  ASSERT_EQ(8u, a.size());
  EXPECT_EQ(a, testd::old_answer(kChallenge, "se cr\tet"));
  EXPECT_EQ(testd::old_password_hash("se cr\tet"), testd::old_password_hash("secret"));
  EXPECT_TRUE(testd::check_old_answer(a, kChallenge, "secret"));
  // One trailing zero byte is accepted, as clients send the old answer as terminated text.
  EXPECT_TRUE(testd::check_old_answer(a + std::string(1, '\0'), kChallenge, "secret"));
  EXPECT_FALSE(testd::check_old_answer(a, kChallenge, "other"));
  EXPECT_FALSE(testd::check_old_answer(a.substr(0, 7), kChallenge, "secret"));
  // Only the first 8 challenge bytes count.
  EXPECT_EQ(a, testd::old_answer("abcdefghXXXXXXXXXXXX", "secret"));
  EXPECT_TRUE(testd::old_answer(kChallenge, "").empty());
  // No password means an empty answer, not a scramble of nothing.
  EXPECT_TRUE(testd::check_old_answer("", kChallenge, ""));
}

TEST(TestdScramble, ChallengeIsPrintableText) {
  for (int i = 0; i < 50; ++i) {
    auto c = testd::make_challenge();
    ASSERT_EQ(20u, c.size());
    // The range leaves out the blank and the zero byte, which would end the challenge early where
    // it is read as terminated text.
    for (char ch : c) EXPECT_TRUE(ch >= 33 && ch <= 126);
  }
}

}  // namespace
#endif
