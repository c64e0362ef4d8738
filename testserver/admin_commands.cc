// The administrative commands: change user, field list, process list, statistics, kill,
// server options and shutdown.
#include <chrono>

#include "charsets.h"
#include "protocol.h"
#include "scramble_check.h"
#include "session.h"
#include "sql_engine.h"
#include "wire_format.h"

namespace testd {

// Answers the administrative commands of one connection. Handlers that take an argument parse it
// with a PayloadReader and reply with an error when it is malformed. Changing user is the one that
// rebuilds the session: everything is read and checked first, and the old SQL state is replaced
// only once nothing can be refused. The process list, statistics, kill and shutdown go through the
// shared server object, so they show or affect other connections too.
void Session::on_change_user(std::string_view arg) {
  PayloadReader r(arg);
  auto user = r.text_nul();
  if (!user) {
    send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
    return;
  }
  // The capability the client announced fixes the layout of the answer: a length byte and that
  // many bytes, or text ended by a zero byte.
  bool secure = announced_ & CAP_SECURE_CONNECTION;
  std::string answer;
  if (secure) {
    auto len = r.u8();
    auto bytes = len ? r.bytes(*len) : std::nullopt;
    if (!bytes) {
      send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
      return;
    }
    answer = std::string(*bytes);
  } else {
    answer = std::string(r.text_nul_or_rest());
  }
  std::string db = r.at_end() ? "" : std::string(r.text_nul_or_rest());
  // Held in a local until the change is accepted, so a refused one keeps the old character set. A
  // missing or unknown collation number keeps the current one.
  uint16_t cs = charset_;
  if (secure) {
    if (auto n = r.le(2); n && collation_by_number(static_cast<uint32_t>(*n)))
      cs = static_cast<uint16_t>(*n);
  }
  std::string old_user = user_;
  // The account lookup below reads the new name from user_, so every failure path after this has
  // to put the old name back.
  user_ = std::string(*user);
  if (!authenticate(find_account(server_.config, user_), answer, secure)) {
    user_ = old_user;  // the old session stays as it was
    return;
  }
  if (!db.empty() && !server_.catalog.has_database(db)) {
    user_ = old_user;
    send_error(unknown_database(db));
    return;
  }
  // A new session on the same connection: no transaction, statements or variables survive.
  statements_.clear();
  sql_ = std::make_unique<SqlSession>(server_.catalog, *this);
  autocommit_ = true;
  charset_ = cs;
  sql_->use_database(db);
  set_database(db);
  server_.update_session(id(), &user_, nullptr, nullptr, nullptr);
  send_ok({});
}

void Session::on_field_list(std::string_view arg) {
  // The argument is the table name, a zero byte, then the column pattern, which may be empty.
  PayloadReader r(arg);
  std::string table(r.text_nul_or_rest());
  std::string pattern(r.rest());
  auto cols = sql_->table_columns(table, pattern);
  if (!cols) {
    send_error(no_such_table(db_, table));
    return;
  }
  auto f = format();
  // The reply has no column count and no rows, just one definition per column and the closing EOF.
  for (auto& c : *cols) chan_.write_packet(column_def_payload(f, c, true));
  send_eof();
}

void Session::on_process_info() {
  // An empty optional becomes SQL NULL, used for a missing database or statement. Statement text
  // is cut to 100 to fit the Info column declared below, and values must keep the order of the
  // column list.
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (auto& p : server_.processes())
    rows.push_back(
        {std::to_string(p.id), p.user, std::string("localhost"),
         p.db.empty() ? std::nullopt : std::optional<std::string>(p.db), p.command,
         std::to_string(p.seconds), std::string(""),
         p.info.empty() ? std::nullopt : std::optional<std::string>(p.info.substr(0, 100))});
  auto text = [&](const char* name, uint32_t len) {
    ColumnDef c;
    c.name = c.org_name = name;
    c.type = TYPE_VARSTRING;
    c.charset = charset_;
    c.length = len;
    return c;
  };
  auto number = [&](const char* name, uint8_t type, uint32_t len) {
    ColumnDef c;
    c.name = c.org_name = name;
    c.type = type;
    c.charset = kBinaryCharset;
    c.length = len;
    c.flags = FIELD_FLAG_NOT_NULL | FIELD_FLAG_NUM;
    return c;
  };
  send_text_result(
      {number("Id", TYPE_BIGINT, 11), text("User", 16), text("Host", 64), text("db", 64),
       text("Command", 16), number("Time", TYPE_INT, 7), text("State", 30), text("Info", 100)},
      rows);
}

void Session::on_statistics() {
  auto uptime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                 server_.started)
                    .count();
  uint64_t q = server_.questions.load();
  char buf[256];
  // In the first second uptime is 0, so the question count itself stands in for the average and
  // nothing is divided by zero.
  std::snprintf(
      buf, sizeof buf,
      "Uptime: %lld  Threads: %zu  Questions: %llu  Slow queries: 0  Opens: 0  Flush tables: 1  "
      "Open tables: 0  Queries per second avg: %.3f",
      static_cast<long long>(uptime), server_.session_count(), static_cast<unsigned long long>(q),
      uptime > 0 ? static_cast<double>(q) / static_cast<double>(uptime) : static_cast<double>(q));
  // The text is the whole packet, with no OK or result set header around it.
  chan_.write_packet(buf);
}

void Session::on_kill(std::string_view arg) {
  PayloadReader r(arg);
  auto n = r.le(4);
  if (!n) {
    send_error({ER_HANDSHAKE, "08S01", "Malformed packet"});
    return;
  }
  auto target = static_cast<uint32_t>(*n);
  if (target == id()) {
    // Ending one's own connection: answer first, then close.
    send_ok({});
    // Without the flush the OK could still be buffered when the channel closes.
    chan_.flush();
    chan_.close_now();
    return;
  }
  if (!server_.kill(target)) {
    send_error({ER_NO_SUCH_THREAD, "HY000", "Unknown thread id: " + std::to_string(target)});
    return;
  }
  send_ok({});
}

void Session::on_set_option(std::string_view arg) {
  PayloadReader r(arg);
  auto n = r.le(2);
  if (!n || *n > 1) {
    send_error(unknown_command());
    return;
  }
  // The values run opposite to a boolean: 0 turns multiple statements on and 1 turns them off.
  multi_statements_ = *n == 0;
  send_eof();
}

void Session::on_shutdown() {
  // An ignored shutdown gets the same EOF as a real one, so the client cannot tell them apart.
  if (server_.config.ignore_shutdown) {
    send_eof();
    return;
  }
  send_eof();
  // The reply has to leave before the server is told to stop.
  chan_.flush();
  if (!server_.config.quiet) log_line(id(), "shutdown requested");
  server_.request_shutdown();
}

}  // namespace testd
