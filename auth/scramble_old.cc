// The old scramble, for servers that predate the SHA-1 one: a 62-bit hash of the password and
// of the challenge seeds a small generator whose output is the 8-character answer.
#include <string.h>

#include "auth/hex_digit.h"
#include "auth/scramble.h"
#include "auth/wipe.h"
#include "runtime/format.h"

namespace {

constexpr uint32_t kRandModulus = RAND_MAX_VALUE;

// One character of the answer, 64..94.
inline char next_answer_char(QUARN_RAND *state) {
  return static_cast<char>(static_cast<unsigned>(rand_next(state) * 31) + 64);
}

}  // namespace

extern "C" {

// Blanks are skipped before they touch add, so "a b" and "ab" hash alike; length 0 leaves the
// starting constants, 0x50305735 and 0x12345671.
void old_password_hash(uint32_t *result, const char *password, size_t length) {
  uint32_t nr = 1345345333u, nr2 = 0x12345671u, add = 7;
  for (const char *end = password + length; password < end; ++password) {
    uint32_t b = static_cast<unsigned char>(*password);
    if (b == ' ' || b == '\t') continue;
    // nr2 mixes in the nr just updated, so the order matters. For a first byte 'a' (97), nr & 63
    // is 53 and add is 7: 60 * 97 = 5820 goes in with nr << 8, and add grows to 104.
    nr ^= (((nr & 63) + add) * b) + (nr << 8);
    nr2 += (nr2 << 8) ^ nr;
    add += b;
  }
  result[0] = nr & 0x7FFFFFFFu;
  result[1] = nr2 & 0x7FFFFFFFu;
}

void rand_init(QUARN_RAND *state, uint32_t seed1, uint32_t seed2) {
  state->max_value = kRandModulus;
  state->max_value_dbl = static_cast<double>(kRandModulus);
  state->seed1 = seed1 % kRandModulus;
  state->seed2 = seed2 % kRandModulus;
}

double rand_next(QUARN_RAND *state) {
  // seed2 is built from the new seed1; swapping the steps would change every answer. The 33 keeps
  // a state of two zeros from staying there.
  state->seed1 = (state->seed1 * 3 + state->seed2) % state->max_value;
  state->seed2 = (state->seed1 + state->seed2 + 33) % state->max_value;
  return static_cast<double>(state->seed1) / state->max_value_dbl;
}

void random_string(char *out, size_t length, QUARN_RAND *state) {
  // A draw below 1 gives 33..126, so the text holds no blank and no early NUL.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(rand_next(state) * 94 + 33);
  out[length] = '\0';
}

void scramble_old(char *out, const char *message, const char *password) {
  if (password == nullptr || *password == '\0') {
    *out = '\0';
    return;
  }
  uint32_t p[2], m[2];
  old_password_hash(p, password, strlen(password));
  old_password_hash(m, message, SCRAMBLE_LENGTH_OLD);
  QUARN_RAND state;
  rand_init(&state, p[0] ^ m[0], p[1] ^ m[1]);
  for (int i = 0; i < SCRAMBLE_LENGTH_OLD; ++i) out[i] = next_answer_char(&state);
  // The ninth draw, 0..30, changes only the low five bits of characters 64..94. Each stays within
  // 64..95, so no NUL cuts the answer short for check_scramble_old.
  char extra = static_cast<char>(static_cast<unsigned>(rand_next(&state) * 31));
  for (int i = 0; i < SCRAMBLE_LENGTH_OLD; ++i) out[i] ^= extra;
  out[SCRAMBLE_LENGTH_OLD] = '\0';
  quarn::wipe(p, sizeof p);
  quarn::wipe(&state, sizeof state);
}

xo_bool check_scramble_old(const char *answer, const char *message, const uint32_t *hash) {
  uint32_t m[2];
  old_password_hash(m, message, SCRAMBLE_LENGTH_OLD);
  QUARN_RAND state;
  rand_init(&state, hash[0] ^ m[0], hash[1] ^ m[1]);
  char expected[16];
  size_t n = 0;
  // An overlong answer stops at 16 and fails the length test. That test comes before the next
  // draw, which equals scramble_old's extra only after exactly 8 characters.
  for (; n < sizeof expected && answer[n] != '\0'; ++n) expected[n] = next_answer_char(&state);
  if (n != SCRAMBLE_LENGTH_OLD) return 1;
  char extra = static_cast<char>(static_cast<unsigned>(rand_next(&state) * 31));
  for (size_t i = 0; i < n; ++i) {
    if (answer[i] != static_cast<char>(expected[i] ^ extra)) return 1;
  }
  return 0;
}

void make_old_password_text(char *out, const char *password, size_t length) {
  uint32_t words[2];
  old_password_hash(words, password, length);
  password_text_from_old_hash(out, words);
}

void make_old_password_text_str(char *out, const char *password) {
  make_old_password_text(out, password, strlen(password));
}

void password_text_from_old_hash(char *out, const uint32_t *words) {
  // Zero padding keeps the second word at digit 8, where hash_from_old_password_text splits: 31
  // and 1 give "0000001f00000001".
  format_text(out, PASSWORD_TEXT_LENGTH_OLD + 1, "%08lx%08lx", static_cast<unsigned long>(words[0]),
              static_cast<unsigned long>(words[1]));
}

void hash_from_old_password_text(uint32_t *words, const char *text) {
  words[0] = words[1] = 0;
  if (text == nullptr) return;
  // Two words of 8 digits; a longer text does not write past them.
  for (int w = 0; w < 2 && *text != '\0'; ++w) {
    // Digits shift in from the right, so the short text "1f" gives 31 and 0.
    for (int i = 0; i < 8 && *text != '\0'; ++i)
      words[w] = (words[w] << 4) + quarn::hex_value(*text++);
  }
}
}
