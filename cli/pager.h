// Results through a pager (--pager): the command runs under /bin/sh (cmd.exe on Windows) with
// our output on its standard input. It is started with Ctrl-C and broken pipes at their defaults
// and no signal blocked (the shell blocks Ctrl-C for its signal thread), so that the pager can be
// interrupted; quitting it early only ends the output of that statement.
#pragma once

#include <stdio.h>

#include <string>

class Pager {
 public:
  // Starts the command; null when it cannot be started (the caller writes to stdout then).
  FILE *open(const std::string &command);
  // Closes its input and waits for it.
  void close(FILE *out);

 private:
  long pid_ = -1;
};
