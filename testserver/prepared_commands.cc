// CMD_PREPARE, CMD_EXECUTE, CMD_LONG_DATA, CMD_FETCH, CMD_RESET_STMT and CMD_CLOSE_STMT.
#include "prepared.h"
#include "protocol.h"
#include "query_router.h"
#include "server_errors.h"
#include "session.h"
#include "sql_engine.h"
#include "sql_text.h"
#include "stream_columns.h"
#include "wire_format.h"

namespace testd {

namespace {

ServerError unknown_statement(uint64_t id, const char* where) {
  return {ER_UNKNOWN_STMT_HANDLER, "HY000",
          "Unknown prepared statement handler (" + std::to_string(id) + ") given to " + where};
}

ServerError wrong_arguments() {
  return {ER_WRONG_ARGUMENTS, "HY000", "Incorrect arguments to EXECUTE"};
}

ColumnDef parameter_def() {
  ColumnDef c;
  c.name = "?";
  c.type = TYPE_VARSTRING;
  c.charset = kBinaryCharset;
  c.flags = FIELD_FLAG_BINARY;
  return c;
}

}  // namespace

void Session::on_prepare(std::string_view sql) {
  auto ps = std::make_unique<PreparedStatement>();
  ps->sql = std::string(sql);
  std::vector<ColumnDef> columns;
  auto words = leading_words(sql, 2);
  auto first = words.empty() ? std::string() : words[0];
  auto second = words.size() > 1 ? words[1] : std::string();
  // These statements are not compiled here: only their text is kept, so a mistake in them shows up
  // at execution. The prepare reply announces 0 columns and 0 parameters for them, even for SHOW.
  bool routed =
      first == "SHOW" || first == "SET" || first == "USE" || first == "BEGIN" ||
      first == "COMMIT" || first == "ROLLBACK" || (first == "START" && second == "TRANSACTION") ||
      first == "KILL" || first == "DESCRIBE" || first == "DESC" ||
      (first == "LOAD" && second == "DATA") ||
      ((first == "CREATE" || first == "DROP") && (second == "DATABASE" || second == "SCHEMA")) ||
      (first == "QUARN_TESTD" && second != "STREAM");
  if (routed) {
    ps->routed = true;
  } else if (words.size() == 2 && words[0] == "QUARN_TESTD" && words[1] == "STREAM") {
    StreamRequest request;
    std::string error;
    if (!parse_stream_request(sql, request, error)) {
      send_error({ER_WRONG_ARGUMENTS, "HY000", error});
      return;
    }
    columns = stream_columns(request, charset_).defs;
    ps->stream = request;
  } else {
    std::string text = rewrite_for_sqlite(sql);
    const char* tail = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(sql_->handle(), text.c_str(), static_cast<int>(text.size()), &st,
                           &tail) != SQLITE_OK) {
      send_error(sql_->map_error(text));
      sqlite3_finalize(st);
      return;
    }
    // SQLite reports success but hands back no statement when the text holds only spaces or
    // comments.
    if (!st) {
      send_error({ER_EMPTY_QUERY, "42000", "Query was empty"});
      return;
    }
    // tail points into text just past the first statement. Closing semicolons and spaces are let
    // through, so "SELECT 1; " is accepted, while "SELECT 1; SELECT 2" is refused at the second
    // SELECT.
    for (const char* p = tail; p && *p; ++p) {
      if (*p == ';' || std::isspace(static_cast<unsigned char>(*p))) continue;
      // Only one statement can be prepared at a time.
      sqlite3_finalize(st);
      send_error(syntax_error(p));
      return;
    }
    // From here on the destructor finalizes the statement; the returns above had to do it by hand.
    ps->stmt = st;
    ps->param_count = static_cast<uint16_t>(sqlite3_bind_parameter_count(st));
    // No rows exist yet, so the shapes are worked out without them; on_execute works them out
    // again from the rows it has read.
    for (auto& shape : sql_->column_shapes(st, nullptr)) columns.push_back(shape.def);
  }
  ps->column_count = static_cast<uint16_t>(columns.size());
  ps->id = next_statement_id_++;
  PayloadWriter w;
  w.u8(0).u32(ps->id).u16(ps->column_count).u16(ps->param_count).u8(0).u16(0);
  chan_.write_packet(w.str());
  auto f = format();
  // The client tells from the two counts just sent which definition lists follow, so a list with
  // no entries is left out together with its EOF.
  if (ps->param_count > 0) {
    for (uint16_t i = 0; i < ps->param_count; ++i)
      chan_.write_packet(column_def_payload(f, parameter_def(), false));
    send_eof();
  }
  if (!columns.empty()) {
    for (auto& c : columns) chan_.write_packet(column_def_payload(f, c, false));
    send_eof();
  }
  // std::move is only a cast, so ps->id can still be read for the key; the pointer changes hands
  // in the assignment itself.
  statements_[ps->id] = std::move(ps);
}

void Session::on_execute(std::string_view arg) {
  PayloadReader r(arg);
  auto id = r.le(4);
  auto flags = r.u8();
  auto iterations = r.le(4);
  if (!id || !flags || !iterations) {
    send_error(wrong_arguments());
    return;
  }
  auto it = statements_.find(static_cast<uint32_t>(*id));
  if (it == statements_.end()) {
    send_error(unknown_statement(*id, "EXECUTE"));
    return;
  }
  auto& ps = *it->second;
  ps.cursor_open = false;
  ps.cursor_rows.clear();
  ps.cursor_next = 0;
  // Bit 0 of the flags asks for a read-only cursor; it is ignored for a statement prepared with no
  // columns, such as an INSERT.
  bool want_cursor = (*flags & 1) && ps.column_count > 0;

  if (ps.routed) {
    binary_results = true;
    run_query(*this, ps.sql);
    binary_results = false;
    return;
  }
  if (ps.stream) {
    auto cols = stream_columns(*ps.stream, charset_);
    // One header byte plus a NULL bitmap whose first two bits are unused: 6 columns need 8 bits,
    // so 1 bitmap byte, and 7 columns need 9 bits, so 2. The bits stay 0, which marks no value as
    // NULL.
    std::string row(1 + (cols.defs.size() + 9) / 8, '\0');
    for (auto& v : cols.binary_values) row += v;
    if (want_cursor) {
      ps.cursor_rows.assign(ps.stream->rows, row);
      ps.cursor_open = true;
      send_result_header(cols.defs, SERVER_STATUS_CURSOR_OPEN);
      return;
    }
    if (!send_result_header(cols.defs) || !send_repeated_row(*this, row, ps.stream->rows)) return;
    send_eof();
    return;
  }

  // Parameters: NULL bitmap, new-types flag, types, values.
  std::vector<ParamValue> values(ps.param_count);
  if (ps.param_count > 0) {
    auto bitmap = r.bytes((ps.param_count + 7u) / 8u);
    auto new_types = r.u8();
    if (!bitmap || !new_types) {
      send_error(wrong_arguments());
      return;
    }
    // Without the new-types flag the types of an earlier execute are used again. The list is
    // cleared first, so a packet that ends early leaves it short, and the size check below then
    // refuses a later execute that brings no types.
    if (*new_types) {
      ps.param_types.clear();
      for (uint16_t i = 0; i < ps.param_count; ++i) {
        auto t = r.le(2);
        if (!t) {
          send_error(wrong_arguments());
          return;
        }
        ps.param_types.push_back(static_cast<uint16_t>(*t));
      }
    }
    if (ps.param_types.size() != ps.param_count) {
      send_error(wrong_arguments());
      return;
    }
    for (uint16_t i = 0; i < ps.param_count; ++i) {
      // Data sent ahead through on_long_data wins over the NULL bit, and nothing is read from the
      // packet for that parameter. In the bitmap, parameter 9 is bit 1 of byte 1.
      auto ld = ps.long_data.find(i);
      if (ld != ps.long_data.end()) {
        values[i].kind = ParamValue::text;
        values[i].s = ld->second;
      } else if ((*bitmap)[i / 8] & (1 << (i % 8))) {
        values[i].kind = ParamValue::null;
      } else if (!decode_param(r, ps.param_types[i], values[i])) {
        send_error(wrong_arguments());
        return;
      }
    }
  }
  // Long data serves one execute; the refusals above return earlier and keep it.
  ps.long_data.clear();

  sqlite3_stmt* st = ps.stmt;
  // SQLite refuses to bind to a statement that is still mid-run, and a reset alone keeps the old
  // bindings, so both calls come before the binding.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  for (int i = 0; i < ps.param_count; ++i) {
    auto& v = values[static_cast<size_t>(i)];
    switch (v.kind) {
      case ParamValue::null:
        sqlite3_bind_null(st, i + 1);
        break;
      case ParamValue::integer:
        sqlite3_bind_int64(st, i + 1, v.i);
        break;
      case ParamValue::real:
        sqlite3_bind_double(st, i + 1, v.d);
        break;
      case ParamValue::text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the binding stays with the
        // statement after values is gone.
        sqlite3_bind_text64(st, i + 1, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
  }
  auto words = leading_words(ps.sql, 1);
  std::string verb = words.empty() ? "" : words[0];
  sql_->before_statement(verb);
  // This counter runs over the whole connection, so the statement's own changes are the
  // difference: 40 before and 43 after give 3.
  int64_t before = sqlite3_total_changes64(sql_->handle());
  // All rows are read before anything is sent: the column types depend on them, and a failure
  // halfway can still be answered with a plain error.
  std::vector<std::vector<StoredValue>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    int n = sqlite3_column_count(st);
    std::vector<StoredValue> row;
    for (int c = 0; c < n; ++c) row.push_back(read_value(st, c));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    send_error(sql_->map_error(ps.sql));
    sqlite3_reset(st);
    return;
  }
  if (sqlite3_column_count(st) == 0) {
    OkInfo ok;
    int64_t changes = sqlite3_total_changes64(sql_->handle()) - before;
    if (verb == "DELETE" || verb == "UPDATE" || verb == "INSERT" || verb == "REPLACE")
      sql_->fill_ok(ok, changes, verb);
    sqlite3_reset(st);
    send_ok(ok);
    return;
  }
  auto shapes = sql_->column_shapes(st, &rows);
  sqlite3_reset(st);
  std::vector<ColumnDef> defs;
  std::vector<TypeInfo> types;
  for (auto& s : shapes) {
    defs.push_back(s.def);
    types.push_back(s.type);
  }
  if (want_cursor) {
    for (auto& row : rows) ps.cursor_rows.push_back(binary_row(types, row));
    ps.cursor_open = true;
    send_result_header(defs, SERVER_STATUS_CURSOR_OPEN);
    return;
  }
  if (!send_result_header(defs)) return;
  for (auto& row : rows) {
    if (!row_allowed()) return;
    if (!chan_.write_packet(binary_row(types, row))) return;
  }
  send_eof();
}

void Session::on_long_data(std::string_view arg) {
  // No reply, whatever happens: the client does not read one.
  PayloadReader r(arg);
  auto id = r.le(4);
  auto param = r.le(2);
  if (!id || !param) return;
  auto it = statements_.find(static_cast<uint32_t>(*id));
  if (it == statements_.end() || *param >= it->second->param_count) return;
  // Chunks for one parameter add up in arrival order. Even an empty chunk creates the entry, so
  // the parameter is then bound as empty text rather than NULL.
  it->second->long_data[static_cast<uint16_t>(*param)].append(r.rest());
}

void Session::on_fetch(std::string_view arg) {
  PayloadReader r(arg);
  auto id = r.le(4);
  auto count = r.le(4);
  if (!id || !count) {
    send_error({ER_WRONG_ARGUMENTS, "HY000", "Incorrect arguments to FETCH"});
    return;
  }
  auto it = statements_.find(static_cast<uint32_t>(*id));
  if (it == statements_.end()) {
    send_error(unknown_statement(*id, "FETCH"));
    return;
  }
  auto& ps = *it->second;
  if (!ps.cursor_open) {
    send_error({1421, "HY000", "The statement (" + std::to_string(*id) + ") has no open cursor."});
    return;
  }
  // With 5 rows and fetches of 2, the first two replies end with the cursor-open status, and the
  // third sends 1 row, reports the last row and closes the cursor; a further fetch gets error
  // 1421.
  uint64_t n = *count;
  while (n > 0 && ps.cursor_next < ps.cursor_rows.size()) {
    if (!row_allowed()) return;
    if (!chan_.write_packet(ps.cursor_rows[ps.cursor_next++])) return;
    --n;
  }
  if (ps.cursor_next < ps.cursor_rows.size()) {
    send_eof(SERVER_STATUS_CURSOR_OPEN);
  } else {
    ps.cursor_open = false;
    ps.cursor_rows.clear();
    ps.cursor_next = 0;
    send_eof(SERVER_STATUS_LAST_ROW_SENT);
  }
}

void Session::on_reset_stmt(std::string_view arg) {
  PayloadReader r(arg);
  auto id = r.le(4);
  auto it = id ? statements_.find(static_cast<uint32_t>(*id)) : statements_.end();
  if (it == statements_.end()) {
    send_error(unknown_statement(id.value_or(0), "RESET"));
    return;
  }
  auto& ps = *it->second;
  ps.long_data.clear();
  ps.cursor_open = false;
  ps.cursor_rows.clear();
  ps.cursor_next = 0;
  if (ps.stmt) sqlite3_reset(ps.stmt);
  send_ok({});
}

void Session::on_close_stmt(std::string_view arg) {
  PayloadReader r(arg);
  // No reply is sent, even for an unknown id; erasing the record runs its destructor, which
  // finalizes the SQLite statement.
  if (auto id = r.le(4)) statements_.erase(static_cast<uint32_t>(*id));
}

}  // namespace testd
