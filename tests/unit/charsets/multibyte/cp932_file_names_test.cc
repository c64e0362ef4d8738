// Under the Windows code page 932, file names are read as cp932: a 0x5C byte that is the second
// byte of a character is no path separator. The whole program runs with that code page (the
// file-system character set is chosen once per process, on the first look-up).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "charsets/registry.h"
#include "runtime/path.h"

namespace {

#ifdef _WIN32
// Windows takes the code page from the system; these cases run on the POSIX build.
const bool code_page_set = false;
#else
const bool code_page_set = [] {
  setenv("QUARN_ANSI_CODE_PAGE", "932", 1);
  return true;
}();
#endif

class Cp932FileNames : public testing::Test {
 protected:
  void SetUp() override {
    if (!code_page_set) GTEST_SKIP() << "the system's code page is not 932";
  }
};

TEST_F(Cp932FileNames, FileSystemCharacterSetIsCp932) {
  const CHARSET_INFO *cs = filesystem_charset();
  ASSERT_NE(cs, nullptr);
  EXPECT_STREQ(cs->collation_name, "cp932_japanese_ci");
}

TEST_F(Cp932FileNames, DirectoryKeepsTheCharacterWhole) {
  char buffer[CHARSETS_DIRECTORY_SIZE];
  const char *saved = charset_directory;
  // 0x95 0x5C is one character: no backslash is added after it, and its 0x5C stays
  charset_directory = "c:/data/\x95\x5C";
  char *end = charsets_directory(buffer);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(end - buffer)), "c:\\data\\\x95\x5C");
  charset_directory =
      "c:/a\x81\x5C"
      "b/";
  end = charsets_directory(buffer);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(end - buffer)),
            "c:\\a\x81\x5C"
            "b\\");
  charset_directory = saved;
}

TEST_F(Cp932FileNames, DirectoryPartDoesNotSplitACharacter) {
  // the file name ends in a character whose second byte is 0x5C: it is not a directory
  EXPECT_EQ(dirname_length("dir\\\x95\x5C"), 4u);
  EXPECT_EQ(dirname_length("\x95\x5C"), 0u);
}

}  // namespace
