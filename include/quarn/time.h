/* libquarn public header part; include quarn.h instead.
 *
 * Date and time values of prepared statements: the QUARN_TIME record an application binds, and
 * the kinds, parse flags and warnings of the library's readers. */
#ifndef QUARN_TIME_H
#define QUARN_TIME_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* What a QUARN_TIME holds. */
enum enum_quarn_time_kind {
  TIME_KIND_NONE = -2,  /* the text was not a date or time at all */
  TIME_KIND_ERROR = -1, /* a date or time with invalid parts */
  TIME_KIND_DATE = 0,
  TIME_KIND_DATETIME = 1,
  TIME_KIND_TIME = 2 /* possibly negative, possibly more than 24 hours */
};

/* A date, datetime or time (36 bytes). */
typedef struct st_quarn_time {
  uint32_t year;
  uint32_t month; /* 1 to 12, or 0 */
  uint32_t day;   /* day of month; for a time, a number of days */
  uint32_t hour;  /* for a time it may exceed 23 */
  uint32_t minute;
  uint32_t second;
  uint32_t microseconds;
  xo_bool negative; /* times only */
  enum enum_quarn_time_kind kind;
} QUARN_TIME;

/* Parse flags. */
#define DATE_FLAG_FUZZY 1         /* a month or day of 0 is accepted */
#define DATE_FLAG_DATETIME_ONLY 2 /* only a text holding a date and a time is accepted */

/* Warnings of the time reader (a bit set). */
#define TIME_WARN_TRUNCATED 1    /* characters were ignored or the value was cut */
#define TIME_WARN_OUT_OF_RANGE 2 /* the time was clamped to the largest time */

/* The largest time, 838:59:59. */
#define TIME_MAX_HOUR 838
#define TIME_MAX_MINUTE 59
#define TIME_MAX_SECOND 59

/* Bytes a binary date or time takes at most on the wire (length byte included). */
#define BINARY_DATETIME_MAX_SIZE 12
#define BINARY_TIME_MAX_SIZE 13

QUARN_END_DECLS

#endif
