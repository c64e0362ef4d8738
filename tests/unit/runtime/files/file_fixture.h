// A scratch directory per test, the runtime started, and the runtime's error messages captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/path.h"
#include "runtime/runtime.h"

namespace files_test {

struct Message {
  int number;
  std::string text;
};

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The canonical name of a file in the scratch directory.
  std::string path(const std::string &name) const;
  // Creates a file with the given contents (through the C++ library, not the file layer).
  void write_file(const std::string &name, const std::string &contents) const;
  std::string read_file(const std::string &name) const;

  std::string directory_;  // canonical, with a final "\"
  static std::vector<Message> messages_;

 private:
  static int capture(int number, const char *message, uint32_t flags);
  xo_error_hook_t saved_hook_ = nullptr;
  std::string native_directory_;
};

// A canonical name as the system's own path.
std::string native(const std::string &canonical);

}  // namespace files_test
