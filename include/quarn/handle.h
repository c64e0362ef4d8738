/* libquarn public header part: the connection handle, its options, commands and administration;
 * include quarn.h instead. */
#ifndef QUARN_HANDLE_H
#define QUARN_HANDLE_H

#include "quarn/base.h"
#include "quarn/memory.h"
#include "quarn/net.h"
#include "quarn/result.h"

QUARN_BEGIN_DECLS

/* ------------------------------------------------------------------ capability bits */
#define CAP_LONG_PASSWORD 1u
#define CAP_FOUND_ROWS 2u
#define CAP_LONG_FLAG 4u
#define CAP_CONNECT_WITH_DB 8u
#define CAP_COMPRESS 32u
#define CAP_LOCAL_FILES 128u
#define CAP_PROTOCOL_41 512u
#define CAP_INTERACTIVE 1024u
#define CAP_SSL 2048u
#define CAP_TRANSACTIONS 8192u
#define CAP_SECURE_CONNECTION 32768u
#define CAP_MULTI_STATEMENTS 65536u
#define CAP_MULTI_RESULTS 131072u
#define CAP_SSL_VERIFY_SERVER_CERT 0x40000000u
#define CAP_REMEMBER_OPTIONS 0x80000000u

/* ------------------------------------------------------------------ command codes */
enum quarn_command {
  CMD_QUIT = 1,
  CMD_INIT_DB = 2,
  CMD_QUERY = 3,
  CMD_FIELD_LIST = 4,
  CMD_REFRESH = 7,
  CMD_SHUTDOWN = 8,
  CMD_STATISTICS = 9,
  CMD_PROCESS_INFO = 10,
  CMD_KILL = 12,
  CMD_DEBUG = 13,
  CMD_PING = 14,
  CMD_CHANGE_USER = 17,
  CMD_PREPARE = 22,
  CMD_EXECUTE = 23,
  CMD_LONG_DATA = 24,
  CMD_CLOSE_STMT = 25,
  CMD_RESET_STMT = 26,
  CMD_SET_OPTION = 27,
  CMD_FETCH = 28
};

/* ------------------------------------------------------------------ server status bits */
#define SERVER_STATUS_IN_TRANSACTION 1u
#define SERVER_STATUS_AUTOCOMMIT 2u
#define SERVER_STATUS_MORE_RESULTS 8u
#define SERVER_STATUS_CURSOR_OPEN 64u
#define SERVER_STATUS_LAST_ROW_SENT 128u
#define SERVER_STATUS_NO_BACKSLASH_ESCAPES 512u

/* ------------------------------------------------------------------ handle status */
enum quarn_status {
  QUARN_STATUS_READY = 0,           /* no result pending; a command may be sent */
  QUARN_STATUS_GET_RESULT = 1,      /* a result's metadata has been read; rows wait */
  QUARN_STATUS_USE_RESULT = 2,      /* an unbuffered result is being read */
  QUARN_STATUS_STATEMENT_RESULT = 3 /* rows of an executed prepared statement are pending */
};

/* ------------------------------------------------------------------ transport choice */
enum quarn_protocol {
  QUARN_PROTOCOL_DEFAULT = 0,
  QUARN_PROTOCOL_TCP = 1,
  QUARN_PROTOCOL_SOCKET = 2,
  QUARN_PROTOCOL_PIPE = 3,
  QUARN_PROTOCOL_MEMORY = 4
};

/* ------------------------------------------------------------------ option codes */
enum quarn_option {
  QUARN_OPT_CONNECT_TIMEOUT = 0,          /* pointer to unsigned 32-bit seconds */
  QUARN_OPT_COMPRESS = 1,                 /* argument ignored */
  QUARN_OPT_NAMED_PIPE = 2,               /* argument ignored */
  QUARN_OPT_INIT_COMMAND = 3,             /* text: a statement run after every connect */
  QUARN_OPT_READ_DEFAULT_FILE = 4,        /* text */
  QUARN_OPT_READ_DEFAULT_GROUP = 5,       /* text */
  QUARN_OPT_SET_CHARSET_DIR = 6,          /* text */
  QUARN_OPT_SET_CHARSET_NAME = 7,         /* text */
  QUARN_OPT_LOCAL_INFILE = 8,             /* pointer to unsigned 32-bit, or null for "on" */
  QUARN_OPT_PROTOCOL = 9,                 /* pointer to unsigned 32-bit, enum quarn_protocol */
  QUARN_OPT_SHARED_MEMORY_BASE_NAME = 10, /* text */
  QUARN_OPT_READ_TIMEOUT = 11,            /* pointer to unsigned 32-bit seconds */
  QUARN_OPT_WRITE_TIMEOUT = 12,           /* pointer to unsigned 32-bit seconds */
  QUARN_OPT_METHOD_14 = 14,               /* argument ignored */
  QUARN_OPT_METHOD_15 = 15,               /* argument ignored */
  QUARN_OPT_METHOD_16 = 16,               /* argument ignored */
  QUARN_OPT_CLIENT_STRING = 17,           /* text */
  QUARN_OPT_SECURE_AUTH = 18,             /* pointer to a byte */
  QUARN_OPT_REPORT_DATA_TRUNCATION = 19,  /* pointer to a byte */
  QUARN_OPT_RECONNECT = 20,               /* pointer to a byte */
  QUARN_OPT_SSL_VERIFY_SERVER_CERT = 21,  /* pointer to a byte */
  QUARN_OPT_SSL_MODE = 22                 /* pointer to unsigned 32-bit, enum quarn_ssl_mode */
};

/* How firmly a connection asks for TLS (QUARN_OPT_SSL_MODE, option-file key "ssl-mode").
 * PREFERRED, the default, uses TLS when a TLS setting is given (quarn_ssl_set) and the server
 * offers it, and goes on without TLS otherwise. REQUIRED asks for TLS even without a setting and
 * fails the connect with 2026 ("SSL connection error") when the server does not offer it, before
 * any credentials are sent. VERIFY_CA is REQUIRED with the server's chain checked against the CA
 * file or path (else the system's CAs); VERIFY_IDENTITY adds the check of the server's names
 * against the host. DISABLED never uses TLS. QUARN_OPT_SSL_VERIFY_SERVER_CERT asks for TLS as
 * REQUIRED does, plus the name check (so with DISABLED the connect fails with 2026). */
enum quarn_ssl_mode {
  QUARN_SSL_MODE_DEFAULT = 0, /* PREFERRED */
  QUARN_SSL_MODE_DISABLED = 1,
  QUARN_SSL_MODE_PREFERRED = 2,
  QUARN_SSL_MODE_REQUIRED = 3,
  QUARN_SSL_MODE_VERIFY_CA = 4,
  QUARN_SSL_MODE_VERIFY_IDENTITY = 5
};

/* Settings made before connecting. */
typedef struct st_quarn_options {
  uint32_t connect_timeout;
  uint32_t read_timeout;
  uint32_t write_timeout;
  uint32_t port;
  uint32_t protocol;
  uint32_t client_flag;
  char *host;
  char *user;
  char *password;
  char *unix_socket;
  char *db;
  DYNAMIC_ARRAY *init_commands; /* of char pointers */
  char *option_file;
  char *option_group;
  char *charset_dir;
  char *charset_name;
  char *ssl_key;
  char *ssl_cert;
  char *ssl_ca;
  char *ssl_capath;
  char *ssl_cipher;
  char *shared_memory_base_name; /* "QUARN", a constant, until replaced */
  uint32_t max_allowed_packet;
  xo_bool use_ssl;
  xo_bool compress;
  xo_bool rpl_probe;
  xo_bool rpl_parse;
  xo_bool no_master_reads;
  uint32_t methods_to_use;
  char *client_string;
  xo_bool secure_auth;
  xo_bool report_data_truncation;
  unsigned char ssl_mode; /* enum quarn_ssl_mode; in what was padding, so the layout stays */
  int (*local_infile_init)(void **context, const char *file_name, void *userdata);
  int (*local_infile_read)(void *context, char *buffer, unsigned int buffer_size);
  void (*local_infile_end)(void *context);
  int (*local_infile_error)(void *context, char *message, unsigned int capacity);
  void *local_infile_userdata;
} QUARN_OPTIONS;

/* The operation table through which every layer reaches the protocol; one constant instance. */
struct st_quarn_methods {
  xo_bool (*read_query_result)(QUARN *handle);
  xo_bool (*advanced_command)(QUARN *handle, enum quarn_command command,
                              const unsigned char *header, uint32_t header_length,
                              const unsigned char *argument, uint32_t argument_length,
                              xo_bool skip_check, QUARN_STMT *statement);
  QUARN_DATA *(*read_rows)(QUARN *handle, QUARN_FIELD *fields, uint32_t column_count);
  QUARN_RES *(*use_result)(QUARN *handle);
  void (*fetch_lengths)(uint32_t *lengths, QUARN_ROW row, uint32_t column_count);
  void (*flush_use_result)(QUARN *handle);
  QUARN_FIELD *(*list_fields)(QUARN *handle);
  xo_bool (*read_prepare_result)(QUARN *handle, QUARN_STMT *statement);
  int (*stmt_execute)(QUARN_STMT *statement);
  int (*read_binary_rows)(QUARN_STMT *statement);
  int (*unbuffered_fetch)(QUARN *handle, char **row);
  void (*unused_slot)(void); /* slot 11: empty */
  const char *(*read_statistics)(QUARN *handle);
  xo_bool (*next_result)(QUARN *handle);
  int (*read_change_user_result)(QUARN *handle, char *buffer, const char *password);
  int (*read_rows_from_cursor)(QUARN_STMT *statement);
};

/* The connection handle. */
struct st_quarn {
  NET net;            /* packet layer; holds the error number, message and SQLSTATE */
  void *connector_fd; /* TLS connector of this connection, or null */
  char *host;         /* host connected to (in the host_info block) */
  char *user;
  char *passwd;          /* kept for automatic reconnect; wiped before it is freed */
  char *unix_socket;     /* pipe name used (in the host_info block), or null */
  char *server_version;  /* from the greeting (in the host_info block) */
  char *host_info;       /* connection description; owns host, unix_socket, server_version */
  char *info;            /* information text of the last OK packet, or null */
  char *db;              /* current default database, or null */
  CHARSET_INFO *charset; /* character set of the connection */
  QUARN_FIELD *fields;   /* metadata of the pending result */
  MEM_ROOT field_alloc;  /* arena of fields */
  uint64_t affected_rows;
  uint64_t insert_id;
  uint32_t thread_id;
  uint32_t packet_length;
  uint32_t port;
  uint32_t client_flag;
  uint32_t server_capabilities;
  uint32_t protocol_version;
  uint32_t field_count;
  uint32_t server_status;
  uint32_t server_language;
  uint32_t warning_count;
  QUARN_OPTIONS options;
  enum quarn_status status;
  xo_bool free_me;
  xo_bool reconnect; /* automatic reconnect allowed */
  char scramble[21]; /* the greeting's 20-byte challenge and a NUL */
  xo_bool rpl_pivot;
  QUARN *master;
  QUARN *next_slave;
  QUARN *last_used_slave;
  QUARN *last_used_con; /* the handle whose reply is read; result calls look here */
  LIST *stmts;          /* prepared statements of this connection */
  const QUARN_METHODS *methods;
  xo_bool *unbuffered_fetch_owner;
};

/* Library-wide defaults, changed by writing through the pointers. */
typedef struct st_quarn_parameters {
  uint32_t *max_allowed_packet_ref;
  uint32_t *net_buffer_length_ref;
  void *reserved;
} QUARN_PARAMETERS;

/* ------------------------------------------------------------------ handle and options */
/* Initialises a handle: the given record, or a new one when null. Null when out of memory. */
QUARN *quarn_init(QUARN *handle);
/* Sets an option (enum quarn_option); string arguments are copied. 0 when the code is known. */
int quarn_options(QUARN *handle, uint32_t option, const void *argument);
/* Sets the TLS files and cipher for the next connect (null clears one). Always 0. */
xo_bool quarn_ssl_set(QUARN *handle, const char *key, const char *cert, const char *ca,
                      const char *capath, const char *cipher);
/* Ends the connection (sending the quit command) and releases the handle. Null is ignored. */
void quarn_close(QUARN *handle);

/* The last error of a handle; with a null handle, the library-wide error. */
uint32_t quarn_errno(QUARN *handle);
const char *quarn_error(QUARN *handle);
/* The SQLSTATE of the last error ("00000": none); with a null handle, "08001". */
const char *quarn_sqlstate(QUARN *handle);

/* ------------------------------------------------------------------ connecting */
/* Connects and authenticates. Null arguments (and 0 for the port) take the options' values; the
 * host may be a name, a dotted IPv4 address or an IPv6 address ("::1" or "[::1]"), and every
 * address of a name is tried in turn. The connect time-out (default 20 s, 0 for none) bounds the
 * whole connect: past it the connect fails with 2003 when no TCP connection was made, else 2013
 * naming the step it was in. Returns the handle, or null with the error in the handle. */
QUARN *quarn_real_connect(QUARN *handle, const char *host, const char *user, const char *password,
                          const char *db, uint32_t port, const char *pipe_name, uint32_t flags);
/* Makes db the default database. 0 on success. */
int quarn_select_db(QUARN *handle, const char *db);
/* Authenticates again as another user. 0 on success; on failure the old user stays. Prepared
 * statements of the handle are closed either way. */
xo_bool quarn_change_user(QUARN *handle, const char *user, const char *password, const char *db);
/* Switches the connection's character set (SET NAMES). 0 or the error number. */
int quarn_set_character_set(QUARN *handle, const char *name);

/* ------------------------------------------------------------------ queries */
/* Sends a query without reading its reply (see quarn_read_query_result). 0 on success. */
int quarn_send_query(QUARN *handle, const char *query, uint32_t length);
/* Sends a query and reads its reply. 0 on success. A reply that is lost (2013) or malformed
 * (2027) closes the connection and ends a multi-result command; the next command reconnects
 * when QUARN_OPT_RECONNECT is on, else fails with 2006. */
int quarn_real_query(QUARN *handle, const char *query, uint32_t length);
/* quarn_real_query with a NUL-terminated text. */
int quarn_query(QUARN *handle, const char *query);
/* Reads the reply of a query sent with quarn_send_query. 0 on success. */
xo_bool quarn_read_query_result(QUARN *handle);
/* Moves to the next result of a multi-result command: 0 read one, -1 no more, >0 error. */
int quarn_next_result(QUARN *handle);
/* True when another result of the current command follows. */
xo_bool quarn_more_results(QUARN *handle);

/* ------------------------------------------------------------------ administration */
/* Each sends one command and reads its OK reply: 0 on success, 1 with the error in the handle. */
/* Asks the server to shut down (the level's low 8 bits travel). */
int quarn_shutdown(QUARN *handle, uint32_t level);
/* Asks the server to flush caches (the low 8 bits of the option bits travel). */
int quarn_refresh(QUARN *handle, uint32_t options);
/* Ends another connection of the server, named by its thread id. */
int quarn_kill(QUARN *handle, uint32_t connection_id);
/* Switches a session option of the server (0: multi-statements on, 1: off). */
int quarn_set_server_option(QUARN *handle, uint32_t option);
/* Asks the server to write debug information to its log. */
int quarn_dump_debug_info(QUARN *handle);
/* Checks the connection (reconnecting once when allowed). 0 when it answers. */
int quarn_ping(QUARN *handle);
/* The server's statistics text, or the error text; valid until the next command. */
const char *quarn_stat(QUARN *handle);
/* "commit", "rollback" and "set autocommit=1|0" as queries; 0 on success. */
xo_bool quarn_commit(QUARN *handle);
xo_bool quarn_rollback(QUARN *handle);
xo_bool quarn_autocommit(QUARN *handle, xo_bool mode);

/* ------------------------------------------------------------------ information */
/* No communication: values the handle already holds. */
/* The server's version text from the greeting (connected handles only). */
const char *quarn_get_server_info(QUARN *handle);
/* The connection description, e.g. "127.0.0.1 via TCP/IP". */
const char *quarn_get_host_info(QUARN *handle);
/* The protocol version, 10. */
uint32_t quarn_get_proto_info(QUARN *handle);
/* "5.1.54", the library's version text. */
const char *quarn_get_client_info(void);
/* 50154: major * 10000 + minor * 100 + patch. */
unsigned long quarn_get_client_version(void);
/* The server's version as major * 10000 + minor * 100 + patch. */
uint32_t quarn_get_server_version(QUARN *handle);
/* Rows changed by the last statement, or rows of the last stored result; all ones on error. */
uint64_t quarn_affected_rows(QUARN *handle);
/* The key generated by the last statement. */
uint64_t quarn_insert_id(QUARN *handle);
/* Warnings of the last statement. */
uint32_t quarn_warning_count(QUARN *handle);
/* Information text of the last OK reply, or null. */
const char *quarn_info(QUARN *handle);
/* The server's id of this connection (see quarn_kill). */
uint32_t quarn_thread_id(QUARN *handle);
/* 1: handles may be used from several threads, one at a time each. */
uint32_t quarn_thread_safe(void);
/* 0: the library talks to a server process. */
xo_bool quarn_embedded(void);
/* The library-wide packet limits. */
QUARN_PARAMETERS *quarn_get_parameters(void);
/* Accepted for compatibility; the text is ignored. */
void quarn_debug(const char *control);

QUARN_END_DECLS

#endif
