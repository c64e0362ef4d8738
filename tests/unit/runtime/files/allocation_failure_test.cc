// Every allocation of the file layer failing in turn: each call fails cleanly (an error code,
// nothing leaked, nothing left registered) or succeeds completely.
#include <string>

#include "file_fixture.h"
#include "runtime/alloc_failure.h"
#include "runtime/file.h"
#include "runtime/memory.h"

namespace files_test {
namespace {

using FileAllocationFailure = FileTest;

TEST_F(FileAllocationFailure, DirectoryListing) {
  for (int i = 0; i < 40; ++i) write_file("entry" + std::to_string(i) + ".cnf", "x");
  uint64_t allocations = quarn::torture_allocations([&] {
    XO_DIR *listing = xo_dir(directory_.c_str(), XO_WANT_STAT);
    if (listing == nullptr) {
      EXPECT_TRUE(quarn::alloc_failure_injected());
      return;
    }
    uint32_t cnf = 0;
    for (uint32_t i = 0; i < listing->number_of_files; ++i) {
      std::string name = listing->dir_entry[i].name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cnf") == 0) ++cnf;
    }
    EXPECT_EQ(cnf, 40u);
    xo_dirend(listing);
  });
  EXPECT_GT(allocations, 1u);
}

TEST_F(FileAllocationFailure, OpenStatAndStreams) {
  write_file("f.cnf", "abc");
  const std::string name = path("f.cnf");
  const uint32_t files = xo_file_opened, streams = xo_stream_opened;
  uint64_t allocations = quarn::torture_allocations([&] {
    int fd = xo_open(name.c_str(), XO_O_RDONLY, 0);
    if (fd >= 0) {
      EXPECT_STREQ(xo_filename(fd), name.c_str());
      EXPECT_EQ(xo_close(fd, 0), 0);
    } else {
      EXPECT_EQ(xo_thread_state()->error_code, 12);  // no memory for the registered name
    }
    XO_STAT *status = xo_stat(name.c_str(), nullptr, 0);
    if (status != nullptr) {
      EXPECT_EQ(status->size, 3u);
      xo_no_flags_free(status);
    }
    FILE *stream = xo_fopen(name.c_str(), XO_O_RDONLY, 0);
    ASSERT_NE(stream, nullptr);  // a stream works even when its name cannot be registered
    EXPECT_EQ(xo_fclose(stream, 0), 0);
  });
  EXPECT_GE(allocations, 3u);
  EXPECT_EQ(xo_file_opened, files);
  EXPECT_EQ(xo_stream_opened, streams);
}

}  // namespace
}  // namespace files_test
