/* libquarn public header part: prepared statements over the binary protocol; include quarn.h
 * instead.
 *
 * A statement belongs to one connection, is prepared once and executed any number of times with
 * parameter values bound from application buffers (QUARN_BIND); result rows are fetched into
 * bound buffers, converted between the column's type and the buffer's type when they differ. */
#ifndef QUARN_STMT_H
#define QUARN_STMT_H

#include "quarn/base.h"
#include "quarn/memory.h"
#include "quarn/result.h"
#include "quarn/time.h"

QUARN_BEGIN_DECLS

/* Results of quarn_stmt_fetch besides 0 (a row) and 1 (an error). */
#define QUARN_NO_DATA 100        /* no more rows */
#define QUARN_DATA_TRUNCATED 101 /* a row was delivered; at least one value did not fit */

/* Statement states. */
enum quarn_stmt_state {
  STMT_STATE_CREATED = 1,  /* holds no statement on the server */
  STMT_STATE_PREPARED = 2, /* prepared; no rows pending */
  STMT_STATE_EXECUTED = 3, /* executed; rows may be pending or stored */
  STMT_STATE_FETCHED = 4   /* the last fetch delivered a row */
};

/* Statement attributes (quarn_stmt_attr_set, quarn_stmt_attr_get). */
enum quarn_stmt_attr_type {
  STMT_ATTR_UPDATE_MAX_LENGTH = 0, /* byte: storing a result computes each column's max_length */
  STMT_ATTR_CURSOR_TYPE = 1,       /* unsigned 32-bit: CURSOR_TYPE_* */
  STMT_ATTR_PREFETCH_ROWS = 2      /* unsigned 32-bit: rows asked for per cursor fetch */
};

/* Cursor types. */
#define CURSOR_TYPE_NO_CURSOR 0u
#define CURSOR_TYPE_READ_ONLY 1u

/* Size a fetched date or time value reports as its length: that of a QUARN_TIME. */
#define QUARN_TIME_SIZE 36u

/* The application's description of one parameter or result buffer. The library copies the
 * array it is given; the buffers it points to must outlive the statement's use of them. */
struct st_quarn_bind {
  uint32_t *length;       /* parameter: value length; result: receives the full length */
  xo_bool *is_null;       /* parameter: non-zero for NULL; result: receives the NULL mark */
  void *buffer;           /* the value's storage */
  xo_bool *error;         /* result: receives the truncation flag of the value */
  unsigned char *row_pos; /* library: where the value starts in the current row (null: NULL) */
  void (*encode_param_value)(NET *net, QUARN_BIND *bind);                         /* library */
  void (*fetch_value)(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row); /* library */
  void (*skip_value)(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row);  /* library */
  uint32_t buffer_length; /* size of buffer (overwritten for fixed-size parameter types) */
  uint32_t offset;        /* library: first byte to copy in quarn_stmt_fetch_column */
  uint32_t length_slot;   /* library: where length points when the application gave none */
  uint32_t position;      /* library: 0-based parameter or column number */
  uint32_t fixed_size;    /* library: wire size of the column's fixed-size values */
  int32_t buffer_type;    /* enum quarn_field_type: the kind of value held in buffer */
  xo_bool error_slot;     /* library: where error points when the application gave none */
  xo_bool is_unsigned;    /* integer buffers hold unsigned values */
  xo_bool long_data_sent; /* library: long data went for this parameter since the last execute */
  xo_bool is_null_slot;   /* library: where is_null points when the application gave none */
  void *reserved;         /* always null */
};

/* A prepared statement. */
struct st_quarn_stmt {
  MEM_ROOT arena;           /* column metadata and binding arrays */
  LIST list_node;           /* link in the connection's statement list; data = this record */
  QUARN *connection;        /* owning connection; null once detached */
  QUARN_BIND *params;       /* param_count parameter bindings */
  QUARN_BIND *result_binds; /* field_count result bindings, right after params */
  QUARN_FIELD *fields;      /* column metadata of the result */
  QUARN_DATA stored;        /* stored binary rows and their arena */
  QUARN_ROWS *row_cursor;   /* next stored row to hand out */
  int (*read_row)(QUARN_STMT *statement, unsigned char **row); /* current row reader */
  uint64_t affected_rows;
  uint64_t insert_id;
  uint32_t stmt_id;       /* the server's statement id */
  uint32_t cursor_type;   /* CURSOR_TYPE_* sent with the next execute */
  uint32_t prefetch_rows; /* rows per cursor fetch; 1 after quarn_stmt_init */
  uint32_t server_status; /* the connection's status after execute and each cursor fetch */
  uint32_t last_errno;    /* 0 for none */
  uint32_t param_count;
  uint32_t field_count;
  enum quarn_stmt_state state;
  char last_error[512];
  char sqlstate[6];
  xo_bool types_pending; /* the parameter types go with the next execute */
  xo_bool params_bound;
  xo_bool results_bound;     /* 0 none; 1 bound; 3 bound and truncation reported */
  xo_bool fetch_cancelled;   /* another call discarded this statement's unbuffered rows */
  xo_bool update_max_length; /* STMT_ATTR_UPDATE_MAX_LENGTH */
  void *reserved;            /* always null */
};

/* ------------------------------------------------------------------ lifecycle */
/* A new statement of the connection, or null (error 2008 in the connection). Sends nothing. */
QUARN_STMT *quarn_stmt_init(QUARN *connection);
/* Prepares length bytes of SQL text (closing the statement held before, if any). 0 success. */
int quarn_stmt_prepare(QUARN_STMT *statement, const char *query, uint32_t length);
/* Number of '?' placeholders of the prepared text. */
uint32_t quarn_stmt_param_count(QUARN_STMT *statement);
/* Number of result columns of the prepared text. */
uint32_t quarn_stmt_field_count(QUARN_STMT *statement);
/* A result handle without rows holding the statement's column metadata (free it with
 * quarn_free_result before closing the statement); null when there are no columns or on error. */
QUARN_RES *quarn_stmt_result_metadata(QUARN_STMT *statement);
/* Always null: the server sends no usable parameter metadata. */
QUARN_RES *quarn_stmt_param_metadata(QUARN_STMT *statement);
/* Binds param_count parameter buffers (the array is copied). 0 success; 2036 for an
 * unsupported buffer type, 2030 when not prepared. */
xo_bool quarn_stmt_bind_param(QUARN_STMT *statement, QUARN_BIND *binds);
/* Sends one piece of a long text or blob parameter (types 249 to 254); the next execute sends
 * no value for it. 0 success. */
xo_bool quarn_stmt_send_long_data(QUARN_STMT *statement, uint32_t parameter_number,
                                  const char *data, uint32_t length);
/* Executes with the bound parameter values. 0 success; rows, if any, are then read with
 * quarn_stmt_fetch (unbuffered, stored or through a cursor). */
int quarn_stmt_execute(QUARN_STMT *statement);
/* Sets an attribute (enum quarn_stmt_attr_type) from the value at value. 0 success. */
xo_bool quarn_stmt_attr_set(QUARN_STMT *statement, enum quarn_stmt_attr_type attribute,
                            const void *value);
/* Writes an attribute's value to value. 0 success, 1 for an unknown attribute. */
xo_bool quarn_stmt_attr_get(QUARN_STMT *statement, enum quarn_stmt_attr_type attribute,
                            void *value);
/* Rows changed by the last execute, or rows stored by quarn_stmt_store_result. */
uint64_t quarn_stmt_affected_rows(QUARN_STMT *statement);
/* Insert id of the last execute. */
uint64_t quarn_stmt_insert_id(QUARN_STMT *statement);
/* Resets the statement on the server (long data, pending rows). 0 success. */
xo_bool quarn_stmt_reset(QUARN_STMT *statement);
/* Releases the stored or pending rows of the last execute. 0 success. */
xo_bool quarn_stmt_free_result(QUARN_STMT *statement);
/* Closes the statement on the server and frees it (also when that fails). 0 success. */
xo_bool quarn_stmt_close(QUARN_STMT *statement);
/* Error number (0 none), message and SQLSTATE ("00000" none) of the statement's last call. */
uint32_t quarn_stmt_errno(QUARN_STMT *statement);
const char *quarn_stmt_error(QUARN_STMT *statement);
const char *quarn_stmt_sqlstate(QUARN_STMT *statement);

/* ------------------------------------------------------------------ results */
/* Binds field_count result buffers (the array is copied). 0 success; 2036 for an unsupported
 * buffer or column type; 2030 not prepared; 2052 no result columns. */
xo_bool quarn_stmt_bind_result(QUARN_STMT *statement, QUARN_BIND *binds);
/* Fetches the next row into the bound buffers: 0, 1 (error), QUARN_NO_DATA or
 * QUARN_DATA_TRUNCATED (when truncation reporting is on). */
int quarn_stmt_fetch(QUARN_STMT *statement);
/* Fetches column `column` of the current row into bind, starting at byte offset of a text
 * value. 0 success. */
int quarn_stmt_fetch_column(QUARN_STMT *statement, QUARN_BIND *bind, uint32_t column,
                            uint32_t offset);
/* Reads all rows of the executed statement into client memory. 0 success. */
int quarn_stmt_store_result(QUARN_STMT *statement);
/* Moves to stored row number row_number (0-based). */
void quarn_stmt_data_seek(QUARN_STMT *statement, uint64_t row_number);
/* Moves to a position from quarn_stmt_row_tell; returns the previous position. */
QUARN_ROW_OFFSET quarn_stmt_row_seek(QUARN_STMT *statement, QUARN_ROW_OFFSET position);
/* The position of the next stored row. */
QUARN_ROW_OFFSET quarn_stmt_row_tell(QUARN_STMT *statement);
/* Rows stored (0 while reading unbuffered; the current batch with a cursor). */
uint64_t quarn_stmt_num_rows(QUARN_STMT *statement);

QUARN_END_DECLS

#endif
