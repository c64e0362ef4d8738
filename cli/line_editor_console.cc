// The line editor on Windows: the console's own, in cooked mode (it edits the line and recalls
// earlier ones with the arrow keys and F7). Ctrl-C runs the console control handler, which
// marks the line as dropped; the read then comes back without a line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "interrupt.h"
#include "line_input.h"

namespace {

class ConsoleInput : public LineInput {
 public:
  ConsoleInput() : in_(GetStdHandle(STD_INPUT_HANDLE)) {
    DWORD mode = 0;
    GetConsoleMode(in_, &mode);
    SetConsoleMode(in_, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  }

  bool read(const std::string &prompt, bool, std::string *line, bool *interrupted) override {
    *interrupted = false;
    line->clear();
    consume_prompt_interrupt();
    fputs(prompt.c_str(), stdout);
    fflush(stdout);
    for (;;) {
      char buffer[1024];
      DWORD got = 0;
      BOOL ok = ReadConsoleA(in_, buffer, sizeof buffer, &got, nullptr);
      if (consume_prompt_interrupt()) {
        *interrupted = true;
        line->clear();
        fputc('\n', stdout);
        return true;
      }
      if (!ok) return false;
      if (got == 0) {
        if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
        return false;
      }
      line->append(buffer, got);
      if (!line->empty() && line->back() == '\n') break;
    }
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    // Ctrl-Z or Ctrl-D alone on a line ends the input, as the end of a file does.
    if (*line == "\x1a" || *line == "\x04") return false;
    return true;
  }

 private:
  HANDLE in_;
};

}  // namespace

std::unique_ptr<LineInput> terminal_input(const std::vector<std::string> &) {
  return std::make_unique<ConsoleInput>();
}
