// Date and time values: the binary forms of the wire, readers from text and numbers, and the
// conversions back to numbers and text. Prepared statements use them for parameters and for
// fetched values; none of them reports an error of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn/net.h"
#include "quarn/time.h"

// Room datetime_to_text needs (the widest record prints 65 characters).
#define TIME_TEXT_SIZE 80

extern "C" {

// Append the binary datetime (length byte and 0, 4, 7 or 11 bytes) or binary time (0, 8 or 12
// bytes) at net->write_pos and advance it. The caller makes room for BINARY_*_MAX_SIZE bytes.
void encode_binary_datetime(NET *net, const QUARN_TIME *value);
void encode_binary_time(NET *net, const QUARN_TIME *value);

// Read a value at *position (its length byte first) and advance past it. The caller
// guarantees that the value's bytes are there (see quarn::decode_binary_checked).
void decode_binary_date(QUARN_TIME *value, unsigned char **position);
void decode_binary_datetime(QUARN_TIME *value, unsigned char **position);
void decode_binary_time(QUARN_TIME *value, unsigned char **position);

// Every part 0, negative 0, kind = kind.
void zero_time_value(QUARN_TIME *value, enum enum_quarn_time_kind kind);

// Reads a date or datetime from text (DATE_FLAG_*); *warning: 0, 1 (input not fully usable)
// or 2 (a day beyond its month). Returns the kind (the record is zeroed for TIME_KIND_ERROR
// and untouched for TIME_KIND_NONE).
enum enum_quarn_time_kind parse_datetime_text(const char *text, size_t length, QUARN_TIME *value,
                                              unsigned flags, int *warning);

// Reads a time (or a date and time) from text; *warnings gets TIME_WARN_* bits. 1 when the text
// is not a time.
xo_bool parse_time_text(const char *text, size_t length, QUARN_TIME *value, int *warnings);

// A number YYMMDD, YYYYMMDD, YYMMDDhhmmss or YYYYMMDDhhmmss as a date or datetime. Returns the
// number as a 14-digit datetime number, or -1 (with *warning 1).
int64_t datetime_from_number(int64_t number, QUARN_TIME *value, unsigned flags, int *warning);

// YYYYMMDDhhmmss, YYYYMMDD or hhmmss by kind; 0 for the other kinds.
uint64_t datetime_to_number(const QUARN_TIME *value);

// "YYYY-MM-DD hh:mm:ss", "YYYY-MM-DD" or "[-]hh:mm:ss" into text (TIME_TEXT_SIZE bytes);
// returns the length (an empty text for TIME_KIND_NONE and TIME_KIND_ERROR).
size_t datetime_to_text(const QUARN_TIME *value, char *text);

// 1 when the date is invalid (a day beyond its month when not_zero is set; *warning = 2).
xo_bool validate_date(const QUARN_TIME *value, xo_bool not_zero, unsigned flags, int *warning);

// 1 when minute or second is 60 or more; a time beyond 838:59:59 is clamped to it and
// TIME_WARN_OUT_OF_RANGE added to *warnings.
xo_bool clamp_time_range(QUARN_TIME *value, int *warnings);

// 365 or 366.
uint32_t days_in_year(uint32_t year);
}

namespace quarn {

enum class BinaryTimeKind { kDate, kDateTime, kTime };

// Bounds-checked decoding for values from the network: reads the value that starts at
// *position, never past end. False (nothing changed) when its length byte or bytes run past
// end; a value shorter than its kind's full form reads the missing parts as 0.
bool decode_binary_checked(BinaryTimeKind kind, QUARN_TIME *value, const unsigned char **position,
                           const unsigned char *end);

}  // namespace quarn
