// The SHA-1 scramble: the answer proves knowledge of SHA1(password) to a server that stores only
// SHA1(SHA1(password)), and the challenge keeps a recorded answer from being replayed.
#include <string.h>

#include "auth/scramble.h"
#include "auth/sha1.h"
#include "auth/wipe.h"

using quarn::Sha1;

extern "C" {

void scramble_sha1(char *out, const char *message, const char *password) {
  unsigned char stage1[SHA1_DIGEST_LENGTH];
  unsigned char stage2[SHA1_DIGEST_LENGTH];
  unsigned char mixed[SHA1_DIGEST_LENGTH];
  Sha1::digest(stage1, password, strlen(password));
  Sha1::digest(stage2, stage1, sizeof stage1);
  Sha1 sha;
  sha.input(message, SCRAMBLE_LENGTH);
  sha.input(stage2, sizeof stage2);
  sha.result(mixed);
  xor_bytes(reinterpret_cast<unsigned char *>(out), mixed, stage1, SCRAMBLE_LENGTH);
  quarn::wipe(stage1, sizeof stage1);
  quarn::wipe(stage2, sizeof stage2);
  quarn::wipe(mixed, sizeof mixed);
}

int check_scramble_sha1(const unsigned char *answer, const char *message,
                        const unsigned char *stage2) {
  unsigned char mixed[SHA1_DIGEST_LENGTH];
  unsigned char candidate[SHA1_DIGEST_LENGTH];
  unsigned char candidate_stage2[SHA1_DIGEST_LENGTH];
  Sha1 sha;
  sha.input(message, SCRAMBLE_LENGTH);
  sha.input(stage2, SHA1_DIGEST_LENGTH);
  sha.result(mixed);
  xor_bytes(candidate, answer, mixed, SCRAMBLE_LENGTH);
  Sha1::digest(candidate_stage2, candidate, sizeof candidate);
  unsigned difference = 0;  // every byte compared, so the time does not tell where they differ
  for (size_t i = 0; i < SHA1_DIGEST_LENGTH; ++i) difference |= candidate_stage2[i] ^ stage2[i];
  quarn::wipe(candidate, sizeof candidate);
  return difference != 0;
}

void make_password_text(char *out, const char *password, size_t length) {
  unsigned char stage1[SHA1_DIGEST_LENGTH];
  unsigned char stage2[SHA1_DIGEST_LENGTH];
  Sha1::digest(stage1, password, length);
  Sha1::digest(stage2, stage1, sizeof stage1);
  password_text_from_hash(out, stage2);
  quarn::wipe(stage1, sizeof stage1);
}

void make_password_text_str(char *out, const char *password) {
  make_password_text(out, password, strlen(password));
}

void password_text_from_hash(char *out, const unsigned char *stage2) {
  *out++ = '*';
  bytes_to_hex(out, stage2, SHA1_DIGEST_LENGTH);
}

void hash_from_password_text(unsigned char *stage2, const char *text) {
  // A text shorter than "*" and 40 digits leaves the missing bytes 0 instead of reading past
  // its end.
  memset(stage2, 0, SHA1_DIGEST_LENGTH);
  if (text == nullptr || *text == '\0') return;
  size_t digits = strnlen(text + 1, 2 * SHA1_DIGEST_LENGTH);
  hex_to_bytes(stage2, text + 1, digits);
}
}
