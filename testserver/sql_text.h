// Reading SQL text the way the server needs to before SQLite sees it: splitting a query into
// statements, picking out leading keywords, and rewriting the dialect SQLite does not accept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testd {

// How the connection's SQL is read: backslash escapes in strings (off with the sql_mode
// NO_BACKSLASH_ESCAPES), and the multi-byte character set whose second bytes may look like a
// backslash or a quote. Each connection runs on its own thread, so the setting is per thread.
struct SqlDialect {
  bool backslash_escapes = true;
  enum Multibyte { none, big5, gbk, sjis } multibyte = none;
};
void set_sql_dialect(const SqlDialect& dialect);
SqlDialect::Multibyte multibyte_of_charset(const char* charset);

struct Token {
  enum Kind { word, quoted, backquoted, dquoted, number, punct, space, comment, variable } kind;
  std::string_view text;
};

std::vector<Token> tokenize(std::string_view sql);

// Splits at top-level semicolons; pieces keep their text, empty pieces are dropped.
std::vector<std::string_view> split_statements(std::string_view sql);

// The words of the statement in upper case, comments and spaces skipped (at most `limit`).
std::vector<std::string> leading_words(std::string_view sql, size_t limit);

// The value of a quoted token without its quotes ('it''s' -> it's, backslash escapes read).
std::string unquote(std::string_view token);

// Rewrites a statement for SQLite: @@variables, AUTO_INCREMENT, ENUM/SET types, table options.
std::string rewrite_for_sqlite(std::string_view sql);

// Column names of rewritten variables read as the client wrote them ("@@version", "@a").
std::string restore_variable_names(std::string name);

// SQL LIKE matching with % and _ and backslash escapes (case-insensitive, ASCII).
bool like_match(std::string_view text, std::string_view pattern);

std::string to_upper(std::string_view s);

}  // namespace testd
