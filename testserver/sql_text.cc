/*
 * Cuts client SQL into tokens, splits it into statements and rewrites each one into a form SQLite
 * accepts. The splitter, the leading-word reader and the rewriter all work on tokens, so a
 * semicolon or keyword inside a string or comment is not taken for code. How quoted strings are
 * read depends on a per-thread dialect, which has to be set before text is handled. The rewriter
 * judges a statement by its first words, so it expects one statement at a time: CREATE TABLE gets
 * a pass over its column list, anything else goes token by token. Variables become function calls,
 * and a separate step turns such calls back into variable names.
 */
#include "sql_text.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <cstring>
#include <utility>

namespace testd {

namespace {
// tokenize and unquote both read this, so they must run on the thread that set it. The value stays
// until the next set_sql_dialect, so a thread that turns to text in another dialect has to set it
// again first.
thread_local SqlDialect dialect;

// True when `c` starts a two-byte character of the connection's multi-byte set.
bool is_lead_byte(char ch) {
  auto c = static_cast<unsigned char>(ch);
  // In these sets the second byte of a character can be 0x5C, the code of a backslash. Knowing the
  // first byte lets the string scanners step over the pair instead of seeing an escape in its
  // second half.
  switch (dialect.multibyte) {
    case SqlDialect::big5:
      return c >= 0xA1 && c <= 0xF9;
    case SqlDialect::gbk:
      return c >= 0x81 && c <= 0xFE;
    case SqlDialect::sjis:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    default:
      return false;
  }
}

bool is_word_char(char c) {
  // Bytes with the high bit set count as word characters, which keeps a UTF-8 name in one token.
  // The cast matters because isalnum is undefined for negative char values.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80);
}
}  // namespace

void set_sql_dialect(const SqlDialect& d) { dialect = d; }

SqlDialect::Multibyte multibyte_of_charset(const char* charset) {
  // A null charset gives none, as does utf8: its continuation bytes are all 0x80 or above and
  // can't be confused with a quote or backslash. The comparison is case-sensitive.
  std::string c = charset ? charset : "";
  if (c == "big5") return SqlDialect::big5;
  if (c == "gbk") return SqlDialect::gbk;
  if (c == "sjis" || c == "cp932") return SqlDialect::sjis;
  return SqlDialect::none;
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::vector<Token> tokenize(std::string_view s) {
  // Tokens are views into `s`, so the text must outlive them. Every byte lands in exactly one
  // token, spaces and comments included; split_statements relies on this when it adds up token
  // sizes to get offsets.
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char c = s[i];
    Token::Kind kind;
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      kind = Token::space;
    } else if (c == '#' ||
               (c == '-' && i + 2 <= s.size() && s.substr(i, 2) == "--" &&
                (i + 2 == s.size() || std::isspace(static_cast<unsigned char>(s[i + 2]))))) {
      while (i < s.size() && s[i] != '\n') ++i;
      // "--" opens a comment only before whitespace or at the end of the text, so "5--3" remains
      // arithmetic. The newline is left for the next space token.
      kind = Token::comment;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      auto end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      kind = Token::comment;
    } else if (c == '\'' || c == '"' || c == '`') {
      ++i;
      while (i < s.size()) {
        // This test has to come before the backslash and quote tests, or the second byte of a pair
        // could end the string early or swallow its closing quote.
        if (is_lead_byte(s[i]) && i + 1 < s.size()) {
          i += 2;
          continue;
        }
        if (s[i] == '\\' && dialect.backslash_escapes && c != '`' && i + 1 < s.size()) {
          i += 2;
          continue;
        }
        if (s[i] == c) {
          // A doubled quote is one quote character inside the string, so scanning goes on. A
          // string that is never closed runs to the end of the text.
          if (i + 1 < s.size() && s[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = c == '\'' ? Token::quoted : c == '"' ? Token::dquoted : Token::backquoted;
    } else if (c == '@') {
      ++i;
      // Dots are part of the name, so "@@session.autocommit" is a single token.
      if (i < s.size() && s[i] == '@') ++i;
      while (i < s.size() && (is_word_char(s[i]) || s[i] == '.')) ++i;
      kind = Token::variable;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && (is_word_char(s[i]) || s[i] == '.')) ++i;
      // Letters are accepted after the first digit, which keeps "0x1F" and "1e5" whole.
      kind = Token::number;
    } else if (is_word_char(c)) {
      while (i < s.size() && is_word_char(s[i])) ++i;
      kind = Token::word;
    } else {
      ++i;
      kind = Token::punct;
    }
    out.push_back({kind, s.substr(start, i - start)});
  }
  return out;
}

std::vector<std::string_view> split_statements(std::string_view sql) {
  std::vector<std::string_view> out;
  size_t start = 0;
  auto push = [&](size_t end) {
    auto piece = sql.substr(start, end - start);
    // A piece counts as a statement only if it holds something besides spaces and comments.
    // "SELECT 1; ;" therefore yields one piece, and the empty rest after a final ";" is dropped.
    for (auto& t : tokenize(piece)) {
      if (t.kind != Token::space && t.kind != Token::comment) {
        out.push_back(piece);
        break;
      }
    }
  };
  size_t pos = 0;
  // A trigger's BEGIN ... END body holds statements of its own: its ";" do not split.
  bool create = false, trigger = false;
  int body_depth = 0;
  size_t words = 0;
  for (auto& t : tokenize(sql)) {
    if (t.kind == Token::word) {
      std::string w = to_upper(t.text);
      if (words == 0)
        create = w == "CREATE";
      else if (create && w == "TRIGGER")
        trigger = true;
      // BEGIN counts only after CREATE ... TRIGGER. A transaction's "BEGIN; SELECT 1" still splits
      // in two at its semicolon.
      if (trigger && w == "BEGIN")
        ++body_depth;
      else if (trigger && w == "END" && body_depth > 0)
        --body_depth;
      ++words;
    }
    if (t.kind == Token::punct && t.text == ";" && body_depth == 0) {
      push(pos);
      start = pos + 1;
      create = trigger = false;
      words = 0;
    }
    // `pos` is the offset of the current token, so it may advance only after the ";" test above
    // has used it.
    pos += t.text.size();
  }
  push(sql.size());
  return out;
}

std::vector<std::string> leading_words(std::string_view sql, size_t limit) {
  std::vector<std::string> out;
  for (auto& t : tokenize(sql)) {
    if (out.size() >= limit) break;
    if (t.kind == Token::space || t.kind == Token::comment) continue;
    // Only words are upper-cased; strings, numbers and punctuation come back as written and count
    // towards the limit too.
    out.push_back(t.kind == Token::word ? to_upper(t.text) : std::string(t.text));
  }
  return out;
}

std::string unquote(std::string_view t) {
  if (t.size() < 2) return std::string(t);
  char q = t[0];
  if (q != '\'' && q != '"' && q != '`') return std::string(t);
  std::string out;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    char c = t[i];
    // Here and in the tests below, `i + 2 < t.size()` makes sure that the second byte of a pair is
    // not the closing quote.
    if (is_lead_byte(c) && i + 2 < t.size()) {
      out.push_back(c);
      out.push_back(t[++i]);
      continue;
    }
    if (c == '\\' && dialect.backslash_escapes && q != '`' && i + 2 < t.size()) {
      char n = t[++i];
      switch (n) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case '0':
          out.push_back('\0');
          break;
        case 'Z':
          out.push_back('\x1a');
          break;
        case 'b':
          out.push_back('\b');
          break;
        default:
          // Any other escaped character stands for itself, which covers the backslash and both
          // quotes.
          out.push_back(n);
          break;
      }
      continue;
    }
    if (c == q && i + 2 < t.size() && t[i + 1] == q) {
      out.push_back(q);
      ++i;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

namespace {

std::string sql_string(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out += "''";
    else
      out.push_back(c);
  }
  out += "'";
  return out;
}

// A quoted string in the client's dialect becomes one SQLite accepts (no backslash escapes).
std::string sqlite_literal(const Token& t) {
  if (t.kind == Token::quoted || t.kind == Token::dquoted) {
    // Double quotes enclose strings here, as on the server this one stands in for.
    if (t.kind == Token::quoted && t.text.find('\\') == std::string_view::npos)
      return std::string(t.text);
    // Text in double quotes would be an identifier to SQLite, and backslashes mean nothing to it,
    // so the value is decoded and written again in single quotes.
    std::string v = unquote(t.text);
    // SQLite stops reading a statement at a zero byte, so such a value travels as hex: a, zero, b
    // becomes CAST(X'610062' AS TEXT).
    if (v.find('\0') != std::string::npos) {
      std::string hex = "CAST(X'";
      static const char* digits = "0123456789ABCDEF";
      for (unsigned char c : v) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
      }
      return hex + "' AS TEXT)";
    }
    return sql_string(v);
  }
  if (t.kind == Token::backquoted) return "\"" + unquote(t.text) + "\"";
  return std::string(t.text);
}

bool word_is(const Token& t, const char* w) {
  // `w` must be given in upper case. Quoted tokens never match, so a column named `key` in
  // backquotes is not taken for the keyword.
  return t.kind == Token::word && to_upper(t.text) == w;
}

// Rewrites the column list of CREATE TABLE (tokens between its outer parentheses).
std::string rewrite_table_body(const std::vector<Token>& toks) {
  // Split at top-level commas.
  std::vector<std::vector<Token>> parts(1);
  // Depth keeps the comma of DECIMAL(10,2) from splitting a column definition.
  int depth = 0;
  for (auto& t : toks) {
    if (t.kind == Token::punct && t.text == "(") ++depth;
    if (t.kind == Token::punct && t.text == ")") --depth;
    if (depth == 0 && t.kind == Token::punct && t.text == ",") {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(t);
  }
  std::string out;
  bool first = true;
  for (auto& part : parts) {
    // Without spaces and comments, neighbouring words sit at neighbouring indexes, which the
    // look-ahead below depends on. Spaces are put back on output.
    std::vector<Token> sig;
    for (auto& t : part)
      if (t.kind != Token::space && t.kind != Token::comment) sig.push_back(t);
    if (sig.empty()) continue;
    // Plain indexes inside CREATE TABLE are dropped; UNIQUE KEY becomes UNIQUE.
    if (word_is(sig[0], "KEY") || word_is(sig[0], "INDEX") || word_is(sig[0], "FULLTEXT") ||
        word_is(sig[0], "SPATIAL"))
      continue;
    std::string piece;
    size_t i = 0;
    bool is_column =
        !(word_is(sig[0], "PRIMARY") || word_is(sig[0], "UNIQUE") ||
          word_is(sig[0], "CONSTRAINT") || word_is(sig[0], "FOREIGN") || word_is(sig[0], "CHECK"));
    if (!is_column) {
      if (word_is(sig[0], "UNIQUE")) {
        // "UNIQUE KEY uk (a, b)" becomes "UNIQUE ( a , b )": the optional KEY or INDEX and then
        // the index name are skipped.
        piece = "UNIQUE ";
        i = 1;
        if (i < sig.size() && (word_is(sig[i], "KEY") || word_is(sig[i], "INDEX"))) ++i;
        if (i < sig.size() && sig[i].text != "(") ++i;  // the index name
      } else if (word_is(sig[0], "PRIMARY")) {
        piece = "PRIMARY KEY ";
        i = 2;
      }
      for (; i < sig.size(); ++i) {
        // Skips USING together with the word after it, such as BTREE.
        if (word_is(sig[i], "USING")) {
          ++i;
          continue;
        }
        piece += sqlite_literal(sig[i]);
        piece += " ";
      }
    } else {
      // Both flags are needed before the type is written, although the words that set them come
      // after it.
      bool auto_inc = false, pk = false;
      for (auto& t : sig) {
        auto_inc |= word_is(t, "AUTO_INCREMENT");
        pk |= word_is(t, "PRIMARY");
      }
      piece = sqlite_literal(sig[0]) + " ";
      i = 1;
      // The type: its words, and its parenthesised arguments.
      std::string type;
      bool is_enum = i < sig.size() && (word_is(sig[i], "ENUM") || word_is(sig[i], "SET"));
      // Collects the type up to the first word that starts a constraint or attribute. "price
      // DECIMAL(10, 2) NOT NULL" gives "DECIMAL(10,2)" and stops at NOT.
      while (i < sig.size()) {
        auto& t = sig[i];
        if (t.kind == Token::word) {
          auto u = to_upper(t.text);
          if (u == "NOT" || u == "NULL" || u == "DEFAULT" || u == "PRIMARY" || u == "UNIQUE" ||
              u == "AUTO_INCREMENT" || u == "KEY" || u == "COMMENT" || u == "CHARACTER" ||
              u == "CHARSET" || u == "COLLATE" || u == "REFERENCES" || u == "CHECK" || u == "ON" ||
              u == "GENERATED" || u == "AS" || u == "CONSTRAINT")
            break;
          if (!type.empty()) type += " ";
          type += std::string(t.text);
          ++i;
        } else if (t.kind == Token::punct && t.text == "(") {
          int d = 0;
          for (; i < sig.size(); ++i) {
            if (sig[i].text == "(") ++d;
            type += std::string(sig[i].text);
            if (sig[i].text == ")" && --d == 0) {
              ++i;
              break;
            }
          }
        } else {
          break;
        }
      }
      // SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY, so the declared type gives
      // way. "id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY" becomes "id INTEGER NOT NULL PRIMARY
      // KEY AUTOINCREMENT".
      if (auto_inc) {
        piece += "INTEGER ";
      } else if (is_enum) {
        // SQLite takes only numbers in a type's parentheses, so the whole text becomes one quoted
        // type name: ENUM('a','b') is written as 'ENUM(''a'',''b'')'.
        piece += sql_string(type) + " ";
      } else {
        piece += type + " ";
      }
      for (; i < sig.size(); ++i) {
        auto& t = sig[i];
        if (word_is(t, "AUTO_INCREMENT")) continue;
        if (word_is(t, "CHARACTER") && i + 1 < sig.size() && word_is(sig[i + 1], "SET")) {
          // Together with the loop's own increment this passes CHARACTER, SET and the charset
          // name.
          i += 2;
          continue;
        }
        if (word_is(t, "CHARSET")) {
          ++i;
          continue;
        }
        if (word_is(t, "COLLATE") && i + 1 < sig.size()) {
          auto c = to_upper(sig[i + 1].text);
          // These three are SQLite's built-in collations. Another name would make the statement
          // fail unless registered, so it is dropped along with COLLATE.
          if (c != "BINARY" && c != "NOCASE" && c != "RTRIM") {
            ++i;
            continue;
          }
        }
        if (word_is(t, "COMMENT")) {
          ++i;
          continue;
        }
        if (word_is(t, "ON") && i + 1 < sig.size() && word_is(sig[i + 1], "UPDATE")) {
          i += 2;
          continue;
        }
        if (word_is(t, "UNSIGNED") || word_is(t, "ZEROFILL") || word_is(t, "SIGNED")) continue;
        piece += sqlite_literal(t);
        if (auto_inc && pk && word_is(t, "KEY") && i > 0 && word_is(sig[i - 1], "PRIMARY"))
          piece += " AUTOINCREMENT";
        piece += " ";
      }
    }
    // A flag decides on the comma because dropped index definitions leave no piece behind.
    if (!first) out += ", ";
    out += piece;
    first = false;
  }
  return out;
}

// SQLite integers are signed 64-bit: an integer literal between 2^63 and 2^64 - 1 is stored as its
// two's complement, which UNSIGNED columns read back as the original number.
std::optional<std::string> unsigned_literal_as_signed(const std::vector<Token>& toks, size_t i) {
  const Token& t = toks[i];
  // 2^63 has 19 digits and 2^64 - 1 has 20, so other lengths can't fall in the range.
  if (t.kind != Token::number || t.text.size() < 19 || t.text.size() > 20) return std::nullopt;
  for (char c : t.text)
    if (c < '0' || c > '9') return std::nullopt;
  // Looks back past spaces and comments for a minus sign, so that -9223372036854775808, which fits
  // as it is, stays untouched.
  for (size_t k = i; k-- > 0;) {
    if (toks[k].kind == Token::space || toks[k].kind == Token::comment) continue;
    if (toks[k].kind == Token::punct && toks[k].text == "-")
      return std::nullopt;  // a negative number
    break;
  }
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
  // Numbers above 2^64 - 1 fail to parse and, like those that fit a signed integer, are left as
  // written.
  if (ec != std::errc() || v <= static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  // 18446744073709551615 becomes -1, and 9223372036854775808 becomes -9223372036854775808.
  return std::to_string(static_cast<int64_t>(v));
}

}  // namespace

std::string rewrite_for_sqlite(std::string_view sql) {
  auto toks = tokenize(sql);
  std::vector<std::string> words;
  for (auto& t : toks) {
    if (t.kind == Token::word) words.push_back(to_upper(t.text));
    // Three words are enough to recognise CREATE TEMPORARY TABLE.
    if (words.size() >= 3) break;
  }
  bool create_table = words.size() >= 2 && words[0] == "CREATE" &&
                      (words[1] == "TABLE" ||
                       (words.size() >= 3 && words[1] == "TEMPORARY" && words[2] == "TABLE"));
  std::string out;
  size_t i = 0;
  if (create_table) {
    // Everything up to the first "(", then the body, then the table options (dropped).
    for (; i < toks.size(); ++i) {
      if (toks[i].kind == Token::punct && toks[i].text == "(") break;
      out += sqlite_literal(toks[i]);
    }
    if (i < toks.size()) {
      int depth = 0;
      size_t open = i;
      // Stops on the parenthesis that matches the first one, so `body` holds neither. If it is
      // never closed, the body runs to the last token.
      for (; i < toks.size(); ++i) {
        if (toks[i].text == "(" && toks[i].kind == Token::punct) ++depth;
        if (toks[i].text == ")" && toks[i].kind == Token::punct && --depth == 0) break;
      }
      std::vector<Token> body(toks.begin() + static_cast<long>(open) + 1,
                              toks.begin() + static_cast<long>(i));
      out += "(" + rewrite_table_body(body) + ")";
      // Table options such as ENGINE=InnoDB mean nothing here; "AS SELECT" is kept.
      for (++i; i < toks.size(); ++i) {
        if (word_is(toks[i], "AS") || word_is(toks[i], "SELECT")) {
          for (; i < toks.size(); ++i) out += sqlite_literal(toks[i]);
          break;
        }
      }
      return out;
    }
    return out;
  }
  for (; i < toks.size(); ++i) {
    auto& t = toks[i];
    if (auto wrapped = unsigned_literal_as_signed(toks, i)) {
      out += *wrapped;
      continue;
    }
    // "@@version" becomes quarn_sysvar('version') and "@x" becomes quarn_uservar('x'). The system
    // form is tested first because both are variable tokens. restore_variable_names searches for
    // these exact spellings, so change them together.
    if (t.kind == Token::variable && t.text.size() > 2 && t.text[1] == '@') {
      out += "quarn_sysvar(" + sql_string(t.text.substr(2)) + ")";
      continue;
    }
    if (t.kind == Token::variable) {
      out += "quarn_uservar(" + sql_string(t.text.substr(1)) + ")";
      continue;
    }
    out += sqlite_literal(t);
  }
  return out;
}

std::string restore_variable_names(std::string name) {
  for (auto [fn, prefix] : {std::pair{"quarn_sysvar('", "@@"}, std::pair{"quarn_uservar('", "@"}}) {
    size_t pos;
    // Each pass replaces one call, so a name with several is fully restored: "quarn_uservar('x') +
    // 1" becomes "@x + 1". A call without its closing "')" is left alone.
    while ((pos = name.find(fn)) != std::string::npos) {
      size_t start = pos + std::strlen(fn);
      size_t end = name.find("')", start);
      if (end == std::string::npos) break;
      name = name.substr(0, pos) + prefix + name.substr(start, end - start) + name.substr(end + 2);
    }
  }
  return name;
}

bool like_match(std::string_view text, std::string_view pattern) {
  // `star_p` is the last "%" seen and `star_t` the text position up to which it has matched. Only
  // the last one needs remembering, since letting an earlier "%" take more could not open a new
  // match.
  size_t t = 0, p = 0, star_p = std::string_view::npos, star_t = 0;
  auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      star_p = p++;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      char pc = pattern[p];
      size_t step = 1;
      bool any = pc == '_';
      // A backslash makes the next pattern character literal, so "user\_id" matches "user_id" but
      // not "userXid".
      if (pc == '\\' && p + 1 < pattern.size()) {
        pc = pattern[p + 1];
        step = 2;
        any = false;
      }
      if (any || lower(pc) == lower(text[t])) {
        p += step;
        ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // On a mismatch the last "%" takes one more character and matching resumes right after it. For
    // "users" against "%rs" it grows over "use", then "rs" matches.
    p = star_p + 1;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  // With the text used up, only trailing "%" may remain in the pattern; an empty pattern matches
  // only empty text.
  return p == pattern.size();
}

}  // namespace testd
