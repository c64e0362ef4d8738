// Cuts the lines a person or a script types into statements and client commands.
//
// A statement ends at the delimiter (";" until `delimiter` changes it), at \g, or at \G (shown
// vertically), none of them counting inside quotes ('...', "...", `...`) or comments (-- to the
// end of the line, # to the end of the line, /* ... */). A client command is a word command
// (quit, exit, help, ?, use, source, delimiter, status, warnings, nowarning) at the start of a
// line while no statement is being typed, or a backslash command (\q \h \? \u \. \d \c \s \W \w)
// anywhere outside quotes; \u, \. and \d take the rest of the line as their argument.
#pragma once

#include <string>
#include <vector>

enum class CommandKind { quit, help, use, source, delimiter, status, warnings, nowarning };

struct ReaderItem {
  bool is_command = false;
  CommandKind command = CommandKind::quit;
  std::string text;       // the statement without its end, or the command's argument
  bool vertical = false;  // the statement ended with \G
  int line = 0;           // line of the input where it starts
};

class StatementReader {
 public:
  // Reads one line (without its line end) and appends the statements and commands it completes.
  // The first line fed is line 1.
  void feed_line(const std::string &line, std::vector<ReaderItem> *out);
  // At the end of the input: the statement left without an end, if it has any content.
  bool finish(ReaderItem *out);
  // A statement is partly typed (something more than white space and comments).
  bool pending() const { return significant_; }
  // What the next line continues: '\'', '"', '`', '*' (a /* comment) or 0.
  char open_quote() const { return block_comment_ ? '*' : quote_; }
  // Drops the statement being typed (\c, Ctrl-C).
  void clear();
  const std::string &delimiter() const { return delimiter_; }
  // False when the delimiter is not acceptable (empty, or it holds a backslash).
  bool set_delimiter(const std::string &text);
  int line_number() const { return line_; }

 private:
  bool word_command(const std::string &line, std::vector<ReaderItem> *out);
  void end_statement(bool vertical, std::vector<ReaderItem> *out);
  void mark_significant();

  std::string pending_;
  std::string delimiter_ = ";";
  char quote_ = 0;
  bool block_comment_ = false;
  bool significant_ = false;
  int line_ = 0;
  int start_line_ = 0;
};

// Trims white space at both ends.
std::string trim_space(const std::string &text);
