/*
 * Runs a LOAD DATA statement whose file comes from the client. load_data_local() parses it into a
 * LoadRequest, prepares one INSERT with a placeholder per column, asks for the file and passes
 * each line of the upload through split_fields() into that INSERT. Errors found before the file
 * request are answered at once. A row error after it is held back until the upload's empty packet
 * has been read, so that client and server stay in step.
 */
#include "local_infile.h"

#include "protocol.h"
#include "session.h"
#include "sql_engine.h"
#include "sql_text.h"

namespace testd {

namespace {

// The initial values apply when the statement has no FIELDS or LINES clause. An empty enclosed or
// line_start and a zero escape each switch that feature off.
struct LoadRequest {
  std::string file;
  std::string table;
  std::vector<std::string> columns;
  bool ignore_errors = false;
  bool replace = false;
  std::string field_term = "\t";
  std::string enclosed;
  char escape = '\\';
  std::string line_term = "\n";
  std::string line_start;
  uint64_t skip_lines = 0;
};

// w must be given in upper case, as only the token is folded. A quoted name such as `ignore` has
// another kind and is not taken for a keyword.
bool is_word(const Token& t, const char* w) {
  return t.kind == Token::word && to_upper(t.text) == w;
}

std::string text_of(const Token& t) {
  if (t.kind == Token::quoted || t.kind == Token::dquoted || t.kind == Token::backquoted)
    return unquote(t.text);
  return std::string(t.text);
}

// Reads the statement; false with a syntax error otherwise.
bool parse_load(std::string_view sql, LoadRequest& load, bool& local) {
  std::vector<Token> t;
  for (auto& tok : tokenize(sql))
    if (tok.kind != Token::space && tok.kind != Token::comment) t.push_back(tok);
  // The first two tokens are passed over unchecked, so the caller must already know how the
  // statement begins.
  size_t i = 2;  // LOAD DATA
  local = false;
  while (i < t.size() &&
         (is_word(t[i], "LOW_PRIORITY") || is_word(t[i], "CONCURRENT") || is_word(t[i], "LOCAL"))) {
    local |= is_word(t[i], "LOCAL");
    ++i;
  }
  if (i + 1 >= t.size() || !is_word(t[i], "INFILE") || t[i + 1].kind != Token::quoted) return false;
  load.file = unquote(t[i + 1].text);
  i += 2;
  if (i < t.size() && is_word(t[i], "REPLACE")) {
    load.replace = true;
    ++i;
  }
  if (i < t.size() && is_word(t[i], "IGNORE")) {
    load.ignore_errors = true;
    ++i;
  }
  if (i + 2 >= t.size() || !is_word(t[i], "INTO") || !is_word(t[i + 1], "TABLE")) return false;
  load.table = text_of(t[i + 2]);
  i += 3;
  if (i + 1 < t.size() && t[i].text == ".") {  // db.table: only the current database is served
    load.table = text_of(t[i + 1]);
    i += 2;
  }
  // The remaining clauses may come in any order. A repeated clause replaces the earlier value,
  // except that column lists add up.
  while (i < t.size()) {
    if (is_word(t[i], "CHARACTER") && i + 2 < t.size()) {
      i += 3;
      continue;
    }
    if (is_word(t[i], "FIELDS") || is_word(t[i], "COLUMNS")) {
      ++i;
      while (i < t.size()) {
        // TERMINATED BY 'x' is three tokens, so the value stands at i + 2; the middle token is not
        // checked. ENCLOSED, ESCAPED and STARTING work the same way.
        if (is_word(t[i], "TERMINATED") && i + 2 < t.size()) {
          load.field_term = text_of(t[i + 2]);
          i += 3;
        } else if (is_word(t[i], "OPTIONALLY"))
          ++i;
        else if (is_word(t[i], "ENCLOSED") && i + 2 < t.size()) {
          load.enclosed = text_of(t[i + 2]);
          i += 3;
        } else if (is_word(t[i], "ESCAPED") && i + 2 < t.size()) {
          auto e = text_of(t[i + 2]);
          // ESCAPED BY '' becomes a zero byte, which split_fields() reads as no escaping at all.
          load.escape = e.empty() ? '\0' : e[0];
          i += 3;
        } else
          break;
      }
      continue;
    }
    if (is_word(t[i], "LINES")) {
      ++i;
      while (i < t.size()) {
        if (is_word(t[i], "TERMINATED") && i + 2 < t.size()) {
          load.line_term = text_of(t[i + 2]);
          i += 3;
        } else if (is_word(t[i], "STARTING") && i + 2 < t.size()) {
          load.line_start = text_of(t[i + 2]);
          i += 3;
        } else
          break;
      }
      continue;
    }
    if (is_word(t[i], "IGNORE") && i + 2 < t.size()) {
      load.skip_lines = std::strtoull(std::string(t[i + 1].text).c_str(), nullptr, 10);
      i += 3;
      continue;
    }
    if (t[i].text == "(") {
      for (++i; i < t.size() && t[i].text != ")"; ++i)
        if (t[i].text != ",") load.columns.push_back(text_of(t[i]));
      ++i;
      continue;
    }
    if (is_word(t[i], "SET")) return false;  // not supported here
    return false;
  }
  // Empty terminators are refused because they match everywhere without moving forward: the loops
  // in split_fields() and load_data_local() would never end.
  return !load.field_term.empty() && !load.line_term.empty();
}

// An inner double quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string quote_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Splits one line into fields, undoing escapes; a lone \N is NULL.
std::vector<std::optional<std::string>> split_fields(std::string_view line,
                                                     const LoadRequest& load) {
  std::vector<std::optional<std::string>> out;
  std::string cur;
  bool escaped_null = false;
  size_t i = 0;
  bool in_quotes = false;
  char quote = load.enclosed.empty() ? '\0' : load.enclosed[0];
  size_t field_start = 0;
  auto finish = [&] {
    // Both tests are needed: \N leaves "N" with the flag set and is NULL, a plain N has no flag,
    // and \Nx leaves "Nx" and stays text.
    if (escaped_null && cur == "N")
      out.push_back(std::nullopt);
    else
      out.push_back(cur);
    cur.clear();
    escaped_null = false;
  };
  while (i < line.size()) {
    char c = line[i];
    // An escape character that is the last byte of the line has nothing to act on and is not
    // treated as an escape.
    if (load.escape && c == load.escape && i + 1 < line.size()) {
      char n = line[i + 1];
      if (n == 'N' && i == field_start) escaped_null = true;
      switch (n) {
        case 'n':
          cur.push_back('\n');
          break;
        case 't':
          cur.push_back('\t');
          break;
        case 'r':
          cur.push_back('\r');
          break;
        case '0':
          cur.push_back('\0');
          break;
        case 'b':
          cur.push_back('\b');
          break;
        case 'Z':
          cur.push_back('\x1a');
          break;
        default:
          cur.push_back(n);
          break;
      }
      i += 2;
      continue;
    }
    if (quote && c == quote) {
      // Inside quotes a doubled quote stands for one: "a""b" gives a"b.
      if (in_quotes && i + 1 < line.size() && line[i + 1] == quote) {
        cur.push_back(quote);
        i += 2;
        continue;
      }
      // A quote opens only at the start of a field, so the one in ab"c is kept as data.
      if (in_quotes || i == field_start) {
        in_quotes = !in_quotes;
        ++i;
        continue;
      }
    }
    // Terminators within quotes are data. Outside them each one closes a field, and the finish()
    // after the loop adds the last: with commas, "a,b," gives three fields, the third empty, and
    // an empty line gives one empty field.
    if (!in_quotes && line.compare(i, load.field_term.size(), load.field_term) == 0) {
      finish();
      i += load.field_term.size();
      field_start = i;
      continue;
    }
    cur.push_back(c);
    ++i;
  }
  finish();
  return out;
}

}  // namespace

bool load_data_local(Session& s, std::string_view sql, uint16_t extra) {
  LoadRequest load;
  bool local = false;
  if (!parse_load(sql, load, local)) {
    s.send_error(syntax_error(std::string(sql)));
    return false;
  }
  if (!local || !s.server().config.local_infile) {
    s.send_error({1148, "42000", "The used command is not allowed with this Quarn version"});
    return false;
  }
  // The table must exist before the client is asked for anything.
  auto& sql_session = s.sql();
  std::vector<std::string> columns = load.columns;
  if (columns.empty()) {
    auto cols = sql_session.table_columns(load.table, "");
    if (!cols) {
      s.send_error(no_such_table(s.database(), load.table));
      return false;
    }
    for (auto& c : *cols) columns.push_back(c.name);
  }
  // REPLACE wins if both flags are set. For table t with columns a and b the plain form is INSERT
  // INTO "t" ("a", "b") VALUES (?, ?).
  std::string insert = std::string(load.replace         ? "INSERT OR REPLACE"
                                   : load.ignore_errors ? "INSERT OR IGNORE"
                                                        : "INSERT") +
                       " INTO " + quote_ident(load.table) + " (";
  for (size_t i = 0; i < columns.size(); ++i) insert += (i ? ", " : "") + quote_ident(columns[i]);
  insert += ") VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) insert += i ? ", ?" : "?";
  insert += ")";
  sqlite3_stmt* st = nullptr;
  // Preparing before the file request lets an unknown table or column be reported without any
  // upload.
  if (sqlite3_prepare_v2(sql_session.handle(), insert.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    s.send_error(sql_session.map_error(insert));
    sqlite3_finalize(st);
    return false;
  }

  // The file request: the null marker, then the name.
  std::string file_request(1, static_cast<char>(251));
  file_request += load.file;
  s.channel().write_packet(file_request);
  // write_packet() may only buffer the request; without the flush both ends would wait for each
  // other.
  if (!s.channel().flush()) {
    sqlite3_finalize(st);
    return false;
  }

  sql_session.before_statement("INSERT");
  s.warnings.clear();
  // Only a transaction begun here is ended here. If the client already had one open, the rows
  // become part of it, and a failure does not roll it back.
  bool own_transaction = !sql_session.in_transaction();
  if (own_transaction) sqlite3_exec(sql_session.handle(), "BEGIN", nullptr, nullptr, nullptr);
  uint64_t records = 0, inserted = 0, skipped = 0, warnings = 0, lines_seen = 0;
  std::optional<ServerError> failure;
  auto handle_line = [&](std::string_view line) {
    // With skip_lines at 1, the first line compares 0 < 1 and is dropped, and the second compares
    // 1 < 1 and is kept.
    if (lines_seen++ < load.skip_lines) return;
    if (!load.line_start.empty()) {
      auto p = line.find(load.line_start);
      // A line without the prefix is ignored and not counted as a record. Otherwise everything
      // through the prefix goes: with prefix "xx", "abcxx1" leaves "1".
      if (p == std::string_view::npos) return;
      line.remove_prefix(p + load.line_start.size());
    }
    ++records;
    // After a failed row the rest of the upload is still read and counted, but nothing more is
    // inserted.
    if (failure) return;
    auto fields = split_fields(line, load);
    if (fields.size() < columns.size()) {
      ++warnings;
      s.warnings.push_back(
          {"Warning", 1261,
           "Row " + std::to_string(records) + " doesn't contain data for all columns"});
    } else if (fields.size() > columns.size()) {
      ++warnings;
      s.warnings.push_back(
          {"Warning", 1262,
           "Row " + std::to_string(records) +
               " was truncated; it contained more data than there were input columns"});
    }
    sqlite3_reset(st);
    // sqlite3_reset() keeps old bindings. Clearing them makes NULL fields and columns missing from
    // a short line NULL instead of repeating the previous row's values.
    sqlite3_clear_bindings(st);
    for (size_t i = 0; i < columns.size() && i < fields.size(); ++i) {
      if (!fields[i]) continue;
      sqlite3_bind_text64(st, static_cast<int>(i + 1), fields[i]->data(), fields[i]->size(),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
      if (load.ignore_errors)
        ++skipped;
      else
        failure = sql_session.map_error(insert);
      return;
    }
    // A row dropped by INSERT OR IGNORE still ends in SQLITE_DONE; only the change count of zero
    // shows it.
    if (sqlite3_changes(sql_session.handle()) == 0)
      ++skipped;
    else
      ++inserted;
  };

  // Read the upload to its empty packet, handling complete lines as they arrive.
  std::string pending, packet;
  bool ok = true;
  while (true) {
    auto rs = s.channel().read_packet(packet);
    if (rs != PacketChannel::ReadStatus::ok) {
      ok = false;
      break;
    }
    if (packet.empty()) break;
    pending += packet;
    size_t start = 0, pos;
    // Packets need not end at line ends. "a\nb" followed by "c\n" gives line "a", keeps "b" in
    // pending, then gives "bc"; a terminator split between two packets is found in the same way.
    while ((pos = pending.find(load.line_term, start)) != std::string::npos) {
      handle_line(std::string_view(pending).substr(start, pos - start));
      start = pos + load.line_term.size();
    }
    // Erased only after the loop, since the views given to handle_line() point into pending.
    pending.erase(0, start);
  }
  // The last line may lack its terminator.
  if (ok && !pending.empty()) handle_line(pending);
  sqlite3_finalize(st);
  if (!ok) {
    if (own_transaction) sqlite3_exec(sql_session.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    // The upload broke off before its empty packet, so no reply is tried.
    s.channel().close_now();
    return false;
  }
  if (failure) {
    if (own_transaction) sqlite3_exec(sql_session.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    s.send_error(*failure);
    return false;
  }
  // With autocommit off, the transaction begun above stays open after this statement.
  if (own_transaction && s.autocommit())
    sqlite3_exec(sql_session.handle(), "COMMIT", nullptr, nullptr, nullptr);
  OkInfo info;
  info.affected_rows = inserted;
  info.info = "Records: " + std::to_string(records) +
              "  Deleted: 0  Skipped: " + std::to_string(skipped) +
              "  Warnings: " + std::to_string(warnings);
  // The count is carried in 16 bits, so 70000 warnings are reported as 65535 here, while the text
  // above keeps the full number.
  s.warnings_for_next_ok = static_cast<uint16_t>(std::min<uint64_t>(warnings, 65535));
  return s.send_ok(info, extra);
}

}  // namespace testd
