// The shell: runs what the statement reader cuts from an input, the client's own commands and
// statements, prints results and the lines that follow them, and keeps the session's state
// (delimiter, database, warnings, lost connection).
#pragma once

#include <stdio.h>

#include <string>

#include "line_input.h"
#include "pager.h"
#include "quarn.h"
#include "result_printer.h"
#include "statement_reader.h"

struct ShellMode {
  bool interactive = false;  // a person types at the prompt: result lines, errors do not stop
  bool force = false;        // go on after an error in a script
  bool reconnect = false;    // reconnect once, saying so, after the connection was lost
  bool show_warnings = false;
  bool quick = false;    // stream rows instead of storing the result (table mode)
  bool history = false;  // remember typed entries (the editor's recall and the file)
  std::string pager;     // command to page results through; empty: none
  std::string prompt;    // --prompt, else the default
  OutputStyle style;
};

class HistoryFile;

class Shell {
 public:
  Shell(QUARN *handle, const ShellMode &mode, HistoryFile *history);
  enum class End { input_done, quit, failed };
  // Runs one input to its end. file_name: the file of `source` (empty for the main input).
  End run(LineInput &input, const std::string &file_name);
  bool had_error() const { return had_error_; }

 private:
  End run_item(const ReaderItem &item, const std::string &file_name, StatementReader &reader);
  bool run_statement(const std::string &text, bool vertical, int line,
                     const std::string &file_name);
  bool run_command(const ReaderItem &item, StatementReader &reader, End *end);
  void show_warnings(FILE *out);
  void print_status();
  void print_help();
  bool reconnect_if_lost();
  void report_error(int line, const std::string &file_name);
  std::string prompt_text(const StatementReader &reader) const;
  std::string current_database();
  FILE *open_output();
  void close_output(FILE *out);

  QUARN *handle_;
  ShellMode mode_;
  HistoryFile *history_;
  std::string delimiter_ = ";";
  bool had_error_ = false;
  bool lost_ = false;
  int source_depth_ = 0;
  std::string database_;
  bool database_known_ = false;
  Pager pager_;
};
