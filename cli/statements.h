// Splits SQL text into statements ended by ";" (a ";" inside quotes or a comment does not end one).
#pragma once

#include <string>
#include <vector>

class StatementSplitter {
 public:
  // Adds text; returns the statements completed by it (without their ";", trimmed, non-empty).
  std::vector<std::string> feed(const std::string &text);
  // What is left at the end of the input (a last statement without ";"), trimmed.
  std::string rest() const;

 private:
  std::string pending_;
  char quote_ = 0;
  bool line_comment_ = false;
  bool block_comment_ = false;
};
