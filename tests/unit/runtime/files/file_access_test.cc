// File access through the runtime's layer: results, the thread's error code and the messages
// reported as the flags ask.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../test_environment.h"
#include "file_fixture.h"
#include "platform/files.h"
#include "runtime/file.h"
#include "runtime/memory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace files_test {
namespace {

// Runs the runtime's file layer against a test directory: descriptors, streams, stat, directory
// listings and the search for a program's directory. After a call the tests check its result, the
// error code kept for the thread and the messages collected in messages_, whose number depends on
// the flags passed. Messages pile up, so a test that provokes several failures clears the list
// between them. Open files are counted and their names are kept by descriptor, which is how later
// errors can name the file.
int thread_error() { return xo_thread_state()->error_code; }

using FileAccess = FileTest;

TEST_F(FileAccess, WriteReadSeekAndCloseRoundTrip) {
  const uint32_t files_before = xo_file_opened;
  std::string name = path("data.bin");
  int fd = xo_open(name.c_str(), XO_O_RDWR | XO_O_CREAT | XO_O_TRUNC, XO_WARN_ON_ERROR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(xo_file_opened, files_before + 1);
  EXPECT_STREQ(xo_filename(fd), name.c_str());

  const unsigned char text[] = "0123456789";
  // Under XO_NABP a complete transfer returns 0 rather than a count; without the flag the next
  // call returns the 4 bytes written.
  EXPECT_EQ(xo_write(fd, text, 10, XO_NABP), 0u);
  EXPECT_EQ(xo_write(fd, text, 4, 0), 4u);
  // The two writes of 10 and 4 bytes put the end at 14.
  EXPECT_EQ(xo_seek(fd, 0, XO_SEEK_END, 0), 14);
  EXPECT_EQ(xo_seek(fd, 2, XO_SEEK_SET, 0), 2);
  unsigned char buffer[32] = {};
  EXPECT_EQ(xo_read(fd, buffer, 5, XO_FNABP), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 5), "23456");
  // Reading began at 2 and took 5 bytes, so the position is 7 and 14 - 7 = 7 bytes remain, fewer
  // than the buffer holds.
  EXPECT_EQ(xo_read(fd, buffer, sizeof buffer, 0), 7u);  // what is left: a short read
  EXPECT_EQ(xo_read(fd, buffer, sizeof buffer, 0), 0u);  // end of file

  EXPECT_EQ(xo_close(fd, XO_WARN_ON_ERROR), 0);
  EXPECT_EQ(xo_file_opened, files_before);
  // A number inside the table with no open file is "UNOPENED"; one outside it, below 0 or at the
  // limit, is "UNKNOWN".
  EXPECT_STREQ(xo_filename(fd), "UNOPENED");
  EXPECT_STREQ(xo_filename(-1), "UNKNOWN");
  EXPECT_STREQ(xo_filename(XO_OPEN_FILES_MAX), "UNKNOWN");
  EXPECT_EQ(read_file("data.bin"), "01234567890123");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FileAccess, MissingFileIsReportedOnlyWhenAsked) {
  std::string name = path("missing.cnf");
  EXPECT_EQ(xo_open(name.c_str(), XO_O_RDONLY, 0), -1);
  // The thread's error code is set even when no message was asked for.
  EXPECT_EQ(thread_error(), quarn::platform::kErrorNotFound);
  EXPECT_TRUE(messages_.empty());

  // Either flag alone is enough to get the message, and the text is the same for both.
  for (int flags : {XO_REPORT_NOT_FOUND, XO_WARN_ON_ERROR}) {
    messages_.clear();
    EXPECT_EQ(xo_open(name.c_str(), XO_O_RDONLY, flags), -1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].number, XO_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(messages_[0].text, "File '" + name + "' not found (Errcode: 2)");
  }
}

TEST_F(FileAccess, DeviceNamesCannotBeOpened) {
  write_file("con.ini", "x");  // even where such a file exists (POSIX)
  // The check looks at the last part of the path, ignores case and drops the extension, so
  // "CON.cnf" counts as the device "con".
  for (const char *device : {"con.ini", "CON.cnf", "nul", "Com1.txt", "lpt9", "clock$.x", "AUX"}) {
    messages_.clear();
    std::string name = path(device);
    EXPECT_EQ(xo_open(name.c_str(), XO_O_RDONLY, XO_WARN_ON_ERROR), -1) << device;
    // The code says access denied, although the message reuses the "not found" text with 13 in it.
    EXPECT_EQ(thread_error(), quarn::platform::kErrorAccess) << device;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "File '" + name + "' not found (Errcode: 13)");
  }
  // Names that only resemble a device open normally.
  for (const char *ordinary : {"console.ini", "com10", "lpt0.x", "conx.cnf"}) {
    // The files really exist, so a failed open could only come from the device check.
    write_file(ordinary, "x");
    int fd = xo_open(path(ordinary).c_str(), XO_O_RDONLY, 0);
    EXPECT_GE(fd, 0) << ordinary;
    if (fd >= 0) xo_close(fd, 0);
  }
}

TEST_F(FileAccess, ShortReadsUnderAllOrNothingFlags) {
  write_file("four", "abcd");
  int fd = xo_open(path("four").c_str(), XO_O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  unsigned char buffer[10];
  // Four bytes were available, but under XO_NABP a partial read is an error and the count is not
  // returned.
  EXPECT_EQ(xo_read(fd, buffer, 10, XO_NABP | XO_WARN_ON_ERROR), XO_FILE_ERROR);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].number, XO_ERR_EOF);
  // Code 0, because reaching the end of a file is not a system error.
  EXPECT_EQ(messages_[0].text,
            "Unexpected eof found when reading file '" + path("four") + "' (Errcode: 0)");

  // XO_NABP alone fails silently; XO_FNABP reports by itself.
  messages_.clear();
  // The read before consumed the file, so the position is set back to give each flag the same 4 of
  // 10 bytes.
  xo_seek(fd, 0, XO_SEEK_SET, 0);
  EXPECT_EQ(xo_read(fd, buffer, 10, XO_NABP), XO_FILE_ERROR);
  EXPECT_TRUE(messages_.empty());
  xo_seek(fd, 0, XO_SEEK_SET, 0);
  EXPECT_EQ(xo_read(fd, buffer, 10, XO_FNABP), XO_FILE_ERROR);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(xo_close(fd, 0), 0);
}

TEST_F(FileAccess, ErrorsOnABadDescriptorNameTheFile) {
  unsigned char buffer[4] = {};
  // Descriptor 63 lies within the name table but is expected to be closed, which is why the
  // messages say 'UNOPENED' and not 'UNKNOWN'.
  EXPECT_EQ(xo_read(63, buffer, 4, XO_WARN_ON_ERROR), XO_FILE_ERROR);
  EXPECT_EQ(thread_error(), quarn::platform::kErrorBadDescriptor);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Error reading file 'UNOPENED' (Errcode: 9)");
  messages_.clear();
  EXPECT_EQ(xo_write(63, buffer, 4, XO_WARN_ON_ERROR), XO_FILE_ERROR);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Error writing file 'UNOPENED' (Errcode: 9)");
  messages_.clear();
  EXPECT_EQ(xo_close(63, XO_WARN_ON_ERROR), -1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Error on close of 'UNOPENED' (Errcode: 9)");
  EXPECT_EQ(xo_seek(63, 0, XO_SEEK_SET, 0), -1);
}

TEST_F(FileAccess, ChangeSizeTruncatesAndFills) {
  write_file("sized", "abcdef");
  int fd = xo_open(path("sized").c_str(), XO_O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // The size is already 6, so nothing is cut and nothing is filled.
  EXPECT_EQ(xo_chsize(fd, 6, '-', 0), 0);
  EXPECT_EQ(read_file("sized"), "abcdef");
  EXPECT_EQ(xo_chsize(fd, 3, '-', 0), 0);
  EXPECT_EQ(read_file("sized"), "abc");
  EXPECT_EQ(xo_chsize(fd, 5000, '-', 0), 0);  // more than one fill block
  // Filling starts at the current end of 3 bytes, so 5000 - 3 = 4997 fill characters follow "abc".
  EXPECT_EQ(read_file("sized"), "abc" + std::string(4997, '-'));
  EXPECT_EQ(xo_close(fd, 0), 0);

  // The descriptor was closed just above, which makes this the failing case; the message names no
  // file.
  EXPECT_EQ(xo_chsize(fd, 10, 0, XO_WARN_ON_ERROR), -1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Can't change size of file (Errcode: 9)");
}

TEST_F(FileAccess, StatAllocatesOrFillsTheRecord) {
  write_file("seven", "1234567");
  XO_STAT record;
  // A record passed in is filled and returned itself. With null the call allocates one, and the
  // caller has to free it.
  EXPECT_EQ(xo_stat(path("seven").c_str(), &record, 0), &record);
  EXPECT_EQ(record.size, 7u);
  EXPECT_TRUE(record.mode & XO_MODE_REGULAR);
  XO_STAT *allocated = xo_stat(path("seven").c_str(), nullptr, 0);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(allocated->size, 7u);
  xo_no_flags_free(allocated);

  XO_STAT *dir = xo_stat(directory_.c_str(), &record, 0);
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(record.mode & XO_MODE_DIRECTORY);

  // Nothing has to be freed here: a failed call returns null even when it would have allocated the
  // record.
  EXPECT_EQ(xo_stat(path("none").c_str(), nullptr, XO_WARN_ON_ERROR), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].number, XO_ERR_STAT);
  EXPECT_EQ(messages_[0].text, "Can't get stat of '" + path("none") + "' (Errcode: 2)");
}

TEST_F(FileAccess, DescriptorsBeyondTheRegistryAreRefused) {
  write_file("many", "x");
  std::vector<int> open;
  int fd;
  bool refused = false;
  // One try more than the table has places. The descriptors the process already holds use some of
  // them, so the refusal normally comes earlier.
  for (int i = 0; i < XO_OPEN_FILES_MAX + 1; ++i) {
    fd = xo_open(path("many").c_str(), XO_O_RDONLY, XO_WARN_ON_ERROR);
    if (fd < 0) {
      refused = true;
      break;
    }
    // Descriptors index the name table, so one at or above the limit must not be handed out.
    EXPECT_LT(fd, XO_OPEN_FILES_MAX);
    open.push_back(fd);
  }
  EXPECT_TRUE(refused);
  // Checked before the files are closed, since later calls may change the thread's code.
  EXPECT_EQ(thread_error(), quarn::platform::kErrorTooManyFiles);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].number, XO_ERR_OUT_OF_FILE_RESOURCES);
  EXPECT_EQ(messages_[0].text,
            "Out of resources when opening file '" + path("many") + "' (Errcode: 24)");
  // Gives every descriptor back; otherwise the following tests could not open anything.
  for (int d : open) EXPECT_EQ(xo_close(d, 0), 0);
}

TEST_F(FileAccess, StreamsFollowTheOpenFlags) {
  const uint32_t streams_before = xo_stream_opened;
  write_file("lines.cnf", "keep\nthis\n");

  // Writing without truncation keeps the contents.
  FILE *stream = xo_fopen(path("lines.cnf").c_str(), XO_O_WRONLY, XO_WARN_ON_ERROR);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(xo_stream_opened, streams_before + 1);
  EXPECT_EQ(xo_fwrite(stream, reinterpret_cast<const unsigned char *>("KEEP"), 4, XO_NABP), 0u);
  EXPECT_EQ(xo_fclose(stream, 0), 0);
  EXPECT_EQ(xo_stream_opened, streams_before);
  EXPECT_EQ(read_file("lines.cnf"), "KEEP\nthis\n");

  stream = xo_fopen(path("lines.cnf").c_str(), XO_O_WRONLY | XO_O_APPEND, 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(xo_fwrite(stream, reinterpret_cast<const unsigned char *>("end\n"), 4, 0), 4u);
  EXPECT_EQ(xo_fclose(stream, 0), 0);

  stream = xo_fopen(path("lines.cnf").c_str(), XO_O_RDONLY, 0);
  ASSERT_NE(stream, nullptr);
  // Opening a stream also registers its name, under the descriptor beneath it.
  EXPECT_STREQ(xo_filename(fileno(stream)), path("lines.cnf").c_str());
  char line[16];
  std::vector<std::string> lines;
  while (xo_fgets(line, sizeof line, stream) != nullptr) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"KEEP\n", "this\n", "end\n"}));
  // Offset 5 is just past "KEEP\n", so the next four bytes are "this".
  EXPECT_EQ(xo_fseek(stream, 5, XO_SEEK_SET, 0), 5);
  unsigned char four[4];
  EXPECT_EQ(xo_fread(stream, four, 4, XO_FNABP), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(four), 4), "this");
  // Reads "\nend" and moves the position from 9 to 13 of 14 bytes.
  EXPECT_EQ(xo_fread(stream, four, 4, 0), 4u);
  EXPECT_EQ(xo_fread(stream, four, 4, XO_NABP), XO_FILE_ERROR);  // only "\n" is left
  EXPECT_EQ(xo_fclose(stream, 0), 0);

  // Create and truncate together must leave an empty file even though nothing is written.
  stream = xo_fopen(path("new.cnf").c_str(), XO_O_RDWR | XO_O_CREAT | XO_O_TRUNC, 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(xo_fclose(stream, 0), 0);
  EXPECT_EQ(read_file("new.cnf"), "");
}

TEST_F(FileAccess, StreamFailuresNameReadingOrWriting) {
  EXPECT_EQ(xo_fopen(path("absent").c_str(), XO_O_RDONLY, XO_WARN_ON_ERROR), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "File '" + path("absent") + "' not found (Errcode: 2)");
  messages_.clear();
  // The parent directories do not exist, so create cannot succeed. The code is 2 as for a missing
  // file, but opening for writing selects a different message.
  std::string nested = path("no\\such\\dir.cnf");
  EXPECT_EQ(xo_fopen(nested.c_str(), XO_O_WRONLY | XO_O_CREAT | XO_O_TRUNC, XO_WARN_ON_ERROR),
            nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].number, XO_ERR_CANT_CREATE_FILE);
  EXPECT_EQ(messages_[0].text, "Can't create/write to file '" + nested + "' (Errcode: 2)");
}

TEST_F(FileAccess, DirectoryListingsAreSortedAndSkipHiddenEntries) {
  write_file("b.cnf", "22");
  write_file("a.ini", "1");
  write_file("C.cnf", "333");
  write_file(".hidden", "");
#ifdef _WIN32
  // There the hidden attribute, not the name, hides a file.
  std::string hidden = path(".hidden");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
  XO_DIR *listing = xo_dir(directory_.c_str(), XO_WANT_STAT);
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < listing->number_of_files; ++i) {
    const FILEINFO &entry = listing->dir_entry[i];
    std::string n = entry.name;
    // A listing may contain the directory's own entries, which are left out of the comparison.
    if (n == "." || n == "..") continue;
    names.push_back(n);
    // Must be checked before the size is read, because the status is present only when it was
    // asked for.
    ASSERT_NE(entry.status, nullptr);
    EXPECT_EQ(entry.status->size, n == "C.cnf" ? 3u : n == "b.cnf" ? 2u : 1u) << n;
  }
  // The order is by character code, so upper-case "C" (67) comes before "a" (97).
  EXPECT_EQ(names, (std::vector<std::string>{"C.cnf", "a.ini", "b.cnf"}));
  xo_dirend(listing);

  listing = xo_dir(directory_.c_str(), 0);
  ASSERT_NE(listing, nullptr);
  for (uint32_t i = 0; i < listing->number_of_files; ++i)
    EXPECT_EQ(listing->dir_entry[i].status, nullptr);
  // The listing and its entries are released together, so nothing in it may be used after this
  // call.
  xo_dirend(listing);

  std::string missing = path("nowhere");
  EXPECT_EQ(xo_dir(missing.c_str(), XO_WARN_ON_ERROR), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Can't read dir of '" + missing + "' (Errcode: 2)");
}

TEST_F(FileAccess, ProgramPathFromPathVariableOrBaseDirectory) {
  const std::string exe = quarn::platform::executable_suffix();
  const char separator = quarn::platform::search_path_separator();
  std::filesystem::create_directories(native(path("one")));
  std::filesystem::create_directories(native(path("two")));
  std::filesystem::create_directories(native(path("three")));
  // The suffix is added to the file only; the lookups below pass the bare name "tool".
  write_file("three/tool" + exe, "");
  write_file("two/other" + exe, "");
  // The variable is written in the system's own path form and with its separator, while results
  // come back in the runtime's form with backslashes.
  std::string search =
      native(path("one")) + separator + native(path("two")) + separator + native(path("three"));
  // Each variable gets its old value back when the test ends, whatever the steps set between.
  runtime_test::ScopedEnv search_path("PATH", search.c_str());

  char to[XO_PATH_SIZE];
  EXPECT_EQ(xo_path(to, "tool", "share"), to);
  // Found through PATH, so the third argument "share" plays no part in the result.
  EXPECT_EQ(std::string(to), path("three\\"));  // the last directory of PATH
  xo_path(to, "other", "share");
  EXPECT_EQ(std::string(to), path("two\\"));
  // A name that already has a directory is used as it is: "x\\bin" was never created, and the
  // result is simply the part before "prog".
  xo_path(to, (directory_ + "x\\bin\\prog").c_str(), nullptr);
  EXPECT_EQ(std::string(to), path("x\\bin\\"));

  // Many shells store the path of the running program in "_", so it is removed to keep it out of
  // the lookup.
  runtime_test::ScopedEnv program_name("_", nullptr);
  runtime_test::ScopedEnv base_version("XO_BASEDIR_VERSION", nullptr);
  runtime_test::ScopedEnv base("XO_BASEDIR", "D:/base");
  xo_path(to, "not-installed", "share/");
  // Not found in PATH, so the base directory is used: its slash becomes a backslash and one is
  // added at the end, while "share/" is appended unchanged.
  EXPECT_STREQ(to, "D:\\base\\share/");
  // XO_BASEDIR is still set here, so the result shows that XO_BASEDIR_VERSION goes first. Its
  // final slash is converted, not doubled.
  runtime_test::set_env("XO_BASEDIR_VERSION", "E:/v2/");
  xo_path(to, nullptr, "x");
  EXPECT_STREQ(to, "E:\\v2\\x");
  runtime_test::set_env("XO_BASEDIR_VERSION", nullptr);
  // With both variables gone the built-in directory is the last resort.
  runtime_test::set_env("XO_BASEDIR", nullptr);
  xo_path(to, nullptr, "");
  EXPECT_STREQ(to, "c:\\Program Files\\Quarn\\");
}

}  // namespace
}  // namespace files_test

namespace files_test {
namespace {

#ifndef _WIN32
// /dev/full answers every write with ENOSPC: a full disk without filling one.
TEST_F(FileAccess, FullDiskIsReportedAndTheWaitIsSkippedWhenAbortIsRequested) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // The layer takes the backslash form and turns it into /dev/full, yet messages keep the name as
  // the caller gave it.
  int fd = xo_open("\\dev\\full", XO_O_WRONLY, XO_WARN_ON_ERROR);
  ASSERT_GE(fd, 0);
  const unsigned char bytes[8] = {};
  EXPECT_EQ(xo_write(fd, bytes, sizeof bytes, XO_NABP | XO_WARN_ON_ERROR), XO_FILE_ERROR);
  EXPECT_EQ(thread_error(), quarn::platform::kErrorDiskFull);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Error writing file '\\dev\\full' (Errcode: 28)");

  // With XO_WAIT_IF_FULL the write would wait for space; a thread asked to abort does not.
  messages_.clear();
  // Must be set before the write, or the call would stay waiting for space that never comes.
  xo_thread_state()->abort_requested = 1;
  EXPECT_EQ(xo_write(fd, bytes, sizeof bytes, XO_WAIT_IF_FULL | XO_FNABP), XO_FILE_ERROR);
  // Cleared at once because the state belongs to the thread and later tests run on it too.
  xo_thread_state()->abort_requested = 0;
  ASSERT_EQ(messages_.size(), 1u);
  // XO_FNABP reports by itself, so the message arrives without XO_WARN_ON_ERROR.
  EXPECT_EQ(messages_[0].number, XO_ERR_WRITE);
  EXPECT_EQ(xo_close(fd, 0), 0);
}
#endif

}  // namespace
}  // namespace files_test
