/*
 * Gives each test a scratch directory, a started runtime and a record of the errors it raises.
 * SetUp swaps the process-wide error hook for capture, which appends to the static message list,
 * and TearDown puts the old hook back. Tests name files in the backslash form, while write_file
 * and read_file use the native path.
 */
#include "file_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace files_test {

// Static because capture, a hook without an object, appends to it.
std::vector<Message> FileTest::messages_;

int FileTest::capture(int number, const char *message, uint32_t) {
  messages_.push_back({number, message});
  return 0;
}

void FileTest::SetUp() {
  ASSERT_EQ(xo_init(), 0);
  saved_hook_ = error_hook;
  error_hook = capture;
  messages_.clear();
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("quarn_files_" + std::string(info->name()) + "_" + std::to_string(std::rand()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  native_directory_ = dir.string();
  char canonical[XO_PATH_SIZE];
  convert_dirname(canonical, native_directory_.c_str(), nullptr);
  directory_ = canonical;
}

void FileTest::TearDown() {
  error_hook = saved_hook_;
  std::error_code ignored;
  // The error code overload does not throw, so a failed delete leaves the test result alone.
  std::filesystem::remove_all(native_directory_, ignored);
}

std::string FileTest::path(const std::string &name) const { return directory_ + name; }

void FileTest::write_file(const std::string &name, const std::string &contents) const {
  std::ofstream out(std::filesystem::path(native_directory_) / name, std::ios::binary);
  out << contents;
}

std::string FileTest::read_file(const std::string &name) const {
  std::ifstream in(std::filesystem::path(native_directory_) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string native(const std::string &canonical) {
  std::string n = canonical;
#ifndef _WIN32
  for (char &c : n) {
    if (c == '\\') c = '/';
  }
#endif
  return n;
}

}  // namespace files_test
