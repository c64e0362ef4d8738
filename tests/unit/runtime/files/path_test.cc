// File names: directory parts, the canonical form, "~" expansion and path composition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/path.h"
#include "runtime/runtime.h"

namespace {

// Sets the runtime's home directory for one test.
class HomeDir {
 public:
  // home_dir points into this object's buffer, so the object must outlive the calls under test,
  // and value may have at most 511 characters. Copying lets callers pass a temporary's c_str().
  // Nested objects unwind in reverse order, each putting back the pointer it found.
  explicit HomeDir(const char *value) : saved_(home_dir) {
    if (value != nullptr) std::strcpy(buffer_, value);
    home_dir = value != nullptr ? buffer_ : nullptr;
  }
  ~HomeDir() { home_dir = saved_; }

 private:
  char *saved_;
  char buffer_[512];
};

TEST(FileNames, DirectoryPartsAndExtensions) {
  struct Case {
    const char *name;
    size_t dir_length;
    const char *converted_dir;
    const char *extension;
  };
  // A colon ends the directory part as a separator does, so "C:xo.cnf" gives 2. A dot before the
  // last separator belongs to the directory, and the extension runs from the first dot of the
  // name: "name.tar.gz" gives ".tar.gz".
  const Case cases[] = {
      {"C:xo.cnf", 2, "C:", ".cnf"},
      {"a/b\\c.ini", 4, "a\\b\\", ".ini"},
      {"C:\\x\\y.z\\file", 9, "C:\\x\\y.z\\", ""},
      {"plain", 0, "", ""},
      {"dir.d/name.tar.gz", 6, "dir.d\\", ".tar.gz"},
      {"\\", 1, "\\", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dirname_length(c.name), c.dir_length) << c.name;
    char to[XO_PATH_SIZE];
    size_t converted = 0;
    EXPECT_EQ(dirname_part(to, c.name, &converted), c.dir_length) << c.name;
    EXPECT_STREQ(to, c.converted_dir) << c.name;
    EXPECT_EQ(converted, std::strlen(c.converted_dir));
    EXPECT_STREQ(file_name_ext(c.name), c.extension) << c.name;
  }
}

TEST(FileNames, ConvertDirnameAddsOneFinalSeparatorAndStaysInTheBuffer) {
  char to[XO_PATH_SIZE];
  EXPECT_EQ(convert_dirname(to, "a/b", nullptr), to + 4);
  EXPECT_STREQ(to, "a\\b\\");
  convert_dirname(to, "a\\", nullptr);
  EXPECT_STREQ(to, "a\\");
  // A bare drive and an empty name get no separator, since one would make them name a root
  // directory.
  convert_dirname(to, "D:", nullptr);
  EXPECT_STREQ(to, "D:");
  convert_dirname(to, "", nullptr);
  EXPECT_STREQ(to, "");
  const char *text = "abc/def";
  // The third argument marks the end of the input, so only abc is read.
  convert_dirname(to, text, text + 3);
  EXPECT_STREQ(to, "abc\\");

  std::string huge(2000, 'd');
  char *end = convert_dirname(to, huge.c_str(), nullptr);
  EXPECT_EQ(end - to, 511);  // 510 characters and the separator
  EXPECT_EQ(to[510], '\\');

  char name[XO_PATH_SIZE] = "dir/sub/file.txt";
  intern_filename(name, name);
  EXPECT_STREQ(name, "dir\\sub\\file.txt");
}

TEST(FileNames, CleanupDirname) {
  HomeDir home(nullptr);
  struct Case {
    const char *from;
    const char *expected;
  };
  // A ".." removes the component before it, but one with nothing to remove stays: "..\a\..\b\"
  // loses only a. Doubled separators shrink to one except at the start, where they mark a server
  // name. A "~" component restarts the path, dropping what came before.
  const Case cases[] = {
      {"C:/x/y/../z/", "C:\\x\\z\\"},
      {"..\\a\\", "..\\a\\"},
      {"..\\..\\a\\", "..\\..\\a\\"},
      {"..\\a\\..\\b\\", "..\\b\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"a\\\\b\\\\\\c", "a\\b\\c"},
      {"\\x\\.\\y\\", "\\x\\y\\"},
      {"a\\b\\~\\c\\", "~\\c\\"},
      {"x\\..\\", ""},
      {"\\x\\..\\", "\\"},
      {"a\\b\\..\\..\\c", "c"},
      {"\\..\\a", "\\..\\a"},
      {"a/b/c", "a\\b\\c"},
      {"~\\..\\x\\", "~\\..\\x\\"},  // no home directory: kept
      {"C:\\..\\", "C:\\..\\"},
      {"", ""},
  };
  for (const Case &c : cases) {
    char to[XO_PATH_SIZE];
    size_t n = cleanup_dirname(to, c.from);
    EXPECT_STREQ(to, c.expected) << c.from;
    EXPECT_EQ(n, std::strlen(c.expected)) << c.from;
  }
}

TEST(FileNames, CleanupDirnameExpandsHomeAndCurrentBeforeParent) {
  {
    HomeDir home("C:\\Users\\u\\");
    char to[XO_PATH_SIZE];
    // Expansion has to come first: removing "~" together with ".." would leave just x\, while the
    // home directory loses its last component u.
    cleanup_dirname(to, "~\\..\\x\\");
    EXPECT_STREQ(to, "C:\\Users\\x\\");
  }
  char current[XO_PATH_SIZE];
  ASSERT_EQ(xo_getwd(current, sizeof current, 0), 0);
  std::string parent(current);
  parent.pop_back();  // the final separator
  parent.erase(parent.rfind('\\') + 1);
  char to[XO_PATH_SIZE];
  cleanup_dirname(to, ".\\..\\x\\");
  EXPECT_EQ(std::string(to), parent + "x\\");
}

TEST(FileNames, CleanupDirnameNeverOverflowsItsBuffer) {
  HomeDir home(std::string(500, 'h').c_str());
  std::string from = "~\\..\\" + std::string(600, 'x') + "\\";
  char to[XO_PATH_SIZE + 16];
  // The 16 extra bytes hold a known mark, so a write just past the real buffer size shows up in
  // to[XO_PATH_SIZE].
  std::memset(to, '#', sizeof to);
  size_t n = cleanup_dirname(to, from.c_str());
  EXPECT_LE(n, 511u);
  EXPECT_EQ(std::strlen(to), n);
  EXPECT_EQ(to[XO_PATH_SIZE], '#');
}

TEST(FileNames, NormalizeAndUnpackDirname) {
  HomeDir home("C:\\Users\\u\\");
  char to[XO_PATH_SIZE];
  EXPECT_EQ(unpack_dirname(to, "~/cnf/"), std::strlen("C:\\Users\\u\\cnf\\"));
  EXPECT_STREQ(to, "C:\\Users\\u\\cnf\\");
  unpack_dirname(to, "~");
  EXPECT_STREQ(to, "C:\\Users\\u\\");
  // Only a "~" that stands alone as a component is expanded; "~user" is an ordinary name.
  unpack_dirname(to, "~user/x");
  EXPECT_STREQ(to, "~user\\x\\");
  normalize_dirname(to, "a/b/../c");
  EXPECT_STREQ(to, "a\\c\\");
  normalize_dirname(to, "D:");
  EXPECT_STREQ(to, "D:");

  // A home directory that does not fit leaves "~" unexpanded.
  HomeDir long_home(std::string(505, 'h').c_str());
  // 505 characters of home plus the 12 after "~" make 517, above the 511 that fit.
  unpack_dirname(to, "~/0123456789/");
  EXPECT_STREQ(to, "~\\0123456789\\");
}

TEST(FileNames, FormatFileName) {
  HomeDir home("C:\\Users\\u\\");
  struct Case {
    const char *name;
    const char *dir;
    const char *extension;
    unsigned flags;
    const char *expected;
  };
  // A directory in the name wins over dir unless XO_REPLACE_DIR is given. An extension in the name
  // stays unless a flag appends or replaces, and replacing cuts at the first dot, so "xo.a.b"
  // becomes "xo.c". Trailing blanks are dropped.
  const Case cases[] = {
      {"xo.cnf", "C:\\dir\\", "", XO_UNPACK_FILENAME, "C:\\dir\\xo.cnf"},
      {"sub/xo.cnf", "C:\\dir\\", "", XO_UNPACK_FILENAME, "sub\\xo.cnf"},
      {"sub/xo.cnf", "C:\\dir\\", "", XO_REPLACE_DIR, "C:\\dir\\xo.cnf"},
      {"xo", "C:/dir", ".cnf", 0, "C:\\dir\\xo.cnf"},
      {"xo.ini", "", ".cnf", 0, "xo.ini"},
      {"xo.ini", "", ".cnf", XO_APPEND_EXT, "xo.ini.cnf"},
      {"xo.ini", "", ".cnf", XO_REPLACE_EXT, "xo.cnf"},
      {"xo.a.b", "", ".c", XO_REPLACE_EXT, "xo.c"},
      {"xo.cnf   ", "d/", "", 0, "d\\xo.cnf"},
      {"~/x.cnf", "", "", XO_UNPACK_FILENAME, "C:\\Users\\u\\x.cnf"},
      {"x.cnf", "~/etc/../cnf", nullptr, XO_UNPACK_FILENAME, "C:\\Users\\u\\cnf\\x.cnf"},
  };
  for (const Case &c : cases) {
    char to[XO_PATH_SIZE];
    EXPECT_EQ(format_file_name(to, c.name, c.dir, c.extension, c.flags), to) << c.name;
    EXPECT_STREQ(to, c.expected) << c.name << " in " << c.dir;
  }

  // In place: the result may be written over the name.
  char name[XO_PATH_SIZE] = "xo";
  format_file_name(name, name, "C:\\etc\\", ".ini", 0);
  EXPECT_STREQ(name, "C:\\etc\\xo.ini");
}

TEST(FileNames, FormatFileNameRefusesTooLongResultsWithSafePath) {
  char to[XO_PATH_SIZE];
  std::string long_part(300, 'f');
  // The result would have 7 + 300 = 307 characters and fit the buffer, so it is the length of the
  // name itself that is refused.
  EXPECT_EQ(format_file_name(to, long_part.c_str(), "C:\\dir\\", "", XO_SAFE_PATH), nullptr);
  EXPECT_EQ(format_file_name(to, long_part.c_str(), "C:\\dir\\", "", 0), to);
  EXPECT_EQ(std::string(to), long_part);  // without XO_SAFE_PATH the name comes back unchanged

  std::string long_dir(400, 'd');
  std::string name(200, 'n');
  // 400 + 1 + 200 = 601 characters do not fit; with 250 for the directory the total is 451.
  EXPECT_EQ(format_file_name(to, name.c_str(), long_dir.c_str(), "", XO_SAFE_PATH), nullptr);
  std::string fits_dir(250, 'd');
  EXPECT_EQ(format_file_name(to, name.c_str(), fits_dir.c_str(), "", XO_SAFE_PATH), to);
  EXPECT_EQ(std::strlen(to), 451u);
}

TEST(FileNames, HardPaths) {
  {
    HomeDir home("C:\\Users\\u\\");
    // The answer for "~" is the answer for the home directory it stands for, so the same name can
    // be hard or not.
    EXPECT_TRUE(test_if_hard_path("~\\x"));
  }
  {
    HomeDir home("relative\\home\\");
    EXPECT_FALSE(test_if_hard_path("~\\x"));
  }
  {
    HomeDir home("~\\loop\\");  // a home that points at itself is not followed
    EXPECT_FALSE(test_if_hard_path("~\\x"));
  }
  HomeDir home(nullptr);
  EXPECT_FALSE(test_if_hard_path("~\\x"));
  EXPECT_TRUE(test_if_hard_path("\\x"));
  EXPECT_TRUE(test_if_hard_path("C:x"));
  EXPECT_FALSE(test_if_hard_path("x\\y"));
}

TEST(FileNames, WorkingDirectoryEndsWithSeparatorAndIsCached) {
  char first[XO_PATH_SIZE], again[XO_PATH_SIZE];
  ASSERT_EQ(xo_getwd(first, sizeof first, 0), 0);
  ASSERT_GT(std::strlen(first), 0u);
  EXPECT_EQ(first[std::strlen(first) - 1], '\\');
  EXPECT_EQ(std::strchr(first, '/'), nullptr);
  ASSERT_EQ(xo_getwd(again, sizeof again, 0), 0);
  EXPECT_STREQ(first, again);
  // A short buffer is not an error: three characters and the terminator are stored. Size 0, with
  // no room even for the terminator, fails.
  char small[4];
  ASSERT_EQ(xo_getwd(small, sizeof small, 0), 0);
  EXPECT_EQ(std::strlen(small), 3u);
  EXPECT_EQ(xo_getwd(small, 0, 0), -1);
}

}  // namespace
