/* libquarn public header part; include quarn.h instead.
 *
 * String and number helpers on NUL-terminated byte strings. None of them allocates. The copying
 * functions return a pointer to the NUL they wrote, so that calls chain:
 *   end = strmov(strmov(buffer, "user@"), host);
 * The caller provides destinations large enough for the result. */
#ifndef QUARN_STRINGS_H
#define QUARN_STRINGS_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* Error numbers reported by the text-to-number conversions (the same values as the C library's
 * EDOM and ERANGE on the supported systems). */
#define XO_ERR_NO_DIGITS 33    /* argument out of domain: no digits */
#define XO_ERR_OUT_OF_RANGE 34 /* result out of range */
#define XO_ERR_OVERFLOW 84     /* value too large for the type (text-to-double) */

/* The digits of every radix up to 36, with a final NUL (37 bytes each). */
extern QUARN_DATA_IMPORT const char _dig_vec_upper[37];
extern QUARN_DATA_IMPORT const char _dig_vec_lower[37];

/* Copies source with its NUL; returns the position of that NUL in destination. */
char *strmov(char *destination, const char *source);

/* Copies the texts one after another, up to a null pointer, and one NUL; returns that NUL.
 * The list must end with (char *) 0. */
char *strxmov(char *destination, const char *source, ...);

/* Copies at most n bytes of source, stopping at its NUL, and always writes a NUL (destination
 * needs n + 1 bytes); returns the position of the NUL. */
char *strmake(char *destination, const char *source, size_t n);

/* Writes n copies of fill and a NUL; returns the NUL. */
char *strfill(char *destination, size_t n, char fill);

/* The first occurrence of byte in text, or the text's NUL. */
char *strcend(const char *text, char byte);

/* The first byte of text that occurs in set, or null. */
char *strcont(const char *text, const char *set);

/* The 1-based position of needle in text, or 0 (also for an empty needle). */
size_t strinstr(const char *text, const char *needle);

/* Prints value in radix: 2..36 prints it as unsigned 32-bit; -36..-2 prints it signed. Digits
 * come from _dig_vec_upper when upper_case is non-zero, else _dig_vec_lower. Returns the NUL
 * written, or null (nothing written) for a radix out of range. destination needs 34 bytes. */
char *int2str(int32_t value, char *destination, int radix, int upper_case);

/* 1 when text starts with prefix, else 0. */
int is_prefix(const char *text, const char *prefix);

/* Copies n bytes backwards from the byte before source_end down to the byte at
 * source_end - n, into the bytes before destination_end (an overlapping move upwards). */
void bmove_upp(unsigned char *destination_end, const unsigned char *source_end, size_t n);

QUARN_END_DECLS

#endif
