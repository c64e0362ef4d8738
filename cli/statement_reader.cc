/*
 * Turns input lines into a list of statements and client commands, scanning one character at a
 * time. Each line is first tried as a word command, and the scan runs only if that fails. Partial
 * text, the open quote or comment, and whether real content has been seen carry over from line to
 * line, so a statement may span many. Nothing is executed here: a delimiter command is only
 * reported, and the scan keeps the old delimiter until set_delimiter is called.
 */
#include "statement_reader.h"

#include <string.h>
#include <strings.h>

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

struct WordCommand {
  const char *name;
  CommandKind kind;
  bool takes_argument;
};

const WordCommand word_commands[] = {
    {"quit", CommandKind::quit, false},
    {"exit", CommandKind::quit, false},
    {"help", CommandKind::help, false},
    {"?", CommandKind::help, false},
    {"use", CommandKind::use, true},
    {"source", CommandKind::source, true},
    {"delimiter", CommandKind::delimiter, true},
    {"status", CommandKind::status, false},
    {"warnings", CommandKind::warnings, false},
    {"nowarning", CommandKind::nowarning, false},
};

// The backslash commands; 'c', 'g' and 'G' are handled by the reader itself.
bool backslash_command(char letter, CommandKind *kind) {
  switch (letter) {
    case 'q':
      *kind = CommandKind::quit;
      return true;
    case 'h':
    case '?':
      *kind = CommandKind::help;
      return true;
    case 'u':
      *kind = CommandKind::use;
      return true;
    case '.':
      *kind = CommandKind::source;
      return true;
    case 'd':
      *kind = CommandKind::delimiter;
      return true;
    case 's':
      *kind = CommandKind::status;
      return true;
    case 'W':
      *kind = CommandKind::warnings;
      return true;
    case 'w':
      *kind = CommandKind::nowarning;
      return true;
    default:
      return false;
  }
}

bool takes_argument(CommandKind k) {
  return k == CommandKind::use || k == CommandKind::source || k == CommandKind::delimiter;
}

}  // namespace

std::string trim_space(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) b++;
  while (e > b && is_space(text[e - 1])) e--;
  return text.substr(b, e - b);
}

void StatementReader::clear() {
  pending_.clear();
  quote_ = 0;
  block_comment_ = false;
  significant_ = false;
}

// A refused text leaves the old delimiter in force. The scan tests backslash commands before the
// delimiter, so a delimiter such as \g would never be reached.
bool StatementReader::set_delimiter(const std::string &text) {
  if (text.empty() || text.find('\\') != std::string::npos) return false;
  delimiter_ = text;
  return true;
}

// The statement starts here: comments and white space before it are not sent.
void StatementReader::mark_significant() {
  // Only the first significant character clears the text; callers must append that character after
  // this call, or it would be lost.
  if (!significant_) {
    start_line_ = line_;
    pending_.clear();
  }
  significant_ = true;
}

void StatementReader::end_statement(bool vertical, std::vector<ReaderItem> *out) {
  // Without content nothing is pushed, so "select 1;;" yields one statement, not an empty second
  // one.
  if (significant_) {
    ReaderItem item;
    item.text = trim_space(pending_);
    item.vertical = vertical;
    item.line = start_line_;
    out->push_back(std::move(item));
  }
  pending_.clear();
  significant_ = false;
}

// A word command: the first word of a line typed while no statement is pending. Its argument is
// the rest of the line; a delimiter at its end is dropped (quit; use test;), except for
// `delimiter` itself, whose argument is the new delimiter.
bool StatementReader::word_command(const std::string &line, std::vector<ReaderItem> *out) {
  size_t b = 0;
  while (b < line.size() && is_space(line[b])) b++;
  size_t e = b;
  while (e < line.size() && !is_space(line[e])) e++;
  std::string word = line.substr(b, e - b);
  std::string rest = trim_space(line.substr(e));
  for (const WordCommand &c : word_commands) {
    std::string name = c.name;
    bool match = strcasecmp(word.c_str(), name.c_str()) == 0;
    // With ";" as delimiter, "quit;" matches because what follows the name is exactly ";", while
    // "user" does not match "use" because "r" is left over.
    if (!match && c.kind != CommandKind::delimiter && word.size() > name.size() &&
        strncasecmp(word.c_str(), name.c_str(), name.size()) == 0 &&
        word.compare(name.size(), std::string::npos, delimiter_) == 0) {
      match = true;  // "quit;"
    }
    if (!match) continue;
    if (!c.takes_argument && !rest.empty() && rest != delimiter_) return false;  // not ours: SQL
    // The size test also keeps the subtraction from wrapping when the argument is shorter than the
    // delimiter.
    if (c.kind != CommandKind::delimiter && rest.size() >= delimiter_.size() &&
        rest.compare(rest.size() - delimiter_.size(), delimiter_.size(), delimiter_) == 0)
      rest = trim_space(rest.substr(0, rest.size() - delimiter_.size()));
    if (c.kind == CommandKind::delimiter) rest = rest.substr(0, rest.find_first_of(" \t"));
    ReaderItem item;
    item.is_command = true;
    item.command = c.kind;
    item.text = rest;
    item.line = line_;
    pending_.clear();  // comments typed before it
    out->push_back(std::move(item));
    return true;
  }
  return false;
}

void StatementReader::feed_line(const std::string &line, std::vector<ReaderItem> *out) {
  line_++;
  if (!significant_ && !quote_ && !block_comment_ && word_command(line, out)) return;
  // The line break is kept so that words on two lines stay apart and a -- comment still ends where
  // it did.
  if (!pending_.empty()) pending_ += '\n';
  const size_t n = line.size();
  for (size_t i = 0; i < n; i++) {
    char c = line[i];
    char next = i + 1 < n ? line[i + 1] : '\0';
    if (block_comment_) {
      pending_ += c;
      if (c == '*' && next == '/') {
        pending_ += '/';
        i++;
        block_comment_ = false;
      }
      continue;
    }
    if (quote_) {
      pending_ += c;
      // The escaped character is copied unseen, so 'it\'s' stays open at the inner quote.
      // Backquoted names have no such escape.
      if (c == '\\' && quote_ != '`' && i + 1 < n) {
        pending_ += line[++i];
      } else if (c == quote_) {
        // A doubled quote ('') closes here and opens again on the next character, so the text is
        // kept intact.
        quote_ = 0;
      }
      continue;
    }
    if (c == '\\' && i + 1 < n) {
      char letter = next;
      if (letter == 'g' || letter == 'G') {
        end_statement(letter == 'G', out);
        i++;
        continue;
      }
      if (letter == 'c') {
        clear();
        i++;
        continue;
      }
      CommandKind kind;
      // A command inside a statement leaves the typed text pending: "select 1 \h" reports help and
      // still waits for the statement's end.
      if (backslash_command(letter, &kind)) {
        ReaderItem item;
        item.is_command = true;
        item.command = kind;
        item.line = line_;
        if (takes_argument(kind)) {
          item.text = trim_space(line.substr(i + 2));
          if (kind == CommandKind::delimiter)
            item.text = item.text.substr(0, item.text.find_first_of(" \t"));
          i = n;
        } else {
          i++;
        }
        out->push_back(std::move(item));
        if (kind == CommandKind::quit) return;
        continue;
      }
    }
    if (!delimiter_.empty() && line.compare(i, delimiter_.size(), delimiter_) == 0) {
      end_statement(false, out);
      // The loop adds the last step: a two-character delimiter at 8 sets i to 9, and the scan
      // resumes at 10.
      i += delimiter_.size() - 1;
      continue;
    }
    // Two dashes need white space or the line end after them, so 5--3 stays an expression.
    if (c == '#' || (c == '-' && next == '-' && (i + 2 >= n || is_space(line[i + 2])))) {
      pending_.append(line, i, std::string::npos);  // a comment to the end of the line
      break;
    }
    if (c == '/' && next == '*') {
      block_comment_ = true;
      if (i + 2 < n && line[i + 2] == '!') mark_significant();  // a comment the server runs
      pending_ += "/*";
      i++;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') quote_ = c;
    if (!is_space(c)) mark_significant();
    pending_ += c;
  }
}

bool StatementReader::finish(ReaderItem *out) {
  std::vector<ReaderItem> items;
  // An unclosed quote or comment does not hold the text back; at most one item results.
  end_statement(false, &items);
  quote_ = 0;
  block_comment_ = false;
  if (items.empty()) return false;
  *out = std::move(items.front());
  return true;
}
