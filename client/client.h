// Internal interface of the client session: error setters, clean-up routines, the command
// exchange and the result readers that the other client files (and stmt/) share.
#pragma once

#include "quarn.h"
#include "auth/scramble.h"
#include "client/client_options.h"
#include "net/little_endian.h"
#include "net/packet.h"
#include "runtime/format.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

extern "C" {

// ------------------------------------------------------------------ error state
// The library-wide error slot, used where no handle exists (quarn_init without memory).
extern uint32_t quarn_global_errno;
extern char quarn_global_error[NET_ERROR_MESSAGE_SIZE];

// Sets the table message of a client error code verbatim; a null handle sets the library-wide
// slot (and drops the SQLSTATE).
void set_quarn_error(QUARN *handle, uint32_t code, const char *sqlstate);
// Sets code and the format expanded with the arguments (at most 511 characters).
void set_quarn_extended_error(QUARN *handle, uint32_t code, const char *sqlstate,
                              const char *format, ...);
// No error: 0, empty message, "00000".
void net_clear_error(QUARN *handle);

// ------------------------------------------------------------------ handle clean-up
// Frees the metadata of a pending result and resets the per-reply counters.
void free_old_query(QUARN *handle);
// Ends the transport and the packet buffer; statements that were prepared lose the connection.
void end_server(QUARN *handle);
// Releases every option string, the init commands and the TLS settings; zeroes the options.
void close_free_options(QUARN *handle);
// Releases host_info (with host, unix_socket, server_version), user, passwd and db.
void close_free_connection_strings(QUARN *handle);
// Releases the five TLS settings and the TLS connector.
void free_tls_settings(QUARN *handle);
// Appends a copy of text to the init commands; 0 on success.
int add_init_command(QUARN_OPTIONS *options, const char *text);

// Prepared statements of a connection (the statement layer provides the real ones).
LIST *prune_statements(LIST *stmts);
void detach_statements(LIST *stmts, const char *call_name);
// Operation-table slots of the binary protocol.
xo_bool read_prepare_result(QUARN *handle, QUARN_STMT *statement);
int stmt_execute(QUARN_STMT *statement);
int read_binary_rows(QUARN_STMT *statement);
int unbuffered_fetch(QUARN *handle, char **row);

// ------------------------------------------------------------------ connecting
int init_character_set(QUARN *handle);
xo_bool quarn_reconnect(QUARN *handle);
int read_change_user_result(QUARN *handle, char *buffer, const char *password);

// ------------------------------------------------------------------ command exchange
xo_bool advanced_command(QUARN *handle, enum quarn_command command, const unsigned char *header,
                         uint32_t header_length, const unsigned char *argument,
                         uint32_t argument_length, xo_bool skip_check, QUARN_STMT *statement);
xo_bool simple_command(QUARN *handle, enum quarn_command command, const unsigned char *argument,
                       uint32_t length, xo_bool skip_check);
// The payload length of the next reply, or packet_error with the handle's error set.
uint32_t cli_safe_read(QUARN *handle);
xo_bool read_query_result(QUARN *handle);
const char *read_statistics(QUARN *handle);

// Answers the server's request for a local file; 0 on success.
xo_bool handle_local_infile(QUARN *handle, const char *file_name);

// ------------------------------------------------------------------ results
QUARN_DATA *read_rows(QUARN *handle, QUARN_FIELD *fields, uint32_t column_count);
QUARN_RES *use_result(QUARN *handle);
void fetch_lengths(uint32_t *lengths, QUARN_ROW row, uint32_t column_count);
void flush_use_result(QUARN *handle);
QUARN_FIELD *list_fields(QUARN *handle);
QUARN_FIELD *unpack_fields(QUARN_DATA *rows, MEM_ROOT *arena, uint32_t column_count,
                           xo_bool with_defaults, uint32_t server_capabilities);
void free_rows(QUARN_DATA *data);
int read_one_row(QUARN *handle, uint32_t column_count, QUARN_ROW row, uint32_t *lengths);

// Replication routing of a text query (sends it; the reply is read by read_query_result).
xo_bool route_to_master(QUARN *handle, const char *query, uint32_t length);
xo_bool route_to_slave(QUARN *handle, const char *query, uint32_t length);

// The one operation table.
extern const QUARN_METHODS client_methods;

}  // extern "C"

namespace quarn {

// The handle's operation table; the library's own before the first connect installs it.
inline const QUARN_METHODS *methods_of(QUARN *handle) {
  return handle->methods != nullptr ? handle->methods : &client_methods;
}

// cli_safe_read with its common case inline: a packet that is neither empty nor an error
// report. The rest (a lost connection, a packet too large, the server's error) is reply_failed.
uint32_t reply_failed(QUARN *handle, uint32_t length);
inline uint32_t read_reply(QUARN *handle) {
  NET *net = &handle->net;
  if (net->vio == nullptr) return reply_failed(handle, 0);
  const uint32_t length = quarn::net_read_inline(net);
  if (length != packet_error && length != 0 && net->read_pos[0] != 255) [[likely]]
    return length;
  return reply_failed(handle, length);
}

// A reply that cannot be read as the exchange expects leaves the connection out of step: what
// follows it on the wire can no longer be placed. The connection is closed as after a lost read
// (no further result is pending) and `error` is set; the next command reconnects or gets 2006.
void reply_out_of_step(QUARN *handle, uint32_t error);

// unpack_fields, telling why it failed: 2008 out of memory, 2027 a malformed definition.
QUARN_FIELD *unpack_fields_checked(QUARN_DATA *rows, MEM_ROOT *arena, uint32_t column_count,
                                   xo_bool with_defaults, uint32_t server_capabilities,
                                   uint32_t *error_code);
// Sets the error unpack_fields_checked gave; a malformed definition leaves the connection out of
// step (reply_out_of_step), since whatever follows the definitions is still on its way.
void report_unpack_failure(QUARN *handle, uint32_t error_code);

// SQLSTATE texts.
inline constexpr const char kSqlstateNone[] = "00000";
inline constexpr const char kSqlstateGeneral[] = "HY000";
inline constexpr const char kSqlstateNoConnection[] = "08001";

// The handle's error is 2013 with the message of 2055 naming the step that lost the connection
// and the system error of the failed transport call (the socket layer's own last error).
void set_lost_connection_stage(QUARN *handle, const char *stage);

// Releases an owned text, overwriting it first (for passwords).
void free_secret(char *text);

// True when a statement has been prepared on the server (its state is past "created"); such a
// statement blocks an automatic reconnect. Provided by the statement layer.
bool statement_holds_server_statement(QUARN_STMT *statement);

// The built-in shared-memory base name "QUARN", which is never freed.
bool is_default_shm_base_name(const char *name);
char *default_shm_base_name_text();

}  // namespace quarn
