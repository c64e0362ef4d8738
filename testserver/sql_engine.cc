#include "sql_engine.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "charsets.h"
#include "protocol.h"
#include "session.h"
#include "query_cancel.h"
#include "sql_text.h"

namespace testd {

namespace {
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

std::string quote_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += "\"\"";
    else
      out.push_back(c);
  }
  return out + "\"";
}

std::string quote_text(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'')
      out += "''";
    else
      out.push_back(c);
  }
  return out + "'";
}
}  // namespace

// ------------------------------------------------------------------ catalog

Catalog::Catalog(const std::string& test_db_file) {
  if (test_db_file.empty())
    create_database("test");
  else
    dbs_["test"] = Entry{"file:" + test_db_file, nullptr};
}

Catalog::~Catalog() {
  for (auto& [name, e] : dbs_)
    if (e.keeper) sqlite3_close_v2(e.keeper);
}

bool Catalog::has_database(const std::string& name) {
  std::lock_guard lock(mu_);
  return dbs_.count(name) > 0;
}

bool Catalog::create_database(const std::string& name) {
  std::lock_guard lock(mu_);
  if (dbs_.count(name)) return false;
  Entry e;
  e.uri = "file:/quarn-testd-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++) +
          "?vfs=memdb";
  if (sqlite3_open_v2(e.uri.c_str(), &e.keeper, kOpenFlags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(e.keeper);
    return false;
  }
  dbs_[name] = e;
  return true;
}

bool Catalog::drop_database(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = dbs_.find(name);
  if (it == dbs_.end()) return false;
  // Closing the keeper lets the memory go once no session has the database open. For a file-backed
  // entry just the name is forgotten and the file stays.
  if (it->second.keeper) sqlite3_close_v2(it->second.keeper);
  dbs_.erase(it);
  return true;
}

std::vector<std::string> Catalog::databases() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (auto& [name, e] : dbs_) out.push_back(name);
  return out;
}

// An empty string means an unknown name; use_database() and attach() test for it.
std::string Catalog::uri(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = dbs_.find(name);
  return it == dbs_.end() ? "" : it->second.uri;
}

// ------------------------------------------------------------------ functions

namespace {

// The user data is the Session pointer that register_functions() passes for each function.
Session& session_of(sqlite3_context* ctx) { return *static_cast<Session*>(sqlite3_user_data(ctx)); }

void result_text(sqlite3_context* ctx, const std::string& s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, which is needed because callers
  // pass temporaries and locals.
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

std::string now_text(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

void fn_now(sqlite3_context* ctx, int, sqlite3_value**) {
  result_text(ctx, now_text("%Y-%m-%d %H:%M:%S"));
}
void fn_curdate(sqlite3_context* ctx, int, sqlite3_value**) {
  result_text(ctx, now_text("%Y-%m-%d"));
}
void fn_curtime(sqlite3_context* ctx, int, sqlite3_value**) {
  result_text(ctx, now_text("%H:%M:%S"));
}
void fn_version(sqlite3_context* ctx, int, sqlite3_value**) {
  result_text(ctx, session_of(ctx).server().config.version);
}
void fn_database(sqlite3_context* ctx, int, sqlite3_value**) {
  auto& db = session_of(ctx).database();
  if (db.empty())
    sqlite3_result_null(ctx);
  else
    result_text(ctx, db);
}
void fn_user(sqlite3_context* ctx, int, sqlite3_value**) {
  result_text(ctx, session_of(ctx).user() + "@localhost");
}
void fn_connection_id(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, session_of(ctx).id());
}
void fn_last_insert_id(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, session_of(ctx).sql().last_insert_id);
}
void fn_row_count(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, session_of(ctx).sql().last_changes);
}

// One NULL argument makes the whole result NULL. Numbers are turned into text by
// sqlite3_value_text, and the byte count is asked for after that so that it matches the converted
// text.
void fn_concat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    out.append(p, static_cast<size_t>(sqlite3_value_bytes(argv[i])));
  }
  result_text(ctx, out);
}

void fn_concat_ws(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string sep(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                  static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  std::string out;
  bool first = true;
  for (int i = 1; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    if (!first) out += sep;
    out.append(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
               static_cast<size_t>(sqlite3_value_bytes(argv[i])));
    first = false;
  }
  result_text(ctx, out);
}

void fn_repeat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string unit(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                   static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  int64_t n = sqlite3_value_int64(argv[1]);
  if (n <= 0 || unit.empty()) {
    result_text(ctx, "");
    return;
  }
  if (static_cast<uint64_t>(n) * unit.size() > 900'000'000ull) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  std::string out;
  out.reserve(unit.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) out += unit;
  result_text(ctx, out);
}

void fn_space(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n = sqlite3_value_int64(argv[0]);
  if (n < 0) n = 0;
  if (n > 900'000'000) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  result_text(ctx, std::string(static_cast<size_t>(n), ' '));
}

void fn_sleep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sleep_unless_cancelled(ctx, session_of(ctx).entry(), sqlite3_value_double(argv[0]));
}

void fn_sysvar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto& s = session_of(ctx);
  std::string name = to_upper(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  for (const char* scope : {"SESSION.", "GLOBAL.", "LOCAL."})
    if (name.rfind(scope, 0) == 0) name = name.substr(std::strlen(scope));
  if (name == "VERSION")
    result_text(ctx, s.server().config.version);
  else if (name == "AUTOCOMMIT")
    sqlite3_result_int(ctx, s.autocommit() ? 1 : 0);
  else if (name == "MAX_ALLOWED_PACKET")
    sqlite3_result_int64(ctx, static_cast<int64_t>(s.server().config.max_allowed_packet));
  else if (name == "CHARACTER_SET_CLIENT" || name == "CHARACTER_SET_CONNECTION" ||
           name == "CHARACTER_SET_RESULTS") {
    auto c = collation_by_number(s.charset());
    result_text(ctx, c ? c->charset : "latin1");
  } else if (name == "COLLATION_CONNECTION") {
    auto c = collation_by_number(s.charset());
    result_text(ctx, c ? c->name : "latin1_swedish_ci");
  } else if (name == "TX_ISOLATION")
    result_text(ctx, "REPEATABLE-READ");
  else if (name == "SQL_MODE")
    result_text(ctx, s.sql_mode);
  else if (name == "WAIT_TIMEOUT" || name == "INTERACTIVE_TIMEOUT")
    sqlite3_result_int(ctx, 28800);
  else if (name == "PORT")
    sqlite3_result_int(ctx, s.server().config.port);
  else if (name == "SERVER_ID")
    sqlite3_result_int(ctx, 1);
  else
    sqlite3_result_null(ctx);
}

void fn_uservar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto& vars = session_of(ctx).sql().user_vars;
  std::string name = to_upper(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  auto it = vars.find(name);
  if (it == vars.end() || !it->second)
    sqlite3_result_null(ctx);
  else
    result_text(ctx, *it->second);
}

void fn_char_length(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  auto p = sqlite3_value_text(argv[0]);
  int n = sqlite3_value_bytes(argv[0]);
  int64_t count = 0;
  for (int i = 0; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) ++count;
  sqlite3_result_int64(ctx, count);
}

void fn_octet_length(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
    sqlite3_result_null(ctx);
  else
    sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
}

}  // namespace

void SqlSession::register_functions() {
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const Fn fns[] = {
      {"now", 0, fn_now},
      {"sysdate", 0, fn_now},
      {"curdate", 0, fn_curdate},
      {"curtime", 0, fn_curtime},
      {"version", 0, fn_version},
      {"database", 0, fn_database},
      {"schema", 0, fn_database},
      {"user", 0, fn_user},
      {"current_user", 0, fn_user},
      {"session_user", 0, fn_user},
      {"system_user", 0, fn_user},
      {"connection_id", 0, fn_connection_id},
      {"last_insert_id", 0, fn_last_insert_id},
      {"row_count", 0, fn_row_count},
      {"concat", -1, fn_concat},
      {"concat_ws", -1, fn_concat_ws},
      {"repeat", 2, fn_repeat},
      {"space", 1, fn_space},
      {"sleep", 1, fn_sleep},
      {"quarn_sysvar", 1, fn_sysvar},
      {"quarn_uservar", 1, fn_uservar},
      {"char_length", 1, fn_char_length},
      {"character_length", 1, fn_char_length},
      {"octet_length", 1, fn_octet_length},
  };
  for (auto& f : fns)
    sqlite3_create_function_v2(db_, f.name, f.args, SQLITE_UTF8, &session_, f.fn, nullptr, nullptr,
                               nullptr);
}

// ------------------------------------------------------------------ session connection

namespace {
int authorizer(void* self, int action, const char* a, const char*, const char* schema,
               const char*) {
  auto* s = static_cast<SqlSession*>(self);
  if (action == SQLITE_INSERT && a && std::strncmp(a, "sqlite_", 7) != 0) {
    s->last_insert_table = a;
    s->last_insert_schema = schema ? schema : "main";
  }
  return SQLITE_OK;
}
}  // namespace

SqlSession::SqlSession(Catalog& catalog, Session& session) : catalog_(catalog), session_(session) {
  // Opens a private in-memory database, so the session has a connection before a database is
  // chosen.
  use_database("");
}

SqlSession::~SqlSession() {
  if (db_) sqlite3_close_v2(db_);
}

bool SqlSession::use_database(const std::string& name) {
  std::string uri = name.empty() ? ":memory:" : catalog_.uri(name);
  if (uri.empty()) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = db;
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_set_authorizer(db_, authorizer, this);
  register_functions();
  watch_for_cancel(db_, session_.entry());
  attached_.clear();
  for (auto& other : catalog_.databases())
    if (other != name) attach(other);
  return true;
}

void SqlSession::attach(const std::string& name) {
  std::string uri = catalog_.uri(name);
  if (uri.empty()) return;
  std::string sql = "ATTACH DATABASE " + quote_text(uri) + " AS " + quote_ident(name);
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
    attached_.push_back(name);
}

// SQLite turns its autocommit state off while a transaction is open. This is separate from the
// session's autocommit setting.
bool SqlSession::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

StoredValue read_value(sqlite3_stmt* stmt, int col) {
  StoredValue v;
  v.storage_class = sqlite3_column_type(stmt, col);
  switch (v.storage_class) {
    case SQLITE_INTEGER:
      v.integer = sqlite3_column_int64(stmt, col);
      break;
    case SQLITE_FLOAT:
      v.real = sqlite3_column_double(stmt, col);
      break;
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      v.bytes.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
      break;
    }
    case SQLITE_BLOB: {
      auto p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      v.bytes.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
      break;
    }
    default:
      v.storage_class = 5;
      break;
  }
  return v;
}

// Tells whether the table's key is the rowid itself, so that SQLite's last rowid can be reported
// as the insert id. This needs a single key column declared exactly INTEGER; INT or a two-column
// key does not qualify.
bool SqlSession::table_has_rowid_alias(const std::string& schema, const std::string& table) {
  std::string sql = "PRAGMA " + quote_ident(schema) + ".table_info(" + quote_ident(table) + ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  int pk_count = 0;
  bool integer_pk = false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Column 5 of table_info is the position within the primary key, counted from 1, and 0 for
    // other columns. Column 2 is the declared type.
    if (sqlite3_column_int(st, 5) > 0) {
      ++pk_count;
      auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      integer_pk = t && to_upper(t) == "INTEGER";
    }
  }
  sqlite3_finalize(st);
  return pk_count == 1 && integer_pk;
}

void SqlSession::fill_ok(OkInfo& ok, int64_t changes, const std::string& verb) {
  ok.affected_rows = static_cast<uint64_t>(changes);
  last_changes = changes;
  if ((verb == "INSERT" || verb == "REPLACE") && changes > 0 && !last_insert_table.empty() &&
      table_has_rowid_alias(last_insert_schema, last_insert_table)) {
    int64_t last = sqlite3_last_insert_rowid(db_);
    ok.insert_id = static_cast<uint64_t>(last - changes + 1);
    last_insert_id = static_cast<int64_t>(ok.insert_id);
  }
  if ((verb == "INSERT" || verb == "REPLACE") && changes > 1)
    ok.info = "Records: " + std::to_string(changes) + "  Duplicates: 0  Warnings: 0";
  else if (verb == "UPDATE")
    ok.info = "Rows matched: " + std::to_string(changes) + "  Changed: " + std::to_string(changes) +
              "  Warnings: 0";
}

ServerError SqlSession::map_error(const std::string& sql, int offset_hint) {
  std::string msg = sqlite3_errmsg(db_);
  int code = sqlite3_errcode(db_);
  auto after = [&](const char* prefix) -> std::optional<std::string> {
    auto n = std::strlen(prefix);
    if (msg.compare(0, n, prefix) == 0) return msg.substr(n);
    return std::nullopt;
  };
  std::string db = session_.database();
  if (auto t = after("no such table: ")) {
    std::string name = *t;
    auto dot = name.find('.');
    std::string schema = db;
    if (dot != std::string::npos) {
      schema = name.substr(0, dot);
      if (schema == "main") schema = db;
      name = name.substr(dot + 1);
    }
    return {ER_NO_SUCH_TABLE, "42S02",
            "Table '" + (schema.empty() ? "" : schema + ".") + name + "' doesn't exist"};
  }
  if (auto t = after("no such column: "))
    return {ER_BAD_FIELD, "42S22", "Unknown column '" + *t + "' in 'field list'"};
  if (auto t = after("table ")) {
    auto pos = t->find(" already exists");
    if (pos != std::string::npos)
      return {ER_TABLE_EXISTS, "42S01", "Table '" + t->substr(0, pos) + "' already exists"};
  }
  if (auto t = after("UNIQUE constraint failed: "))
    return {ER_DUP_ENTRY, "23000", "Duplicate entry for key '" + *t + "'"};
  if (msg.rfind("PRIMARY KEY must be unique", 0) == 0 ||
      msg.find("PRIMARY KEY") != std::string::npos)
    return {ER_DUP_ENTRY, "23000", "Duplicate entry for key 'PRIMARY'"};
  if (auto t = after("NOT NULL constraint failed: ")) {
    auto col = t->substr(t->find('.') == std::string::npos ? 0 : t->find('.') + 1);
    return {ER_BAD_NULL, "23000", "Column '" + col + "' cannot be null"};
  }
  if (auto t = after("no such function: "))
    return {1305, "42000", "FUNCTION " + db + "." + *t + " does not exist"};
  if (code == SQLITE_INTERRUPT) return query_interrupted();
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
    return {1205, "HY000", "Lock wait timeout exceeded; try restarting transaction"};
  if (msg.find("syntax error") != std::string::npos || msg == "incomplete input" ||
      msg.find("unrecognized token") != std::string::npos) {
    int off = offset_hint >= 0 ? offset_hint : sqlite3_error_offset(db_);
    std::string near = off >= 0 && static_cast<size_t>(off) < sql.size()
                           ? sql.substr(static_cast<size_t>(off))
                           : "";
    return syntax_error(near);
  }
  if (code == SQLITE_TOOBIG)
    return {ER_NET_PACKET_TOO_LARGE, "HY000",
            "Result of repeat() was larger than max_allowed_packet"};
  return general_error(msg);
}

void SqlSession::before_statement(const std::string& first_word) {
  last_insert_table.clear();
  // With autocommit off, every statement runs inside a transaction that COMMIT or ROLLBACK ends.
  if (!session_.autocommit() && sqlite3_get_autocommit(db_) && first_word != "BEGIN" &&
      first_word != "COMMIT" && first_word != "ROLLBACK" && first_word != "END")
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

std::vector<ColumnShape> SqlSession::column_shapes(
    sqlite3_stmt* st, const std::vector<std::vector<StoredValue>>* rows) {
  int n = sqlite3_column_count(st);
  auto coll = collation_by_number(session_.charset());
  uint32_t max_bytes = coll ? coll->max_bytes : 1;
  std::vector<ColumnShape> out;
  for (int i = 0; i < n; ++i) {
    ColumnShape s;
    auto& d = s.def;
    const char* decl = sqlite3_column_decltype(st, i);
    const char* name = sqlite3_column_name(st, i);
    const char* org = sqlite3_column_origin_name(st, i);
    const char* table = sqlite3_column_table_name(st, i);
    const char* schema = sqlite3_column_database_name(st, i);
    d.name = restore_variable_names(name ? name : "");
    // A literal string column is named by its value.
    if (d.name.size() >= 2 && d.name.front() == '\'' && d.name.back() == '\'') {
      std::string v;
      for (size_t k = 1; k + 1 < d.name.size(); ++k) {
        v.push_back(d.name[k]);
        if (d.name[k] == '\'' && d.name[k + 1] == '\'') ++k;
      }
      d.name = v;
    }
    d.org_name = org ? org : "";
    d.table = d.org_table = table ? table : "";
    if (schema) d.db = std::string(schema) == "main" ? session_.database() : schema;
    if (decl) {
      s.type = map_declared_type(decl);
    } else {
      int cls = 5;
      uint32_t longest = 0;
      if (rows) {
        for (auto& r : *rows) {
          auto& v = r[static_cast<size_t>(i)];
          if (cls == 5 && v.storage_class != 5) cls = v.storage_class;
          uint32_t len = v.storage_class == 1
                             ? static_cast<uint32_t>(std::to_string(v.integer).size())
                         : v.storage_class == 2 ? 23
                                                : static_cast<uint32_t>(v.bytes.size());
          longest = std::max(longest, len);
        }
      }
      s.type = type_from_values(cls, longest);
    }
    d.type = s.type.type;
    d.flags = s.type.flags;
    d.decimals = s.type.decimals;
    d.charset = s.type.textual ? session_.charset() : kBinaryCharset;
    d.length = column_length(s.type, max_bytes);
    if (table && org && schema) {
      int notnull = 0, pk = 0, autoinc = 0;
      if (sqlite3_table_column_metadata(db_, schema, table, org, nullptr, nullptr, &notnull, &pk,
                                        &autoinc) == SQLITE_OK) {
        if (notnull) d.flags |= FIELD_FLAG_NOT_NULL;
        if (pk) d.flags |= FIELD_FLAG_PRI_KEY | FIELD_FLAG_NOT_NULL;
        if (autoinc) d.flags |= FIELD_FLAG_AUTO_INCREMENT;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

Outcome SqlSession::execute(const std::string& sql) {
  auto words = leading_words(sql, 1);
  std::string verb = words.empty() ? "" : words[0];
  before_statement(verb);
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK ||
      !st) {
    if (!st && sqlite3_errcode(db_) == SQLITE_OK)
      return Outcome::failure({ER_EMPTY_QUERY, "42000", "Query was empty"});
    auto e = map_error(sql);
    sqlite3_finalize(st);
    return Outcome::failure(e);
  }
  int64_t before = sqlite3_total_changes64(db_);
  Outcome o;
  if (sqlite3_column_count(st) == 0) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      auto e = map_error(sql);
      sqlite3_finalize(st);
      return Outcome::failure(e);
    }
    sqlite3_finalize(st);
    int64_t changes = sqlite3_total_changes64(db_) - before;
    if (verb == "DELETE" || verb == "UPDATE" || verb == "INSERT" || verb == "REPLACE")
      fill_ok(o.ok_info, changes, verb);
    else
      last_changes = 0;
    return o;
  }
  std::vector<std::vector<StoredValue>> stored;
  int n = sqlite3_column_count(st);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<StoredValue> row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(read_value(st, i));
    stored.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    auto e = map_error(sql);
    sqlite3_finalize(st);
    return Outcome::failure(e);
  }
  auto shapes = column_shapes(st, &stored);
  sqlite3_finalize(st);
  o.kind = Outcome::result_set;
  for (auto& s : shapes) o.columns.push_back(s.def);
  o.rows.reserve(stored.size());
  for (auto& r : stored) {
    TextRow t;
    t.reserve(r.size());
    for (size_t i = 0; i < r.size(); ++i) t.push_back(text_value(shapes[i].type, r[i]));
    o.rows.push_back(std::move(t));
  }
  last_changes = -1;
  return o;
}

// For statements whose rows and counts do not matter. SQLite's copy of the message is freed
// unused, as map_error() reads it from the connection.
Outcome SqlSession::exec_simple(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    return Outcome::failure(map_error(sql));
  }
  return {};
}

std::vector<std::string> SqlSession::tables() {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT name FROM main.sqlite_schema WHERE type IN ('table','view') AND "
                         "name NOT LIKE 'sqlite_%' ORDER BY name",
                         -1, &st, nullptr) != SQLITE_OK)
    return out;
  while (sqlite3_step(st) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

std::optional<std::vector<ColumnDef>> SqlSession::table_columns(const std::string& table,
                                                                const std::string& pattern) {
  std::string sql = "PRAGMA main.table_info(" + quote_ident(table) + ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  auto coll = collation_by_number(session_.charset());
  uint32_t max_bytes = coll ? coll->max_bytes : 1;
  std::vector<ColumnDef> out;
  bool exists = false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    exists = true;
    ColumnDef d;
    d.name = d.org_name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (!pattern.empty() && !like_match(d.name, pattern)) continue;
    auto decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    auto t = map_declared_type(decl ? decl : "");
    d.db = session_.database();
    d.table = d.org_table = table;
    d.type = t.type;
    d.flags = t.flags;
    d.decimals = t.decimals;
    d.charset = t.textual ? session_.charset() : kBinaryCharset;
    d.length = column_length(t, max_bytes);
    if (sqlite3_column_int(st, 3)) d.flags |= FIELD_FLAG_NOT_NULL;
    if (sqlite3_column_int(st, 5)) d.flags |= FIELD_FLAG_PRI_KEY | FIELD_FLAG_NOT_NULL;
    if (sqlite3_column_type(st, 4) != SQLITE_NULL) {
      std::string def = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
      if (def.size() >= 2 && def.front() == '\'' && def.back() == '\'') def = unquote(def);
      if (to_upper(def) != "NULL") d.default_value = def;
    }
    out.push_back(std::move(d));
  }
  sqlite3_finalize(st);
  if (!exists) return std::nullopt;
  return out;
}

}  // namespace testd
