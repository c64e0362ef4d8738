/* libquarn public header part: column metadata and text result sets; include quarn.h instead. */
#ifndef QUARN_RESULT_H
#define QUARN_RESULT_H

#include "quarn/base.h"
#include "quarn/memory.h"
#include "quarn/field_types.h"

QUARN_BEGIN_DECLS

/* Column metadata. All texts of one result live in the result's arena. */
struct st_quarn_field {
  char *name;          /* column name or alias */
  char *org_name;      /* underlying column name (null with the older column layout) */
  char *table;         /* table name or alias */
  char *org_table;     /* underlying table name */
  char *db;            /* database name (empty with the older layout) */
  char *catalog;       /* catalog name (empty with the older layout) */
  char *def;           /* default value; filled only by quarn_list_fields */
  uint32_t length;     /* declared width of the column */
  uint32_t max_length; /* longest value in a stored result; 0 otherwise */
  uint32_t name_length;
  uint32_t org_name_length;
  uint32_t table_length;
  uint32_t org_table_length;
  uint32_t db_length;
  uint32_t catalog_length;
  uint32_t def_length;
  uint32_t flags;     /* FIELD_FLAG_* bits */
  uint32_t decimals;  /* number of decimals */
  uint32_t charsetnr; /* character-set number (0 with the older layout) */
  enum quarn_field_type type;
};

/* One row: a value pointer per column (null for SQL NULL), then one pointer that marks the end of
 * the last value. Every non-null value is followed by a NUL byte. */
typedef char **QUARN_ROW;

/* Column cursor position of a result. */
typedef uint32_t QUARN_FIELD_OFFSET;

/* One stored row. */
typedef struct st_quarn_rows {
  struct st_quarn_rows *next; /* next stored row or null */
  QUARN_ROW data;
  uint32_t length;
} QUARN_ROWS;

/* A row position for quarn_row_seek and quarn_row_tell. */
typedef QUARN_ROWS *QUARN_ROW_OFFSET;

/* Stored rows: a list of rows held in one arena. */
typedef struct st_quarn_data {
  QUARN_ROWS *data; /* first row or null */
  MEM_ROOT alloc;   /* holds the row nodes, their pointer arrays and the values */
  uint64_t rows;
  uint32_t fields;
} QUARN_DATA;

/* A result handle: stored (all rows in client memory) or unbuffered (rows read on demand). */
struct st_quarn_res {
  uint64_t row_count;           /* stored: number of rows; unbuffered: rows fetched so far */
  QUARN_FIELD *fields;          /* column metadata */
  QUARN_DATA *data;             /* stored rows; null for an unbuffered result */
  QUARN_ROWS *data_cursor;      /* next stored row to return */
  uint32_t *lengths;            /* value lengths of the current row, one per column */
  QUARN *handle;                /* connection of an unbuffered result while rows remain */
  const QUARN_METHODS *methods; /* copied from the connection */
  QUARN_ROW row;                /* the row array of an unbuffered result */
  QUARN_ROW current_row;        /* the row last returned by quarn_fetch_row */
  MEM_ROOT field_alloc;         /* arena owning fields */
  uint32_t field_count;
  uint32_t current_field; /* column cursor of quarn_fetch_field */
  xo_bool eof;            /* 1 for a stored result and once an unbuffered one is exhausted */
  xo_bool unbuffered_fetch_cancelled; /* another call had to abandon this unbuffered result */
};

/* Reads all rows of the pending result into client memory; null when no result is pending (no
 * error) or on failure (error in the handle). The connection is ready for commands again. */
QUARN_RES *quarn_store_result(QUARN *handle);
/* Starts reading the pending result row by row; the connection stays busy until the last row has
 * been read or the result is freed. */
QUARN_RES *quarn_use_result(QUARN *handle);
/* The next row, or null at the end (or on error, for an unbuffered result: see quarn_errno). The
 * row of an unbuffered result is valid until the next call that reads from the connection. */
QUARN_ROW quarn_fetch_row(QUARN_RES *result);
/* Value lengths of the row last fetched; null before the first fetch. */
uint32_t *quarn_fetch_lengths(QUARN_RES *result);
/* Frees a result; the remaining rows of an unbuffered result are read and discarded. Null is
 * ignored. */
void quarn_free_result(QUARN_RES *result);

/* Number of rows (stored) or rows fetched so far (unbuffered). */
uint64_t quarn_num_rows(QUARN_RES *result);
/* Number of columns of a result. */
uint32_t quarn_num_fields(QUARN_RES *result);
/* True for a stored result and once an unbuffered one is exhausted. */
xo_bool quarn_eof(QUARN_RES *result);
/* Number of columns of the result announced by the last command on the connection. */
uint32_t quarn_field_count(QUARN *handle);
/* The next column of the column cursor, or null after the last. */
QUARN_FIELD *quarn_fetch_field(QUARN_RES *result);
/* All columns. */
QUARN_FIELD *quarn_fetch_fields(QUARN_RES *result);
/* The column with this number (not bounds-checked). */
QUARN_FIELD *quarn_fetch_field_direct(QUARN_RES *result, uint32_t number);
/* Moves the column cursor; returns the previous position. */
QUARN_FIELD_OFFSET quarn_field_seek(QUARN_RES *result, QUARN_FIELD_OFFSET offset);
/* The column cursor. */
QUARN_FIELD_OFFSET quarn_field_tell(QUARN_RES *result);
/* Moves the row cursor of a stored result to row number n (past the end: no more rows). */
void quarn_data_seek(QUARN_RES *result, uint64_t row_number);
/* Moves the row cursor to a position from quarn_row_tell; returns the previous position. */
QUARN_ROW_OFFSET quarn_row_seek(QUARN_RES *result, QUARN_ROW_OFFSET position);
/* The row cursor of a stored result. */
QUARN_ROW_OFFSET quarn_row_tell(QUARN_RES *result);

/* Listings. The pattern (null or empty for all) is a LIKE pattern; quotes and backslashes in it
 * are escaped. Each returns a stored result, or null with the error in the handle. */
QUARN_RES *quarn_list_dbs(QUARN *handle, const char *pattern);
QUARN_RES *quarn_list_tables(QUARN *handle, const char *pattern);
/* Columns of a table: a result without rows whose fields carry the default values. */
QUARN_RES *quarn_list_fields(QUARN *handle, const char *table, const char *pattern);
/* The server's connections, one row each. */
QUARN_RES *quarn_list_processes(QUARN *handle);

QUARN_END_DECLS

#endif
