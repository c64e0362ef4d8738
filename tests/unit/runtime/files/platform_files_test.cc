// The platform file calls that the file layer above does not show directly: full paths,
// attributes and the current directory, in the canonical form on both systems.
#include <cstring>
#include <filesystem>
#include <string>

#include "file_fixture.h"
#include "platform/files.h"

namespace files_test {
namespace {

using PlatformFiles = FileTest;

TEST_F(PlatformFiles, FullPathResolvesDotComponentsInCanonicalForm) {
  std::string name = directory_ + "a\\.\\b\\..\\c.cnf";
  char out[XO_PATH_SIZE];
  // Nothing called a or b has been created, so a name need not exist for its dots to be resolved.
  // Success returns the length, and a buffer that is too small gives -1.
  int n = quarn::platform::full_path(name.c_str(), out, sizeof out);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(out), directory_ + "a\\c.cnf");
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(out));
  EXPECT_EQ(quarn::platform::full_path(name.c_str(), out, 4), -1);  // no room

  char current[XO_PATH_SIZE];
  ASSERT_EQ(quarn::platform::current_directory(current, sizeof current), 0);
  EXPECT_EQ(std::strchr(current, '/'), nullptr);
  ASSERT_GT(quarn::platform::full_path("x.cnf", out, sizeof out), 0);
  std::string expected = std::string(current);
  // The current directory comes back without a final separator unless it is the root, so one is
  // added only where it is missing.
  if (expected.back() != '\\') expected += '\\';
  EXPECT_EQ(std::string(out), expected + "x.cnf");
}

TEST_F(PlatformFiles, AttributesTellDirectoriesFilesAndMissingNames) {
  write_file("plain.cnf", "x");
  int file = quarn::platform::file_attributes(path("plain.cnf").c_str());
  ASSERT_GE(file, 0);
  EXPECT_FALSE(file & quarn::platform::kAttributeDirectory);
  int dir = quarn::platform::file_attributes(directory_.c_str());
  // A result of -1 has all bits set and would pass the directory test below, so failure is ruled
  // out first.
  ASSERT_GE(dir, 0);
  EXPECT_TRUE(dir & quarn::platform::kAttributeDirectory);
  EXPECT_EQ(quarn::platform::file_attributes(path("none").c_str()), -1);
  EXPECT_EQ(quarn::platform::file_last_error(), quarn::platform::kErrorNotFound);
}

TEST_F(PlatformFiles, DirectoriesDoNotOpenAsFiles) {
  EXPECT_EQ(quarn::platform::file_open(directory_.c_str(), XO_O_RDONLY, 0600), -1);
  // The name exists, so the error is the access one and not kErrorNotFound.
  EXPECT_EQ(quarn::platform::file_last_error(), quarn::platform::kErrorAccess);
}

TEST_F(PlatformFiles, ExclusiveCreateRefusesAnExistingFile) {
  write_file("taken", "x");
  EXPECT_EQ(
      quarn::platform::file_open(path("taken").c_str(), XO_O_WRONLY | XO_O_CREAT | XO_O_EXCL, 0600),
      -1);
  EXPECT_EQ(quarn::platform::file_last_error(), quarn::platform::kErrorExists);
  // The same flags succeed on a new name, so the refusal above came from the existing file.
  int fd =
      quarn::platform::file_open(path("fresh").c_str(), XO_O_WRONLY | XO_O_CREAT | XO_O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(quarn::platform::file_close(fd), 0);
}

TEST_F(PlatformFiles, TemporaryFilesVanishWhenClosed) {
  std::string name = path("scratch.tmp");
  int fd = quarn::platform::file_open(name.c_str(), XO_O_RDWR | XO_O_CREAT | XO_O_TEMPORARY, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(quarn::platform::file_write(fd, "abc", 3), 3);
  EXPECT_EQ(quarn::platform::file_close(fd), 0);
  // Nothing removed the file by name; closing its only descriptor did, because of XO_O_TEMPORARY.
  EXPECT_EQ(quarn::platform::file_attributes(name.c_str()), -1);
}

TEST_F(PlatformFiles, ReplaceTakesTheTargetsPlaceAndRemoveDeletes) {
  write_file("target.cnf", "old");
  write_file("new.cnf", "new text");
  // The replacement acts as a rename: the source name is gone afterwards and its contents stand
  // under the target name.
  ASSERT_EQ(quarn::platform::file_replace(path("new.cnf").c_str(), path("target.cnf").c_str()), 0);
  EXPECT_EQ(read_file("target.cnf"), "new text");
  EXPECT_EQ(quarn::platform::file_attributes(path("new.cnf").c_str()), -1);

  write_file("second.cnf", "2");  // no target yet
  ASSERT_EQ(quarn::platform::file_replace(path("second.cnf").c_str(), path("fresh.cnf").c_str()),
            0);
  EXPECT_EQ(read_file("fresh.cnf"), "2");
  EXPECT_EQ(quarn::platform::file_replace(path("none").c_str(), path("fresh.cnf").c_str()), -1);
  EXPECT_EQ(quarn::platform::file_last_error(), quarn::platform::kErrorNotFound);
  // A replacement that fails must leave the old target whole.
  EXPECT_EQ(read_file("fresh.cnf"), "2");

  EXPECT_EQ(quarn::platform::file_remove(path("fresh.cnf").c_str()), 0);
  EXPECT_EQ(quarn::platform::file_attributes(path("fresh.cnf").c_str()), -1);
  // Removing twice reports not found, so a caller can tell that there was nothing to delete.
  EXPECT_EQ(quarn::platform::file_remove(path("fresh.cnf").c_str()), -1);
  EXPECT_EQ(quarn::platform::file_last_error(), quarn::platform::kErrorNotFound);
}

#ifndef _WIN32
// On POSIX a drive prefix names the root directory, so that "C:\xo.cnf" (one of the places
// option files are searched) can never be a file planted below the current directory.
TEST_F(PlatformFiles, DrivePrefixNamesTheRootDirectory) {
  std::filesystem::path saved = std::filesystem::current_path();
  // std::filesystem needs the slash form, hence native(). The change must come before "C:" is
  // created, so that it lands in the scratch directory, where a plain relative lookup would find
  // it.
  std::filesystem::current_path(native(directory_));
  std::filesystem::create_directory("C:");
  write_file("C:/planted.cnf", "[client]\n");
  EXPECT_EQ(quarn::platform::file_attributes("C:\\planted.cnf"), -1);
  EXPECT_EQ(quarn::platform::file_open("C:/planted.cnf", XO_O_RDONLY, 0), -1);
  // The lower-case letter and the stream call follow the same rule as the two calls above.
  EXPECT_EQ(quarn::platform::stream_open("c:\\planted.cnf", "r"), nullptr);

  char current[XO_PATH_SIZE];
  ASSERT_EQ(quarn::platform::current_directory(current, sizeof current), 0);
  // The prefix is dropped only when a separator follows: "c:/etc/../tmp" becomes "/etc/../tmp" and
  // then "\tmp", while "C:planted.cnf" is an ordinary relative name.
  struct Case {
    const char *name;
    std::string absolute;
  } cases[] = {
      {"C:\\", "\\"},
      {"c:/etc/../tmp", "\\tmp"},
      {"D:\\tmp\\", "\\tmp\\"},
      {"C:planted.cnf",
       std::string(current) + "\\C:planted.cnf"},  // no separator: not rooted, stays a name
  };
  for (const Case &c : cases) {
    char out[XO_PATH_SIZE];
    ASSERT_GT(quarn::platform::full_path(c.name, out, sizeof out), 0) << c.name;
    EXPECT_EQ(std::string(out), c.absolute) << c.name;
  }
  int root = quarn::platform::file_attributes("C:\\");
  EXPECT_TRUE(root >= 0 && (root & quarn::platform::kAttributeDirectory));
  // The working directory belongs to the whole process, and TearDown is about to delete this one.
  std::filesystem::current_path(saved);
}
#endif

}  // namespace
}  // namespace files_test
