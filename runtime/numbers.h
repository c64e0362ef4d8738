// Integer-to-text and text-to-number conversions used inside the library. int2str and the
// digit tables are exported (quarn/strings.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn/strings.h"

extern "C" {

// Decimal text of value: with a negative radix a negative value is printed with '-', otherwise
// the value is printed as unsigned 32-bit. Returns the NUL. destination needs 12 bytes.
char *int_to_decimal(int32_t value, char *destination, int radix);

// As int2str for 64-bit values, digits always upper case. destination needs 66 bytes.
char *longlong_to_radix(int64_t value, char *destination, int radix);

// As int_to_decimal for 64-bit values. destination needs 21 bytes.
char *longlong_to_text(int64_t value, char *destination, int radix);

// longlong_to_text with radix -10 (signed) and 10 (unsigned); both return buffer.
char *longlong_text(int64_t value, char *buffer);
char *ulonglong_text(uint64_t value, char *buffer);

// Bounded integer parse: spaces, an optional sign, digits below radix (0-9, A-Z/a-z as 10..35).
// Stores the value and returns the position after the digits; on failure returns null with the
// thread's error number set to XO_ERR_NO_DIGITS (no digit) or XO_ERR_OUT_OF_RANGE (outside
// lower..upper).
const char *text_to_int_bounded(const char *text, int radix, int32_t lower, int32_t upper,
                                int32_t *value);

// Classic base-prefixed parse (base 0: "0x" hexadecimal, leading '0' octal, else decimal).
// Overflow gives the nearest 64-bit limit and XO_ERR_OUT_OF_RANGE as the thread's error
// number; no digit gives 0, *end = text and XO_ERR_NO_DIGITS. end may be null.
int64_t text_to_longlong_base(const char *text, char **end, int base);

// Fast decimal parse of integer column values. With end given the text runs to *end, else to
// its NUL. *error: 0, -1 for a negative value (not a failure), XO_ERR_NO_DIGITS or
// XO_ERR_OUT_OF_RANGE. A positive value above INT64_MAX comes back with error 0 and is read
// as unsigned. *end (when given) is set to the first byte not used.
int64_t text_to_longlong(const char *text, char **end, int *error);

// Decimal floating-point parse. The text runs to *end (end must be given). *error: 0 or
// XO_ERR_OVERFLOW (the result is then the largest double, with its sign). *end is set to the
// first byte not used.
double text_to_double(const char *text, char **end, int *error);
}
