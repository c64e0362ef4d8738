// Where the shell's lines come from: the line editor on a terminal (libedit on Linux, the
// console's own line editing on Windows), a file or pipe, or the text of --execute.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

class LineInput {
 public:
  virtual ~LineInput() = default;
  // Reads one line, without its line end. False at the end of the input (Ctrl-D on a terminal).
  // *interrupted: Ctrl-C dropped the line being typed (the line is then empty).
  virtual bool read(const std::string &prompt, bool statement_pending, std::string *line,
                    bool *interrupted) = 0;
  // Remembers a typed entry for recall (the up arrow); the editor keeps it, others ignore it.
  virtual void remember(const std::string &) {}
};

std::unique_ptr<LineInput> stream_input(FILE *file);
std::unique_ptr<LineInput> text_input(const std::string &text);
// The terminal's line editor, recalling `history` (oldest first); null when there is none.
std::unique_ptr<LineInput> terminal_input(const std::vector<std::string> &history);
