// Password scrambles and the password-hash texts of both schemes. scramble_sha1 and
// scramble_old answer the server's challenge during the handshake; the rest are the hashes,
// their stored texts and the checkers a server side uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn/scramble.h"

extern "C" {

// out (20 bytes) = SHA1(message[20] + SHA1(SHA1(password))) XOR SHA1(password).
void scramble_sha1(char *out, const char *message, const char *password);

// out (9 bytes): 8 characters and a NUL from the first 8 bytes of message and the old hash of
// password; only a NUL for a null or empty password.
void scramble_old(char *out, const char *message, const char *password);

// The old 62-bit hash of length bytes (spaces and tabs skipped) as two words below 2^31.
void old_password_hash(uint32_t *result, const char *password, size_t length);

void rand_init(QUARN_RAND *state, uint32_t seed1, uint32_t seed2);
// The next value in [0, 1).
double rand_next(QUARN_RAND *state);
// length characters (char)(rand_next * 94 + 33) and a NUL.
void random_string(char *out, size_t length, QUARN_RAND *state);

// Stored texts: 16 lowercase hexadecimal digits of the old hash (out 17 bytes), or "*" and 40
// uppercase digits of SHA1(SHA1(password)) (out 42 bytes). The _str forms take a
// NUL-terminated password.
void make_old_password_text(char *out, const char *password, size_t length);
void make_old_password_text_str(char *out, const char *password);
void make_password_text(char *out, const char *password, size_t length);
void make_password_text_str(char *out, const char *password);

// Readers and printers of the stored texts.
void hash_from_old_password_text(uint32_t *words, const char *text);
void password_text_from_old_hash(char *out, const uint32_t *words);
void hash_from_password_text(unsigned char *stage2, const char *text);
void password_text_from_hash(char *out, const unsigned char *stage2);

// 0 when answer (8 characters) matches the challenge and the old hash.
xo_bool check_scramble_old(const char *answer, const char *message, const uint32_t *hash);
// 0 when answer (20 bytes) matches the challenge and stage2 = SHA1(SHA1(password)).
int check_scramble_sha1(const unsigned char *answer, const char *message,
                        const unsigned char *stage2);

// Byte helpers: pairs of hexadecimal digits to bytes; bytes to uppercase digits (returns the
// NUL written); out = a XOR b.
void hex_to_bytes(unsigned char *out, const char *hex, size_t length);
char *bytes_to_hex(char *out, const unsigned char *bytes, size_t length);
void xor_bytes(unsigned char *out, const unsigned char *a, const unsigned char *b, size_t length);
}
