/*
 * Scans SQL text character by character and cuts it at each semicolon outside quotes and comments.
 * The open quote, the comment flags and the unfinished text stay in members between feed calls, so
 * a statement may span several of them. rest then gives what no semicolon has ended.
 */
#include "statements.h"

namespace {

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::string> StatementSplitter::feed(const std::string &text) {
  std::vector<std::string> done;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (line_comment_) {
      if (c == '\n') line_comment_ = false;
      pending_ += c;
      continue;
    }
    if (block_comment_) {
      pending_ += c;
      if (c == '*' && next == '/') {
        pending_ += next;
        i++;
        block_comment_ = false;
      }
      continue;
    }
    if (quote_) {
      pending_ += c;
      // A backslash protects the next character except inside backquotes. A doubled quote needs no
      // case: it closes and at once reopens the string.
      if (c == '\\' && quote_ != '`' && i + 1 < text.size()) {
        pending_ += text[++i];
      } else if (c == quote_) {
        quote_ = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote_ = c;
    } else if (c == '#' || (c == '-' && next == '-' && (i + 2 >= text.size() || text[i + 2] == ' ' || text[i + 2] == '\t'))) {
      line_comment_ = true;
    } else if (c == '/' && next == '*') {
      block_comment_ = true;
      pending_ += "/*";
      // Steps past the star too; otherwise a slash right after it would close the comment at once.
      i++;
      continue;
    } else if (c == ';') {
      std::string s = trim(pending_);
      if (!s.empty()) done.push_back(s);
      pending_.clear();
      continue;
    }
    pending_ += c;
  }
  return done;
}

std::string StatementSplitter::rest() const { return trim(pending_); }
