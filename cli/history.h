// The history file (~/.quarn_history, or $QUARN_HISTFILE; an empty value: none): one entry per
// line, created readable by its owner only (0600). A statement that sets or holds a password
// (IDENTIFIED BY, PASSWORD() is never written, nor kept in the session's history.
#pragma once

#include <string>
#include <vector>

// True for text that must not be remembered.
bool mentions_password(const std::string &text);

class HistoryFile {
 public:
  // The file's path from the environment; empty when history is off.
  static std::string default_path();
  // Opens (creating it 0600) the file and returns the entries it holds, the oldest first.
  bool open(const std::string &path, std::vector<std::string> *entries);
  // Appends one entry (not one that mentions a password).
  void append(const std::string &entry);
  ~HistoryFile();

 private:
  int fd_ = -1;
};
