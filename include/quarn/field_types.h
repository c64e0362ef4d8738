/* libquarn public header part: column type codes and column flags; include quarn.h instead. */
#ifndef QUARN_FIELD_TYPES_H
#define QUARN_FIELD_TYPES_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* Column type codes, as the server sends them in column definitions and as prepared statements
 * use them for parameter and result buffers. */
enum quarn_field_type {
  TYPE_DECIMAL = 0,
  TYPE_TINYINT = 1,
  TYPE_SMALLINT = 2,
  TYPE_INT = 3,
  TYPE_FLOAT = 4,
  TYPE_DOUBLE = 5,
  TYPE_NULL = 6,
  TYPE_TIMESTAMP = 7,
  TYPE_BIGINT = 8,
  TYPE_MEDIUMINT = 9,
  TYPE_DATE = 10,
  TYPE_TIME = 11,
  TYPE_DATETIME = 12,
  TYPE_YEAR = 13,
  TYPE_DATE_TEXT = 14,
  TYPE_VARCHAR = 15,
  TYPE_BIT = 16,
  TYPE_NUMERIC = 246,
  TYPE_ENUM = 247,
  TYPE_SET = 248,
  TYPE_TINYBLOB = 249,
  TYPE_MEDIUMBLOB = 250,
  TYPE_LONGBLOB = 251,
  TYPE_BLOB = 252,
  TYPE_VARSTRING = 253,
  TYPE_FIXSTRING = 254,
  TYPE_GEOMETRY = 255
};

/* Column flag bits. UNSIGNED and ZEROFILL come from the server; NUMERIC is added by the client
 * to numeric columns when it unpacks a column definition. */
#define FIELD_FLAG_UNSIGNED 32u
#define FIELD_FLAG_ZEROFILL 64u
#define FIELD_FLAG_NUMERIC 32768u

/* True when a column carries the client's numeric flag. */
#define IS_NUM_FIELD(field) (((field)->flags & FIELD_FLAG_NUMERIC) != 0)

QUARN_END_DECLS

#endif
