/*
 * Splits the text of a query into statements and answers each one, either directly from server and
 * session state or by rewriting it for SQLite. run_query loops over the statements and
 * run_statement picks a handler by the leading words; the handlers here send their own reply and
 * return whether the batch may go on. The extra status bits are passed down to the reply, since
 * they tell the client that another result follows. Handlers also change the session (database,
 * character set, SQL mode, autocommit, user variables), so the order of statements in a batch
 * matters.
 */
#include "query_router.h"

#include <algorithm>

#include "charsets.h"
#include "control_statements.h"
#include "local_infile.h"
#include "protocol.h"
#include "session.h"
#include "sql_engine.h"
#include "sql_text.h"

namespace testd {

namespace {

// The length is announced in bytes: 64 characters in a set of up to 4 bytes each give 256. With no
// known collation one byte per character is assumed.
ColumnDef text_column(Session& s, const std::string& name, const std::string& table = "",
                      uint32_t chars = 64) {
  ColumnDef c;
  c.name = c.org_name = name;
  c.table = c.org_table = table;
  c.db = table.empty() ? "" : "information_schema";
  c.type = TYPE_VARSTRING;
  c.charset = s.charset();
  auto coll = collation_by_number(s.charset());
  c.length = chars * (coll ? coll->max_bytes : 1);
  return c;
}

ColumnDef number_column(const std::string& name, uint8_t type = TYPE_BIGINT, uint32_t length = 21) {
  ColumnDef c;
  c.name = c.org_name = name;
  c.type = type;
  c.length = length;
  c.charset = kBinaryCharset;
  c.flags = FIELD_FLAG_NOT_NULL | FIELD_FLAG_NUM;
  return c;
}

// Significant tokens of a statement (no spaces or comments).
std::vector<Token> significant(std::string_view sql) {
  std::vector<Token> out;
  for (auto& t : tokenize(sql))
    if (t.kind != Token::space && t.kind != Token::comment) out.push_back(t);
  return out;
}

// w must be in upper case, as only the token is folded. Quoted tokens never match, so a quoted
// name that spells a keyword stays a name.
bool is_word(const Token& t, const char* w) {
  return t.kind == Token::word && to_upper(t.text) == w;
}

std::string name_of(const Token& t) {
  if (t.kind == Token::quoted || t.kind == Token::dquoted || t.kind == Token::backquoted)
    return unquote(t.text);
  return std::string(t.text);
}

// Finds "LIKE 'pattern'" among the tokens; empty when there is none.
std::optional<std::string> like_pattern(const std::vector<Token>& toks) {
  // Only the first LIKE counts, and the token after it is taken whether quoted or not.
  for (size_t i = 0; i + 1 < toks.size(); ++i)
    if (is_word(toks[i], "LIKE")) {
      // The pattern keeps its backslash escapes for the matcher.
      auto raw = toks[i + 1].text;
      if (raw.size() >= 2 && (raw[0] == '\'' || raw[0] == '"')) {
        std::string out;
        for (size_t k = 1; k + 1 < raw.size(); ++k) {
          // A doubled quote stands for one, so 'it''s' gives it's. The k + 2 bound keeps the
          // closing quote from being taken as the second of a pair.
          if (raw[k] == raw[0] && k + 2 < raw.size() && raw[k + 1] == raw[0]) {
            out.push_back(raw[0]);
            ++k;
            continue;
          }
          // A backslash before a quote is dropped here, but one before another character stays, so
          // a\_b is returned unchanged.
          if (raw[k] == '\\' && k + 2 < raw.size() && (raw[k + 1] == '\'' || raw[k + 1] == '"')) {
            out.push_back(raw[k + 1]);
            ++k;
            continue;
          }
          out.push_back(raw[k]);
        }
        return out;
      }
      return std::string(raw);
    }
  return std::nullopt;
}

// extra carries the status bits into an OK or a result set; an error reply goes without them,
// because the batch ends there.
bool send_outcome(Session& s, const Outcome& o, uint16_t extra) {
  switch (o.kind) {
    case Outcome::done:
      return s.send_ok(o.ok_info, extra);
    case Outcome::result_set:
      return s.send_text_result(o.columns, o.rows, extra);
    default:
      s.send_error(o.error);
      return false;
  }
}

bool show_statement(Session& s, const std::vector<Token>& toks, uint16_t extra) {
  // The first token is not looked at, so DESCRIBE can come here too with tokens of its own making.
  // FULL moves i on to the word that selects the answer.
  size_t i = 1;
  bool full = i < toks.size() && is_word(toks[i], "FULL");
  if (full) ++i;
  if (i >= toks.size()) {
    s.send_error(syntax_error(""));
    return false;
  }
  std::string what = to_upper(toks[i].text);
  auto pattern = like_pattern(toks);
  std::vector<TextRow> rows;
  if (what == "DATABASES" || what == "SCHEMAS") {
    for (auto& d : s.server().catalog.databases())
      if (!pattern || like_match(d, *pattern)) rows.push_back({d});
    std::string head = "Database";
    // The title repeats the pattern: LIKE 'te%' gives the heading "Database (te%)".
    if (pattern) head += " (" + *pattern + ")";
    auto col = text_column(s, head, "SCHEMATA");
    col.org_name = "SCHEMA_NAME";
    return s.send_text_result({col}, rows, extra);
  }
  if (what == "TABLES") {
    std::string db = s.database();
    for (size_t k = i + 1; k + 1 < toks.size(); ++k)
      if (is_word(toks[k], "FROM") || is_word(toks[k], "IN")) db = name_of(toks[k + 1]);
    if (db.empty()) {
      s.send_error({ER_NO_DB, "3D000", "No database selected"});
      return false;
    }
    if (!s.server().catalog.has_database(db)) {
      s.send_error(unknown_database(db));
      return false;
    }
    std::vector<std::string> names;
    // The session's current database is listed by its SQL engine; another one is looked up under
    // its own name as an SQLite schema.
    if (db == s.database()) {
      names = s.sql().tables();
    } else {
      auto o = s.sql().execute("SELECT name FROM \"" + db +
                               "\".sqlite_schema WHERE type IN ('table','view') AND name NOT LIKE "
                               "'sqlite_%' ORDER BY name");
      for (auto& r : o.rows)
        if (r[0]) names.push_back(*r[0]);
    }
    for (auto& n : names)
      if (!pattern || like_match(n, *pattern)) rows.push_back({n});
    std::string head = "Tables_in_" + db;
    if (pattern) head += " (" + *pattern + ")";
    auto col = text_column(s, head, "TABLE_NAMES");
    col.org_name = "TABLE_NAME";
    if (full)
      return s.send_text_result(
          {col, text_column(s, "Table_type")},
          [&] {
            std::vector<TextRow> r2;
            for (auto& r : rows) r2.push_back({r[0], std::string("BASE TABLE")});
            return r2;
          }(),
          extra);
    return s.send_text_result({col}, rows, extra);
  }
  if (what == "PROCESSLIST") {
    // An empty database or statement text is sent as NULL. Without FULL only the first 100 bytes
    // of the text are shown.
    for (auto& p : s.server().processes())
      rows.push_back({std::to_string(p.id), p.user, std::string("localhost"),
                      p.db.empty() ? std::nullopt : std::optional<std::string>(p.db), p.command,
                      std::to_string(p.seconds), std::string(""),
                      p.info.empty()
                          ? std::nullopt
                          : std::optional<std::string>(full ? p.info : p.info.substr(0, 100))});
    return s.send_text_result(
        {number_column("Id"), text_column(s, "User", "", 16), text_column(s, "Host"),
         text_column(s, "db"), text_column(s, "Command", "", 16),
         number_column("Time", TYPE_INT, 7), text_column(s, "State", "", 30),
         text_column(s, "Info", "", 100)},
        rows, extra);
  }
  // SESSION and GLOBAL lead to the same lists: STATUS after them selects the counters, anything
  // else the variables. Values are read at the moment of the call, so an earlier SET of the
  // character set or autocommit shows up.
  if (what == "VARIABLES" || what == "STATUS" || (what == "SESSION" || what == "GLOBAL")) {
    bool status = what == "STATUS" || (i + 1 < toks.size() && is_word(toks[i + 1], "STATUS"));
    auto coll = collation_by_number(s.charset());
    std::vector<std::pair<std::string, std::string>> vars;
    if (status) {
      vars = {{"Questions", std::to_string(s.server().questions.load())},
              {"Threads_connected", std::to_string(s.server().session_count())},
              {"Uptime", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::steady_clock::now() - s.server().started)
                                            .count())}};
    } else {
      vars = {{"autocommit", s.autocommit() ? "ON" : "OFF"},
              {"character_set_client", coll ? coll->charset : "latin1"},
              {"character_set_connection", coll ? coll->charset : "latin1"},
              {"character_set_results", coll ? coll->charset : "latin1"},
              {"collation_connection", coll ? coll->name : "latin1_swedish_ci"},
              {"max_allowed_packet", std::to_string(s.server().config.max_allowed_packet)},
              {"port", std::to_string(s.server().config.port)},
              {"protocol_version", std::to_string(s.server().config.protocol_version)},
              {"version", s.server().config.version}};
    }
    for (auto& [k, v] : vars)
      if (!pattern || like_match(k, *pattern)) rows.push_back({k, v});
    return s.send_text_result({text_column(s, "Variable_name"), text_column(s, "Value", "", 1024)},
                              rows, extra);
  }
  if (what == "WARNINGS" || what == "ERRORS") {
    for (auto& w : s.warnings)
      if (what == "WARNINGS" || w.level == "Error")
        rows.push_back({w.level, std::to_string(w.code), w.message});
    return s.send_text_result({text_column(s, "Level", "", 7), number_column("Code", TYPE_INT, 4),
                               text_column(s, "Message", "", 512)},
                              rows, extra);
  }
  if (what == "CHARACTER" || what == "CHARSET" || what == "COLLATION") {
    bool collations = what == "COLLATION";
    // Numbers without a collation are skipped, and those above 255 are not looked at. A character
    // set is listed through its primary collation, which keeps it from appearing once per
    // collation.
    for (uint32_t n = 1; n < 256; ++n) {
      auto c = collation_by_number(n);
      if (!c) continue;
      if (collations) {
        if (!pattern || like_match(c->name, *pattern))
          rows.push_back({std::string(c->name), std::string(c->charset), std::to_string(c->number),
                          std::string(c->primary ? "Yes" : ""), std::string("Yes"),
                          std::string("1")});
      } else if (c->primary && (!pattern || like_match(c->charset, *pattern))) {
        rows.push_back({std::string(c->charset), std::string(c->charset), std::string(c->name),
                        std::to_string(c->max_bytes)});
      }
    }
    if (collations)
      return s.send_text_result(
          {text_column(s, "Collation"), text_column(s, "Charset"), number_column("Id"),
           text_column(s, "Default", "", 3), text_column(s, "Compiled", "", 3),
           number_column("Sortlen", TYPE_BIGINT, 3)},
          rows, extra);
    return s.send_text_result(
        {text_column(s, "Charset"), text_column(s, "Description"),
         text_column(s, "Default collation"), number_column("Maxlen", TYPE_BIGINT, 3)},
        rows, extra);
  }
  if (what == "COLUMNS" || what == "FIELDS") {
    std::string table;
    // The first FROM or IN names the table: in FROM t FROM d, going on would take d for it.
    for (size_t k = i + 1; k + 1 < toks.size(); ++k)
      if (is_word(toks[k], "FROM") || is_word(toks[k], "IN")) {
        table = name_of(toks[k + 1]);
        break;
      }
    auto cols = s.sql().table_columns(table, pattern.value_or(""));
    if (!cols) {
      s.send_error(no_such_table(s.database(), table));
      return false;
    }
    // table_info returns cid, name, type, notnull, default and pk, hence the indexes 1 to 5. pk is
    // the position within the key, 2 for its second column, so the test is for anything but 0; a
    // key column is shown as not nullable.
    auto o = s.sql().execute("PRAGMA main.table_info(\"" + table + "\")");
    for (auto& r : o.rows) {
      std::string name = r[1].value_or("");
      if (pattern && !like_match(name, *pattern)) continue;
      bool notnull = r[3].value_or("0") != "0";
      bool pk = r[5].value_or("0") != "0";
      rows.push_back({name, r[2].value_or(""), std::string(notnull || pk ? "NO" : "YES"),
                      std::string(pk ? "PRI" : ""), r[4], std::string("")});
    }
    return s.send_text_result(
        {text_column(s, "Field"), text_column(s, "Type"), text_column(s, "Null", "", 3),
         text_column(s, "Key", "", 3), text_column(s, "Default"), text_column(s, "Extra")},
        rows, extra);
  }
  if (what == "MASTER" || what == "SLAVE" || what == "BINARY") {
    auto& cfg = s.server().config;
    if (what == "SLAVE" && i + 1 < toks.size() && is_word(toks[i + 1], "HOSTS")) {
      // One host with credentials gives every row the User and Password columns, as all rows of a
      // result set need the same number of fields. Server ids start at 2, since n is raised before
      // use.
      bool credentials = false;
      for (auto& h : cfg.slave_hosts) credentials |= h.with_credentials;
      int n = 1;
      for (auto& h : cfg.slave_hosts) {
        if (credentials)
          rows.push_back({std::to_string(++n), h.host, h.user, h.password, std::to_string(h.port),
                          std::string("0"), std::string("1")});
        else
          rows.push_back({std::to_string(++n), h.host, std::to_string(h.port), std::string("0"),
                          std::string("1")});
      }
      if (credentials)
        return s.send_text_result(
            {number_column("Server_id"), text_column(s, "Host"), text_column(s, "User"),
             text_column(s, "Password"), number_column("Port"), number_column("Rpl_recovery_rank"),
             number_column("Master_id")},
            rows, extra);
      return s.send_text_result(
          {number_column("Server_id"), text_column(s, "Host"), number_column("Port"),
           number_column("Rpl_recovery_rank"), number_column("Master_id")},
          rows, extra);
    }
    if (what == "MASTER")
      return s.send_text_result(
          {text_column(s, "File"), number_column("Position"), text_column(s, "Binlog_Do_DB"),
           text_column(s, "Binlog_Ignore_DB")},
          rows, extra);
    // The master's host first and its port third, as replication-aware clients read them.
    if (!cfg.master_host.empty())
      rows.push_back({cfg.master_host, std::string("root"), std::to_string(cfg.master_port),
                      std::string("60")});
    return s.send_text_result({text_column(s, "Master_Host"), text_column(s, "Master_User"),
                               number_column("Master_Port"), number_column("Connect_Retry")},
                              rows, extra);
  }
  s.send_error(syntax_error(std::string(toks[i].text)));
  return false;
}

bool set_charset(Session& s, const std::vector<Token>& toks, size_t i, uint16_t extra) {
  if (i >= toks.size()) {
    s.send_error(syntax_error(""));
    return false;
  }
  std::string name = name_of(toks[i]);
  // DEFAULT takes the server's configured collation; any other name selects that character set's
  // primary collation, which COLLATE may then override.
  const Collation* c = to_upper(name) == "DEFAULT" ? collation_by_number(s.server().config.charset)
                                                   : primary_collation(name);
  if (!c) {
    s.send_error({ER_UNKNOWN_CHARSET, "42000", "Unknown character set: '" + name + "'"});
    return false;
  }
  // The collation must belong to the chosen character set, so utf8mb4 with latin1_swedish_ci is
  // refused. The session is changed only after these checks, so a refusal leaves it as it was.
  if (i + 2 < toks.size() && is_word(toks[i + 1], "COLLATE")) {
    auto k = collation_by_name(name_of(toks[i + 2]));
    if (!k || std::string(k->charset) != c->charset) {
      s.send_error({1273, "HY000", "Unknown collation: '" + name_of(toks[i + 2]) + "'"});
      return false;
    }
    c = k;
  }
  s.set_charset(c->number);
  // Scanning SQL text has to follow the character set, because in some multibyte sets the second
  // byte of a character can equal a backslash. The dialect is replaced as a whole, so the escape
  // setting must be filled in again.
  SqlDialect d;
  d.backslash_escapes = !s.no_backslash_escapes();
  d.multibyte = multibyte_of_charset(c->charset);
  set_sql_dialect(d);
  return s.send_ok({}, extra);
}

bool set_statement(Session& s, std::string_view sql, const std::vector<Token>& toks,
                   uint16_t extra) {
  size_t i = 1;
  if (i < toks.size() && is_word(toks[i], "NAMES")) return set_charset(s, toks, i + 1, extra);
  if (i + 1 < toks.size() && is_word(toks[i], "CHARACTER") && is_word(toks[i + 1], "SET"))
    return set_charset(s, toks, i + 2, extra);
  if (i < toks.size() && is_word(toks[i], "CHARSET")) return set_charset(s, toks, i + 1, extra);
  // Assignments separated by top-level commas.
  std::vector<std::vector<Token>> parts(1);
  // Commas inside parentheses do not split: a = f(1,2), b = 3 gives two parts.
  int depth = 0;
  for (size_t k = 1; k < toks.size(); ++k) {
    auto& t = toks[k];
    if (t.text == "(") ++depth;
    if (t.text == ")") --depth;
    if (depth == 0 && t.kind == Token::punct && t.text == ",") {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(t);
  }
  (void)sql;
  for (auto& p : parts) {
    size_t k = 0;
    // Scope words are skipped, so SET GLOBAL acts on this session just as SET SESSION does.
    while (k < p.size() &&
           (is_word(p[k], "SESSION") || is_word(p[k], "GLOBAL") || is_word(p[k], "LOCAL")))
      ++k;
    if (k >= p.size()) continue;
    std::string var = name_of(p[k]);
    // eq stops at = or at the colon of :=, whose = the loop below then skips. For @a := 1 + 2 the
    // value becomes "1 + 2 ", its tokens joined by spaces.
    size_t eq = k + 1;
    while (eq < p.size() && !(p[eq].text == "=" || (p[eq].text == ":" && eq + 1 < p.size()))) ++eq;
    std::string value_sql;
    for (size_t v = eq + 1; v < p.size(); ++v) {
      if (p[v].text == "=" && v == eq + 1) continue;  // ":="
      value_sql += std::string(p[v].text) + " ";
    }
    std::string upper_var = to_upper(var);
    // Reduces @@SESSION.SQL_MODE to SQL_MODE, so the system form is handled like the bare name.
    if (upper_var.rfind("@@", 0) == 0) {
      upper_var = upper_var.substr(2);
      auto dot = upper_var.find('.');
      if (dot != std::string::npos) upper_var = upper_var.substr(dot + 1);
    }
    // A single @ marks a user variable. SQLite works out its value, and the name is kept in upper
    // case so that @a and @A are one variable. Assignments take effect in order: those before a
    // failing one stay.
    if (p[k].kind == Token::variable && var.size() > 1 && var[1] != '@') {
      auto o = s.sql().execute("SELECT " + rewrite_for_sqlite(value_sql));
      if (o.kind == Outcome::failed) {
        s.send_error(o.error);
        return false;
      }
      s.sql().user_vars[to_upper(var.substr(1))] = o.rows.empty() ? std::nullopt : o.rows[0][0];
      continue;
    }
    if (upper_var == "SQL_MODE") {
      // The right side may be an expression, so SQLite evaluates it; no row or a NULL leaves the
      // mode empty.
      auto o = s.sql().execute("SELECT " + rewrite_for_sqlite(value_sql));
      if (o.kind == Outcome::failed) {
        s.send_error(o.error);
        return false;
      }
      s.sql_mode = o.rows.empty() || !o.rows[0][0] ? "" : to_upper(*o.rows[0][0]);
      SqlDialect d;
      d.backslash_escapes = !s.no_backslash_escapes();
      auto coll = collation_by_number(s.charset());
      d.multibyte = multibyte_of_charset(coll ? coll->charset : nullptr);
      set_sql_dialect(d);
    }
    if (upper_var == "AUTOCOMMIT") {
      std::string v = to_upper(value_sql);
      v.erase(std::remove(v.begin(), v.end(), ' '), v.end());
      bool on = v == "1" || v == "ON" || v == "TRUE";
      // Only the change from off to on commits an open transaction; with autocommit already on,
      // setting it again inside BEGIN leaves the transaction alone.
      if (on && !s.autocommit() && s.sql().in_transaction()) s.sql().exec_simple("COMMIT");
      s.set_autocommit(on);
    }
    // Other session variables are accepted and have no effect here.
  }
  return s.send_ok({}, extra);
}

bool transaction_statement(Session& s, const std::string& verb, uint16_t extra) {
  auto& sql = s.sql();
  if (verb == "BEGIN" || verb == "START") {
    // SQLite refuses a BEGIN inside a transaction, so the open one is committed first.
    if (sql.in_transaction()) sql.exec_simple("COMMIT");
    auto o = sql.exec_simple("BEGIN");
    if (o.kind == Outcome::failed) {
      s.send_error(o.error);
      return false;
    }
    return s.send_ok({}, extra);
  }
  // SQLite fails a COMMIT or ROLLBACK with no transaction open; the client gets a plain OK
  // instead.
  if (sql.in_transaction()) {
    auto o = sql.exec_simple(verb == "COMMIT" ? "COMMIT" : "ROLLBACK");
    if (o.kind == Outcome::failed) {
      s.send_error(o.error);
      return false;
    }
  }
  return s.send_ok({}, extra);
}

bool database_statement(Session& s, const std::vector<Token>& toks, bool create, uint16_t extra) {
  size_t i = 2;
  bool guarded = false;
  if (i + 1 < toks.size() && is_word(toks[i], "IF")) {
    guarded = true;
    // Skips IF NOT EXISTS (three words) or IF EXISTS (two): in CREATE DATABASE IF NOT EXISTS d the
    // name is token 5, counted from 0.
    i += create ? 3 : 2;
  }
  if (i >= toks.size()) {
    s.send_error(syntax_error(""));
    return false;
  }
  std::string name = name_of(toks[i]);
  auto& cat = s.server().catalog;
  if (create) {
    if (!cat.create_database(name)) {
      if (guarded) return s.send_ok({}, extra);
      s.send_error(
          {ER_DB_CREATE_EXISTS, "HY000", "Can't create database '" + name + "'; database exists"});
      return false;
    }
    s.sql().attach(name);
    OkInfo ok;
    ok.affected_rows = 1;
    return s.send_ok(ok, extra);
  }
  if (!cat.has_database(name)) {
    if (guarded) return s.send_ok({}, extra);
    s.send_error(
        {ER_DB_DROP_EXISTS, "HY000", "Can't drop database '" + name + "'; database doesn't exist"});
    return false;
  }
  // This session's SQLite connection lets go of the database before the catalog drops it; dropping
  // the current one leaves the session with no database selected.
  if (name == s.database()) {
    s.sql().use_database("");
    s.set_database("");
  } else {
    s.sql().exec_simple("DETACH DATABASE \"" + name + "\"");
  }
  cat.drop_database(name);
  return s.send_ok({}, extra);
}

}  // namespace

// Runs one statement and sends its reply; false when the batch must stop.
static bool run_statement(Session& s, std::string_view sql, bool more) {
  // This bit tells the client to read another reply after this one; it is set for each statement
  // but the last.
  uint16_t extra = more ? SERVER_STATUS_MORE_RESULTS : 0;
  auto toks = significant(sql);
  if (toks.empty()) {
    s.send_error({ER_EMPTY_QUERY, "42000", "Query was empty"});
    return false;
  }
  std::string verb =
      toks[0].kind == Token::word ? to_upper(toks[0].text) : std::string(toks[0].text);
  // Gives an empty string past the end or for a token that is not a bare word, so callers can test
  // any position without a bounds check.
  auto word = [&](size_t i) {
    return i < toks.size() && toks[i].kind == Token::word ? to_upper(toks[i].text) : std::string();
  };
  if (verb == "QUARN_TESTD")
    return control_statement(s, sql, toks.size() > 1 ? word(1) : "", extra);
  if (verb == "SHOW") return show_statement(s, toks, extra);
  if (verb == "SET") return set_statement(s, sql, toks, extra);
  if (verb == "USE") {
    std::string db = toks.size() > 1 ? name_of(toks[1]) : "";
    if (!s.server().catalog.has_database(db)) {
      s.send_error(unknown_database(db));
      return false;
    }
    s.sql().use_database(db);
    s.set_database(db);
    return s.send_ok({}, extra);
  }
  if ((verb == "CREATE" || verb == "DROP") && (word(1) == "DATABASE" || word(1) == "SCHEMA"))
    return database_statement(s, toks, verb == "CREATE", extra);
  if (verb == "BEGIN" || (verb == "START" && word(1) == "TRANSACTION") || verb == "COMMIT" ||
      verb == "ROLLBACK") {
    // ROLLBACK TO goes back to a savepoint and keeps the transaction open, so it must not reach
    // transaction_statement, which would roll back everything.
    if (verb == "ROLLBACK" && word(1) == "TO") {
      auto o = s.sql().execute(std::string(sql));
      return send_outcome(s, o, extra);
    }
    return transaction_statement(s, verb, extra);
  }
  if (verb == "LOAD" && word(1) == "DATA") return load_data_local(s, sql, extra);
  if (verb == "KILL") {
    size_t i = 1;
    bool query_only = word(i) == "QUERY";
    if (word(i) == "CONNECTION" || query_only) ++i;
    // A missing or non-numeric id becomes 0 and then goes through the same lookup as a real one.
    uint32_t id =
        i < toks.size()
            ? static_cast<uint32_t>(std::strtoul(std::string(toks[i].text).c_str(), nullptr, 10))
            : 0;
    if (query_only) {
      if (!s.server().kill_query(id)) {
        s.send_error({ER_NO_SUCH_THREAD, "HY000", "Unknown thread id: " + std::to_string(id)});
        return false;
      }
      return s.send_ok({}, extra);
    }
    if (!s.server().kill(id)) {
      s.send_error({ER_NO_SUCH_THREAD, "HY000", "Unknown thread id: " + std::to_string(id)});
      return false;
    }
    // A session that kills itself gets no reply; false ends its batch.
    if (id == s.id()) return false;
    return s.send_ok({}, extra);
  }
  if (verb == "DESCRIBE" || verb == "DESC" || verb == "EXPLAIN") {
    if (toks.size() >= 2 && toks[1].kind != Token::word) {
      s.send_error(syntax_error(std::string(sql)));
      return false;
    }
    // Builds a full SHOW COLUMNS statement and tokenizes it again, so that show_statement finds
    // the table after FROM as usual.
    std::string q = "SHOW COLUMNS FROM " + std::string(toks.size() > 1 ? toks[1].text : "");
    return show_statement(s, significant(q), extra);
  }
  auto o = s.sql().execute(rewrite_for_sqlite(sql));
  return send_outcome(s, o, extra);
}

void run_query(Session& s, std::string_view sql) {
  auto statements = split_statements(sql);
  if (statements.empty()) {
    s.send_error({ER_EMPTY_QUERY, "42000", "Query was empty"});
    return;
  }
  // Checked before anything runs, so a refused batch has no effect. The pieces point into sql, so
  // the distance between the two data pointers is where the second statement starts.
  if (statements.size() > 1 && !s.multi_statements()) {
    // Without multi-statements a semicolon inside the text is a syntax error, as on a real server.
    auto rest = sql.substr(static_cast<size_t>(statements[1].data() - sql.data()));
    s.send_error(syntax_error(std::string(rest)));
    return;
  }
  // Replies go out in order, one statement at a time; an error stops the rest, but this loop does
  // not undo what ran before it.
  for (size_t i = 0; i < statements.size(); ++i) {
    if (!run_statement(s, statements[i], i + 1 < statements.size())) break;
    if (s.channel().broken()) break;
  }
}

}  // namespace testd
