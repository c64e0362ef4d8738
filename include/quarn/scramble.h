/* libquarn public header part; include quarn.h instead.
 *
 * Password scrambles. The client never sends a password: it answers the server's random
 * challenge with a value computed from the challenge and the password. Servers that announce
 * the secure connection capability take a 20-byte SHA-1 answer; older servers (and a server that
 * asks for it) take an 8-character answer built on a 62-bit password hash. The routines
 * themselves are internal to the library; these are the records and sizes they share. */
#ifndef QUARN_SCRAMBLE_H
#define QUARN_SCRAMBLE_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

#define SCRAMBLE_LENGTH 20          /* the challenge and the SHA-1 answer, in bytes */
#define SCRAMBLE_LENGTH_OLD 8       /* the old answer, in characters (plus a NUL) */
#define SHA1_DIGEST_LENGTH 20       /* bytes of a SHA-1 digest */
#define PASSWORD_TEXT_LENGTH 41     /* "*" and 40 hexadecimal digits of the stored SHA-1 hash */
#define PASSWORD_TEXT_LENGTH_OLD 16 /* 16 hexadecimal digits of the stored old hash */
#define RAND_MAX_VALUE 0x3FFFFFFFu  /* the modulus of the old scheme's generator */

/* State of the old scheme's pseudo-random generator. */
typedef struct st_quarn_rand {
  uint32_t seed1;
  uint32_t seed2;
  uint32_t max_value;   /* always RAND_MAX_VALUE */
  double max_value_dbl; /* always 1073741823.0 */
} QUARN_RAND;

QUARN_END_DECLS

#endif
