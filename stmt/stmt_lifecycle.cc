// The statement handle: creating, preparing (and reading the prepare reply), resetting,
// closing, attributes, error state, and what happens to a connection's statements when the
// connection is lost, closed or switched to another user.
#include <string.h>

#include "client/client.h"
#include "runtime/format.h"
#include "runtime/memory.h"
#include "stmt/statement.h"

namespace {

void set_text(char *to, size_t size, const char *text) {
  // Text that does not fit is cut and still terminated: with size 6, an 8-character text keeps its
  // first 5 characters plus the terminator. The size must be at least 1, or size - 1 would wrap
  // around.
  size_t n = strlen(text);
  if (n > size - 1) n = size - 1;
  memcpy(to, text, n);
  to[n] = '\0';
}

// Leaves a statement without its connection, with the error that says why.
void cut_loose(QUARN_STMT *statement, uint32_t code, const char *message) {
  // With the connection pointer null, later calls fail early instead of using a handle that may be
  // gone. The error is stored in the statement itself, because there is no connection left to read
  // it from.
  statement->connection = nullptr;
  statement->last_errno = code;
  set_text(statement->last_error, sizeof(statement->last_error), message);
  set_text(statement->sqlstate, sizeof(statement->sqlstate), quarn::kSqlstateGeneral);
}

// Discards rows still pending on the connection (this statement's or another reader's) and
// tells their reader that they were cancelled.
void discard_pending_rows(QUARN_STMT *statement, QUARN *c) {
  // The statement's own claim is removed first. Any owner left after that is another reader, and
  // only that one is told that its rows are gone.
  if (c->unbuffered_fetch_owner == &statement->fetch_cancelled) c->unbuffered_fetch_owner = nullptr;
  // Unread rows would otherwise be taken for the reply to the next command, so they are drained
  // before the connection is declared ready.
  if (c->status != QUARN_STATUS_READY) {
    quarn::methods_of(c)->flush_use_result(c);
    if (c->unbuffered_fetch_owner != nullptr) *c->unbuffered_fetch_owner = 1;
    c->status = QUARN_STATUS_READY;
  }
}

void store_id(unsigned char *to, uint32_t id) { quarn::write_le32(to, id); }

}  // namespace

extern "C" {

// ------------------------------------------------------------------ error state

void stmt_set_error(QUARN_STMT *statement, uint32_t code, const char *sqlstate) {
  statement->last_errno = code;
  set_text(statement->last_error, sizeof(statement->last_error), CERR_TEXT(code));
  set_text(statement->sqlstate, sizeof(statement->sqlstate), sqlstate);
}

void stmt_copy_net_error(QUARN_STMT *statement, QUARN *connection) {
  statement->last_errno = connection->net.last_errno;
  // An empty connection message does not wipe out the text already stored in the statement, while
  // the error number and the SQL state are taken over in any case.
  if (connection->net.last_error[0] != '\0')
    set_text(statement->last_error, sizeof(statement->last_error), connection->net.last_error);
  set_text(statement->sqlstate, sizeof(statement->sqlstate), connection->net.sqlstate);
}

void stmt_clear_error(QUARN_STMT *statement) {
  if (statement->last_errno == 0) return;
  statement->last_errno = 0;
  statement->last_error[0] = '\0';
  set_text(statement->sqlstate, sizeof(statement->sqlstate), quarn::kSqlstateNone);
}

uint32_t quarn_stmt_errno(QUARN_STMT *statement) { return statement->last_errno; }
const char *quarn_stmt_error(QUARN_STMT *statement) { return statement->last_error; }
const char *quarn_stmt_sqlstate(QUARN_STMT *statement) { return statement->sqlstate; }

// ------------------------------------------------------------------ creating and preparing

QUARN_STMT *quarn_stmt_init(QUARN *connection) {
  auto *s =
      static_cast<QUARN_STMT *>(xo_malloc(sizeof(QUARN_STMT), XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (s == nullptr) {
    set_quarn_error(connection, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  init_root(&s->arena, 2048, 2048);
  init_root(&s->stored.alloc, 4096, 4096);
  s->stored.alloc.min_malloc = 24;
  connection->stmts = list_add(connection->stmts, &s->list_node);
  s->list_node.data = s;
  s->state = STMT_STATE_CREATED;
  s->connection = connection;
  s->prefetch_rows = 1;
  s->read_row = read_row_no_result_set;
  set_text(s->sqlstate, sizeof(s->sqlstate), quarn::kSqlstateNone);
  return s;
}

int quarn_stmt_prepare(QUARN_STMT *statement, const char *query, uint32_t length) {
  QUARN *c = statement->connection;
  if (c == nullptr) {
    stmt_set_error(statement, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
    return 1;
  }
  statement->last_errno = 0;
  statement->last_error[0] = '\0';
  if (statement->state > STMT_STATE_CREATED) {
    if (stmt_reset_handle(statement, RESET_LONG_DATA | RESET_STORED_RESULT)) return 1;
    statement->params_bound = statement->results_bound = 0;
    statement->param_count = statement->field_count = 0;
    statement->params = statement->result_binds = nullptr;
    statement->fields = nullptr;
    free_root(&statement->arena, XO_KEEP_PREALLOC);
    statement->state = STMT_STATE_CREATED;
    unsigned char id[4];
    store_id(id, statement->stmt_id);
    if (quarn::methods_of(c)->advanced_command(c, CMD_CLOSE_STMT, nullptr, 0, id, 4, 1,
                                               statement)) {
      stmt_copy_net_error(statement, c);
      return 1;
    }
  }
  // Prepared statements are never routed: the reply comes from this connection.
  c->last_used_con = c;
  const QUARN_METHODS *m = quarn::methods_of(c);
  if (m->advanced_command(c, CMD_PREPARE, nullptr, 0,
                          reinterpret_cast<const unsigned char *>(query), length, 1, statement) ||
      m->read_prepare_result(c, statement)) {
    // The connection may have been lost (and the statement cut loose) on the way.
    stmt_copy_net_error(statement, c);
    return 1;
  }
  size_t count = size_t(statement->param_count) + statement->field_count;
  auto *binds = static_cast<QUARN_BIND *>(
      alloc_root(&statement->arena, sizeof(QUARN_BIND) * (count ? count : 1)));
  if (binds == nullptr) {
    stmt_set_error(statement, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return 1;
  }
  // Zeroed, so that a call before binding sees no type rather than an undefined one.
  memset(binds, 0, sizeof(QUARN_BIND) * count);
  statement->params = binds;
  statement->result_binds = binds + statement->param_count;
  statement->state = STMT_STATE_PREPARED;
  return 0;
}

xo_bool read_prepare_result(QUARN *handle, QUARN_STMT *statement) {
  QUARN *c = handle->last_used_con;
  uint32_t length = cli_safe_read(c);
  if (length == packet_error) return 1;
  c->warning_count = 0;
  const unsigned char *p = c->net.read_pos;
  if (length < 9) {
    quarn::reply_out_of_step(c, CERR_MALFORMED_PACKET);
    return 1;
  }
  uint32_t id = quarn::read_le32(p + 1);
  uint32_t columns = quarn::read_le16(p + 5);
  uint32_t parameters = quarn::read_le16(p + 7);
  if (length >= 12) c->warning_count = quarn::read_le16(p + 10);
  statement->stmt_id = id;
  const QUARN_METHODS *m = quarn::methods_of(c);
  if (parameters > 0) {
    QUARN_DATA *definitions = m->read_rows(c, nullptr, 7);
    if (definitions == nullptr) return 1;
    free_rows(definitions);
  }
  QUARN_FIELD *fields = nullptr;
  if (columns > 0) {
    if ((c->server_status & SERVER_STATUS_AUTOCOMMIT) == 0)
      c->server_status |= SERVER_STATUS_IN_TRANSACTION;
    uint32_t items = (c->server_capabilities & CAP_PROTOCOL_41) != 0 ? 7 : 5;
    QUARN_DATA *definitions = m->read_rows(c, nullptr, items);
    if (definitions == nullptr) return 1;
    uint32_t error = 0;
    fields = quarn::unpack_fields_checked(definitions, &statement->arena, columns, 0,
                                          c->server_capabilities, &error);
    if (fields == nullptr) {
      quarn::report_unpack_failure(c, error);
      return 1;
    }
  }
  statement->fields = fields;
  statement->field_count = columns;
  statement->param_count = parameters;
  return 0;
}

uint32_t quarn_stmt_param_count(QUARN_STMT *statement) { return statement->param_count; }
uint32_t quarn_stmt_field_count(QUARN_STMT *statement) { return statement->field_count; }
uint64_t quarn_stmt_affected_rows(QUARN_STMT *statement) { return statement->affected_rows; }
uint64_t quarn_stmt_insert_id(QUARN_STMT *statement) { return statement->insert_id; }

QUARN_RES *quarn_stmt_result_metadata(QUARN_STMT *statement) {
  if (statement->field_count == 0) return nullptr;
  auto *result =
      static_cast<QUARN_RES *>(xo_malloc(sizeof(QUARN_RES), XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (result == nullptr) {
    stmt_set_error(statement, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return nullptr;
  }
  // An empty arena of its own, so that quarn_free_result releases only the record.
  init_root(&result->field_alloc, 256, 0);
  result->methods =
      statement->connection != nullptr ? quarn::methods_of(statement->connection) : nullptr;
  result->eof = 1;
  result->fields = statement->fields;
  result->field_count = statement->field_count;
  return result;
}

QUARN_RES *quarn_stmt_param_metadata(QUARN_STMT *) { return nullptr; }

// ------------------------------------------------------------------ reset, free, close

xo_bool stmt_reset_handle(QUARN_STMT *statement, uint32_t flags) {
  // Nothing has been prepared, so there is no result, binding or server side to reset. Note that
  // the error is not cleared in this case, even with RESET_ERROR.
  if (statement->state == STMT_STATE_CREATED) return 0;
  if ((flags & RESET_STORED_RESULT) != 0) {
    // The memory of stored rows is released in one go, so the list head, the count and the cursor
    // must be cleared together. None of them may keep pointing at a freed row.
    free_root(&statement->stored.alloc, XO_KEEP_PREALLOC);
    statement->stored.data = nullptr;
    statement->stored.rows = 0;
    statement->row_cursor = nullptr;
  }
  if ((flags & RESET_LONG_DATA) != 0 && statement->params != nullptr) {
    for (uint32_t i = 0; i < statement->param_count; ++i) statement->params[i].long_data_sent = 0;
  }
  // Done for every set of flags. When stored rows are kept, they cannot be fetched directly after
  // a reset, though quarn_stmt_data_seek can make them readable again.
  statement->read_row = read_row_no_result_set;
  QUARN *c = statement->connection;
  if (c != nullptr) {
    // Only a statement that was executed can have rows pending. One that is merely prepared leaves
    // the connection's state alone, since unread rows there would belong to another reader.
    if (statement->state > STMT_STATE_PREPARED) {
      if (c->unbuffered_fetch_owner == &statement->fetch_cancelled)
        c->unbuffered_fetch_owner = nullptr;
      if (statement->field_count != 0 && c->status != QUARN_STATUS_READY) {
        quarn::methods_of(c)->flush_use_result(c);
        if (c->unbuffered_fetch_owner != nullptr) *c->unbuffered_fetch_owner = 1;
        c->status = QUARN_STATUS_READY;
      }
    }
    if ((flags & RESET_ON_SERVER) != 0) {
      unsigned char id[4];
      store_id(id, statement->stmt_id);
      if (quarn::methods_of(c)->advanced_command(c, CMD_RESET_STMT, id, 4, nullptr, 0, 0,
                                                 statement)) {
        stmt_copy_net_error(statement, c);
        // After a failed reset it is unknown what the server still holds, so the statement falls
        // back to created and has to be prepared again before use.
        statement->state = STMT_STATE_CREATED;
        return 1;
      }
    }
  }
  if ((flags & RESET_ERROR) != 0) stmt_clear_error(statement);
  statement->state = STMT_STATE_PREPARED;
  return 0;
}

xo_bool quarn_stmt_reset(QUARN_STMT *statement) {
  // A reset is partly a server command, so a statement without a connection cannot carry it out.
  // quarn_stmt_free_result has no such check because its work is local apart from draining pending
  // rows.
  if (statement->connection == nullptr) {
    stmt_set_error(statement, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
    return 1;
  }
  return stmt_reset_handle(statement, RESET_ON_SERVER | RESET_LONG_DATA | RESET_ERROR);
}

xo_bool quarn_stmt_free_result(QUARN_STMT *statement) {
  return stmt_reset_handle(statement, RESET_LONG_DATA | RESET_STORED_RESULT | RESET_ERROR);
}

xo_bool quarn_stmt_close(QUARN_STMT *statement) {
  if (statement == nullptr) return 0;
  xo_bool failed = 0;
  free_root(&statement->stored.alloc, 0);
  free_root(&statement->arena, 0);
  QUARN *c = statement->connection;
  if (c != nullptr) {
    // Taken off the list before any command is sent. If the connection is lost during the close,
    // the walk over its statements no longer meets this one.
    c->stmts = list_delete(c->stmts, &statement->list_node);
    net_clear_error(c);
    if (statement->state > STMT_STATE_CREATED) {
      discard_pending_rows(statement, c);
      unsigned char id[4];
      store_id(id, statement->stmt_id);
      // A failure is only reported: the handle is freed either way and must not be used
      // afterwards. Statements that were never prepared send nothing, as the server does not know
      // them.
      if (quarn::methods_of(c)->advanced_command(c, CMD_CLOSE_STMT, nullptr, 0, id, 4, 1,
                                                 statement)) {
        failed = 1;
      }
    }
  }
  xo_no_flags_free(statement);
  return failed;
}

// ------------------------------------------------------------------ attributes

xo_bool quarn_stmt_attr_set(QUARN_STMT *statement, enum quarn_stmt_attr_type attribute,
                            const void *value) {
  switch (attribute) {
    case STMT_ATTR_UPDATE_MAX_LENGTH:
      // The value is read as an xo_bool here but as a 32-bit integer for the other two attributes,
      // so the caller must pass a pointer to the matching type. For this attribute and the cursor
      // type a null pointer means zero. The prefetch count has no such default and is refused.
      statement->update_max_length = value != nullptr ? *static_cast<const xo_bool *>(value) : 0;
      return 0;
    case STMT_ATTR_CURSOR_TYPE: {
      uint32_t type = value != nullptr ? *static_cast<const uint32_t *>(value) : 0;
      if (type > CURSOR_TYPE_READ_ONLY) {
        stmt_set_error(statement, CERR_NOT_IMPLEMENTED, quarn::kSqlstateGeneral);
        return 1;
      }
      statement->cursor_type = type;
      return 0;
    }
    case STMT_ATTR_PREFETCH_ROWS:
      if (value == nullptr) return 1;
      statement->prefetch_rows = *static_cast<const uint32_t *>(value);
      return 0;
  }
  stmt_set_error(statement, CERR_NOT_IMPLEMENTED, quarn::kSqlstateGeneral);
  return 1;
}

xo_bool quarn_stmt_attr_get(QUARN_STMT *statement, enum quarn_stmt_attr_type attribute,
                            void *value) {
  switch (attribute) {
    case STMT_ATTR_UPDATE_MAX_LENGTH:
      *static_cast<xo_bool *>(value) = statement->update_max_length;
      return 0;
    case STMT_ATTR_CURSOR_TYPE:
      *static_cast<uint32_t *>(value) = statement->cursor_type;
      return 0;
    case STMT_ATTR_PREFETCH_ROWS:
      *static_cast<uint32_t *>(value) = statement->prefetch_rows;
      return 0;
  }
  return 1;
}

// ------------------------------------------------------------------ the connection's list

LIST *prune_statements(LIST *stmts) {
  LIST *kept = nullptr;
  for (LIST *node = stmts; node != nullptr;) {
    // The successor is saved first, because moving the node to the other list or clearing its
    // links overwrites node->next.
    LIST *next = node->next;
    auto *s = static_cast<QUARN_STMT *>(node->data);
    // A statement that was only created has nothing on the lost server session, so it stays
    // attached and can be prepared later. All others refer to a statement id that went with the
    // session and are cut loose.
    if (s->state == STMT_STATE_CREATED) {
      kept = list_add(kept, node);
    } else {
      node->prev = node->next = nullptr;
      cut_loose(s, CERR_SERVER_LOST, CERR_TEXT(CERR_SERVER_LOST));
    }
    node = next;
  }
  return kept;
}

void detach_statements(LIST *stmts, const char *call_name) {
  char message[NET_ERROR_MESSAGE_SIZE];
  // The message names the call that ended the connection, and it is formatted once for the whole
  // list. Each statement receives its own copy, so the local buffer may go out of scope
  // afterwards.
  format_text(message, sizeof(message), CERR_TEXT(CERR_STMT_CLOSED), call_name);
  for (LIST *node = stmts; node != nullptr;) {
    LIST *next = node->next;
    node->prev = node->next = nullptr;
    // Applies to every statement regardless of its state, unlike prune_statements, as even an
    // unprepared one must not keep a pointer to this connection. The handles themselves stay
    // allocated until their owner closes them.
    cut_loose(static_cast<QUARN_STMT *>(node->data), CERR_STMT_CLOSED, message);
    node = next;
  }
}

}  // extern "C"

namespace quarn {

bool statement_holds_server_statement(QUARN_STMT *statement) {
  return statement->state > STMT_STATE_CREATED;
}

}  // namespace quarn
