// Parameters and execution: binding parameter buffers (their encoders come from the table of
// binary types), the execute command (NULL bitmap, type block, values), long data, and taking
// over the result's metadata.
#include <string.h>

#include "client/client.h"
#include "net/packet.h"
#include "runtime/format.h"
#include "runtime/memory.h"
#include "stmt/binary_types.h"
#include "stmt/statement.h"

namespace {

// Room a parameter's encoded value needs (its length prefix included).
size_t encoded_size(const QUARN_BIND &bind) {
  const uint8_t room = quarn::binary_type(bind.buffer_type).encoded_room;
  // Without a fixed room, 9 bytes cover the longest length prefix, one marker byte and an 8-byte
  // length. A 300-byte string reserves 309 bytes though its prefix takes 3. The length pointer
  // must be set, which setup_parameter sees to.
  return room != 0 ? room : 9 + size_t(*bind.length);
}

// Sets up one parameter binding by its buffer type; false for a type parameters cannot have.
bool setup_parameter(QUARN_BIND *p) {
  const quarn::BinaryType &type = quarn::binary_type(p->buffer_type);
  if (type.parameter == quarn::ParameterUse::kRefused) return false;
  // From here the application's own is_null is out of use: stmt_execute sets the bitmap bit for
  // such a parameter and never calls its encoder. The const_cast is sound as long as nothing
  // writes through a parameter's is_null.
  if (type.parameter == quarn::ParameterUse::kAlwaysNull)
    p->is_null = const_cast<xo_bool *>(&quarn::kParameterIsNull);
  p->encode_param_value = type.encode;
  // buffer_length is settled before length may be pointed at it. That pointer leads into this very
  // binding, so a set-up binding must not be moved or copied elsewhere and then used.
  if (type.parameter_size != 0) p->buffer_length = type.parameter_size;
  if (type.size_is_length || p->length == nullptr) p->length = &p->buffer_length;
  return true;
}

// Room for n more bytes of the execute packet; false when the buffer cannot grow, with the
// packet layer's error in the connection and the statement.
bool reserve_or_fail(QUARN_STMT *statement, size_t n) {
  QUARN *c = statement->connection;
  // net_reserve returns nonzero on failure and leaves the error number in the NET. The state and
  // text are added here, before the copy, so that the statement receives a complete error.
  if (!net_reserve(&c->net, n)) return true;
  memcpy(c->net.sqlstate, quarn::kSqlstateGeneral, sizeof(quarn::kSqlstateGeneral));
  const char *text = c->net.last_errno == NETERR_PACKET_TOO_LARGE ? CERR_TEXT(CERR_PACKET_TOO_LARGE)
                                                                  : CERR_TEXT(CERR_OUT_OF_MEMORY);
  format_text(c->net.last_error, sizeof(c->net.last_error), "%s", text);
  stmt_copy_net_error(statement, c);
  return false;
}

}  // namespace

namespace quarn {

const xo_bool kParameterNotNull = 0;
const xo_bool kParameterIsNull = 1;

}  // namespace quarn

extern "C" {

xo_bool quarn_stmt_bind_param(QUARN_STMT *statement, QUARN_BIND *binds) {
  // A prepared statement without parameters has nothing to bind, so the call succeeds and binds is
  // not read.
  if (statement->param_count == 0) {
    if (statement->state < STMT_STATE_PREPARED) {
      stmt_set_error(statement, CERR_STMT_NOT_PREPARED, quarn::kSqlstateGeneral);
      return 1;
    }
    return 0;
  }
  // The copy is shallow. Values, lengths and NULL marks are read through the application's
  // pointers at execute time, so its memory must outlive the execute; new values put there need no
  // new bind.
  memcpy(statement->params, binds, sizeof(QUARN_BIND) * statement->param_count);
  for (uint32_t i = 0; i < statement->param_count; ++i) {
    QUARN_BIND *p = &statement->params[i];
    p->position = i;
    p->long_data_sent = 0;
    if (p->is_null == nullptr) p->is_null = const_cast<xo_bool *>(&quarn::kParameterNotNull);
    if (!setup_parameter(p)) {
      memcpy(statement->sqlstate, quarn::kSqlstateGeneral, sizeof(quarn::kSqlstateGeneral));
      statement->last_errno = CERR_UNSUPPORTED_BUFFER_TYPE;
      format_text(statement->last_error, sizeof(statement->last_error),
                  CERR_TEXT(CERR_UNSUPPORTED_BUFFER_TYPE), p->buffer_type, int(i + 1));
      // The copy replaced the earlier bindings, so the parameters after this one are not set
      // up: an execute must not run with them.
      statement->params_bound = 0;
      return 1;
    }
  }
  // New bindings may carry new types, so the next execute has to send the type block again.
  statement->types_pending = 1;
  statement->params_bound = 1;
  return 0;
}

xo_bool quarn_stmt_send_long_data(QUARN_STMT *statement, uint32_t parameter_number,
                                  const char *data, uint32_t length) {
  if (parameter_number >= statement->param_count) {
    stmt_set_error(statement, CERR_INVALID_PARAMETER_NUMBER, quarn::kSqlstateGeneral);
    return 1;
  }
  QUARN_BIND *p = &statement->params[parameter_number];
  // This is a numeric range check on the type codes, so a new code placed between these two would
  // be accepted for long data.
  if (p->buffer_type < TYPE_TINYBLOB || p->buffer_type > TYPE_FIXSTRING) {
    memcpy(statement->sqlstate, quarn::kSqlstateGeneral, sizeof(quarn::kSqlstateGeneral));
    statement->last_errno = CERR_INVALID_LONG_DATA_TYPE;
    format_text(statement->last_error, sizeof(statement->last_error),
                CERR_TEXT(CERR_INVALID_LONG_DATA_TYPE), int(p->position));
    return 1;
  }
  // A first empty piece still goes out, because it marks the parameter as sent in pieces and so
  // makes its value an empty one. After that, an empty piece would add nothing.
  if (length == 0 && p->long_data_sent) return 0;
  QUARN *c = statement->connection;
  if (c == nullptr) return 1;
  p->long_data_sent = 1;
  unsigned char header[6];
  quarn::write_le32(header, statement->stmt_id);
  quarn::write_le16(header + 4, parameter_number);
  if (quarn::methods_of(c)->advanced_command(c, CMD_LONG_DATA, header, 6,
                                             reinterpret_cast<const unsigned char *>(data), length,
                                             1, statement)) {
    if (statement->connection != nullptr) stmt_copy_net_error(statement, c);
    return 1;
  }
  return 0;
}

int stmt_send_execute(QUARN_STMT *statement, const unsigned char *payload, size_t length) {
  QUARN *c = statement->connection;
  // quarn_stmt_execute and the two metadata functions find the reply through last_used_con, so it
  // is set before the command goes out.
  c->last_used_con = c;
  unsigned char header[9];
  // The header holds the statement id in bytes 0 to 3, the cursor type in byte 4 and the constant
  // 1 in bytes 5 to 8, little-endian.
  quarn::write_le32(header, statement->stmt_id);
  header[4] = static_cast<unsigned char>(statement->cursor_type);
  quarn::write_le32(header + 5, 1);
  const QUARN_METHODS *m = quarn::methods_of(c);
  // The reply is read only when the command was sent without error. The counters below are taken
  // over in either case.
  bool failed = m->advanced_command(c, CMD_EXECUTE, header, 9, payload,
                                    static_cast<uint32_t>(length), 1, statement) ||
                m->read_query_result(c);
  statement->affected_rows = c->affected_rows;
  statement->server_status = c->server_status;
  statement->insert_id = c->insert_id;
  if (failed) {
    // A lost connection has already cut the statement loose with its own error.
    if (statement->connection != nullptr) stmt_copy_net_error(statement, c);
    return 1;
  }
  // The changed status marks the pending rows as a statement's result; quarn_stmt_execute tests
  // for it when the metadata cannot be used.
  if (c->status == QUARN_STATUS_GET_RESULT) c->status = QUARN_STATUS_STATEMENT_RESULT;
  return 0;
}

// Assembles the payload in the connection's packet buffer in wire order: NULL bitmap, one byte
// telling whether types follow, the type block, then the values. Each part reserves its room
// before it is written, and a failed reservation ends the call with nothing sent.
int stmt_execute(QUARN_STMT *statement) {
  if (statement->param_count == 0) return stmt_send_execute(statement, nullptr, 0);
  if (!statement->params_bound) {
    stmt_set_error(statement, CERR_PARAMS_NOT_BOUND, quarn::kSqlstateGeneral);
    return 1;
  }
  QUARN *c = statement->connection;
  // The packet buffer is about to be cleared and reused, so the connection must be idle with no
  // further results waiting.
  if (c->status != QUARN_STATUS_READY || (c->server_status & SERVER_STATUS_MORE_RESULTS) != 0) {
    stmt_set_error(statement, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  NET *net = &c->net;
  net_clear(net, 1);
  // One bit per parameter, rounded up to whole bytes: 8 parameters take 1 byte, 9 take 2. The
  // extra byte reserved next is for the types flag.
  const size_t bitmap_size = (size_t(statement->param_count) + 7) / 8;
  if (!reserve_or_fail(statement, bitmap_size + 1)) return 1;
  // The buffer may move as it grows: the bitmap is addressed by its offset.
  const size_t bitmap_at = static_cast<size_t>(net->write_pos - net->buff);
  memset(net->write_pos, 0, bitmap_size);
  net->write_pos += bitmap_size;
  *net->write_pos++ = static_cast<unsigned char>(statement->types_pending);
  if (statement->types_pending) {
    if (!reserve_or_fail(statement, 2 * size_t(statement->param_count))) return 1;
    for (uint32_t i = 0; i < statement->param_count; ++i) {
      const QUARN_BIND &p = statement->params[i];
      // The low 16 bits carry the type code and the top bit the sign: code 8 goes out as 0x0008
      // when signed and as 0x8008 when unsigned.
      uint32_t word = static_cast<uint16_t>(p.buffer_type) | (p.is_unsigned ? 0x8000u : 0u);
      quarn::write_le16(net->write_pos, word);
      net->write_pos += 2;
    }
  }
  for (uint32_t i = 0; i < statement->param_count; ++i) {
    QUARN_BIND *p = &statement->params[i];
    // The value has already gone to the server in pieces, so neither a NULL bit nor a value is
    // written, whatever is_null says. Clearing the mark makes the next execute read the buffer
    // again unless new pieces are sent.
    if (p->long_data_sent) {
      p->long_data_sent = 0;
    } else if (*p->is_null) {
      // Parameter 10, for example, sets bit 2 of the bitmap's second byte. The base is taken from
      // net->buff afresh because earlier reservations may have moved the buffer.
      net->buff[bitmap_at + p->position / 8] |= static_cast<unsigned char>(1u << (p->position % 8));
    } else {
      if (!reserve_or_fail(statement, encoded_size(*p))) return 1;
      p->encode_param_value(net, p);
    }
  }
  size_t length = static_cast<size_t>(net->write_pos - net->buff);
  // The payload is copied out of the packet buffer so that sending the command can use that buffer
  // without overwriting its own input.
  auto *copy = static_cast<unsigned char *>(xo_memdup(net->buff, length, XO_WARN_ON_ERROR));
  if (copy == nullptr) {
    stmt_set_error(statement, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return 1;
  }
  int r = stmt_send_execute(statement, copy, length);
  statement->types_pending = 0;
  xo_no_flags_free(copy);
  return r;
}

// Gives the statement its own copy of the result's metadata, plus zeroed result bindings, all from
// its arena. There is no return value: a failure shows in last_errno, and field_count stays as it
// was.
void copy_stmt_fields(QUARN_STMT *statement) {
  QUARN *c = statement->connection->last_used_con;
  uint32_t n = c->field_count;
  auto *fields = static_cast<QUARN_FIELD *>(alloc_root(&statement->arena, sizeof(QUARN_FIELD) * n));
  auto *binds = static_cast<QUARN_BIND *>(alloc_root(&statement->arena, sizeof(QUARN_BIND) * n));
  if (fields == nullptr || binds == nullptr) {
    stmt_set_error(statement, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return;
  }
  memset(fields, 0, sizeof(QUARN_FIELD) * n);
  // Zeroed bindings have null is_null, length and error pointers, which quarn_stmt_bind_result
  // replaces with the binding's own slots.
  memset(binds, 0, sizeof(QUARN_BIND) * n);
  MEM_ROOT *arena = &statement->arena;
  // A null text stays null, so a null copy of a non-null text can only mean that memory ran out;
  // the check below relies on this. The length is measured on the copy.
  auto copy_text = [arena](const char *text, uint32_t *length) -> char * {
    if (text == nullptr) return nullptr;
    char *copy = strdup_root(arena, text);
    if (copy != nullptr && length != nullptr) *length = static_cast<uint32_t>(strlen(copy));
    return copy;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const QUARN_FIELD &from = c->fields[i];
    QUARN_FIELD &to = fields[i];
    to.db = copy_text(from.db, &to.db_length);
    to.table = copy_text(from.table, &to.table_length);
    to.org_table = copy_text(from.org_table, &to.org_table_length);
    to.name = copy_text(from.name, &to.name_length);
    to.org_name = copy_text(from.org_name, &to.org_name_length);
    to.def = copy_text(from.def, &to.def_length);
    if ((from.db != nullptr && to.db == nullptr) ||
        (from.table != nullptr && to.table == nullptr) ||
        (from.org_table != nullptr && to.org_table == nullptr) ||
        (from.name != nullptr && to.name == nullptr) ||
        (from.org_name != nullptr && to.org_name == nullptr) ||
        (from.def != nullptr && to.def == nullptr)) {
      stmt_set_error(statement, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      return;
    }
    to.charsetnr = from.charsetnr;
    to.length = from.length;
    to.type = from.type;
    to.flags = from.flags;
    to.decimals = from.decimals;
    to.max_length = 0;
  }
  // Set only once everything is there, so the count never runs ahead of the arrays.
  statement->fields = fields;
  statement->result_binds = binds;
  statement->field_count = n;
}

// Takes over what may differ between two executions, type, length, flags, character set and
// decimals, and keeps the names copied earlier. A changed column count is an error, as the arrays
// were sized for the old one.
void refresh_stmt_fields(QUARN_STMT *statement) {
  QUARN *c = statement->connection->last_used_con;
  if (statement->field_count != c->field_count) {
    stmt_set_error(statement, CERR_NEW_STMT_METADATA, quarn::kSqlstateGeneral);
    return;
  }
  for (uint32_t i = 0; i < statement->field_count; ++i) {
    const QUARN_FIELD &from = c->fields[i];
    QUARN_FIELD &to = statement->fields[i];
    to.charsetnr = from.charsetnr;
    to.length = from.length;
    to.type = from.type;
    to.flags = from.flags;
    to.decimals = from.decimals;
    // The decoder and skipper were chosen for the previous column type, so an existing binding is
    // set up again or it could misread the new rows.
    if (statement->results_bound) setup_fetch_functions(&statement->result_binds[i], &to);
  }
}

int quarn_stmt_execute(QUARN_STMT *statement) {
  QUARN *c = statement->connection;
  if (c == nullptr) return 1;
  // Clearing the old error first matters: the last_errno tests further down take a nonzero value
  // as a failure of this execution.
  if (stmt_reset_handle(statement, RESET_STORED_RESULT | RESET_ERROR)) return 1;
  if (quarn::methods_of(c)->stmt_execute(statement)) return 1;
  statement->state = STMT_STATE_EXECUTED;
  QUARN *reply = c->last_used_con;
  if (reply->field_count != 0) {
    if (statement->field_count == 0) {
      copy_stmt_fields(statement);
    } else {
      refresh_stmt_fields(statement);
    }
    // With metadata that does not match the bindings the rows cannot be decoded: they stay
    // pending (this statement's) until it is reset or freed, and a fetch reports that no result
    // is associated with the statement.
    if (statement->last_errno != 0) {
      if (c->status == QUARN_STATUS_STATEMENT_RESULT) {
        c->unbuffered_fetch_owner = &statement->fetch_cancelled;
        statement->fetch_cancelled = 0;
      }
      return 1;
    }
    if ((statement->server_status & SERVER_STATUS_CURSOR_OPEN) != 0) {
      // With a cursor open no rows are waiting on the connection, so it is ready for other
      // commands while this statement fetches through the cursor.
      c->status = QUARN_STATUS_READY;
      statement->read_row = read_row_from_cursor;
    } else if ((statement->cursor_type & CURSOR_TYPE_READ_ONLY) != 0) {
      // A read-only cursor was requested but the server opened none, so the rows are stored on the
      // client instead.
      quarn_stmt_store_result(statement);
    } else {
      // The rows stay on the connection until fetched. It keeps a pointer to this statement's
      // cancel flag as the mark of their owner, and the flag starts out cleared.
      c->unbuffered_fetch_owner = &statement->fetch_cancelled;
      statement->fetch_cancelled = 0;
      statement->read_row = read_row_unbuffered;
    }
  }
  // The result of quarn_stmt_store_result is not examined above, so an error it left in the
  // statement is reported here.
  return statement->last_errno != 0 ? 1 : 0;
}

}  // extern "C"
