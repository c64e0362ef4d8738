/*
 * Two line sources that need no terminal: one reads a stdio stream a character at a time, the
 * other walks its own copy of a string by offset. Both ignore the prompt and never report an
 * interrupt. The stream is not closed here, so whoever opened it does that after the last read.
 */
#include "line_input.h"

namespace {

class StreamInput : public LineInput {
 public:
  explicit StreamInput(FILE *file) : file_(file) {}
  bool read(const std::string &, bool, std::string *line, bool *interrupted) override {
    *interrupted = false;
    line->clear();
    int c;
    bool any = false;
    while ((c = getc(file_)) != EOF) {
      any = true;
      if (c == '\n') break;
      line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();  // a file written on Windows
    return any;
  }

 private:
  FILE *file_;
};

class TextInput : public LineInput {
 public:
  explicit TextInput(const std::string &text) : text_(text) {}
  bool read(const std::string &, bool, std::string *line, bool *interrupted) override {
    *interrupted = false;
    // An empty text gives one empty line, after which at_ is 1 and past the end. For "a\n" at_
    // becomes 2, the size, so no extra empty line follows.
    if (at_ > text_.size() || (at_ == text_.size() && !text_.empty())) return false;
    size_t end = text_.find('\n', at_);
    if (end == std::string::npos) end = text_.size();
    *line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<LineInput> stream_input(FILE *file) { return std::make_unique<StreamInput>(file); }
std::unique_ptr<LineInput> text_input(const std::string &text) {
  return std::make_unique<TextInput>(text);
}
