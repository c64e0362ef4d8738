// Every allocation of the option-file loader, the parser and the file editor failing in turn:
// no crash, no leak, an error result, and an edited file that is either old or new, never cut.
#include <gtest/gtest.h>

#include "tests/unit/config/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/defaults_internal.h"
#include "config/getopt_internal.h"
#include "runtime/alloc_failure.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard error is captured for the whole test, and GoogleTest allows one capture at a time, so
// test bodies here must not start their own.
class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("quarn-alloc");
    testing::internal::CaptureStderr();  // out-of-memory reports
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

}  // namespace

// Result 2 means that no vector was built: the caller's argv is still in place and there is
// nothing to free. On any other result, even an error, the vector is a new one that ends with a
// null pointer and has to go to free_defaults.
TEST_F(AllocationFailure, LoaderReturnsAnErrorOrAWholeVector) {
  std::string file = dir_ + "/a.cnf";
  std::ofstream(file) << "[client]\nport=1\n!include " << dir_ << "/b.cnf\nhost=h\n";
  std::ofstream(dir_ + "/b.cnf") << "[client]\nuser=u\n";
  std::string arg = "--defaults-file=" + file;
  uint64_t runs = quarn::torture_allocations([&] {
    char prog[] = "prog";
    char *argv[] = {prog, arg.data(), nullptr};
    int argc = 2;
    char **vector = argv;
    const char *groups[] = {"client", nullptr};
    int r = quarn::cfg::load_defaults_quietly("xo", groups, &argc, &vector);
    if (r == 2) {
      EXPECT_EQ(vector, argv);
      return;
    }
    ASSERT_NE(vector, argv);
    EXPECT_EQ(vector[argc], nullptr);
    if (r == 0) {
      // The program name, --port=1, --user=u from the included file and --host=h.
      EXPECT_EQ(argc, 4);
    }
    free_defaults(vector);
  });
  EXPECT_GT(runs, 2u);
}

TEST_F(AllocationFailure, EditorLeavesTheFileOldOrNew) {
  std::string file = dir_ + "/m.cnf";
  const std::string original = "[client]\nport=1\n\n[other]\nx=1\n";
  quarn::torture_allocations([&] {
    // Written anew for each run, as a successful edit changes it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    int r = modify_defaults_file(file.c_str(), "port", "2", "client", DEFAULTS_SET_OPTION);
    std::string now = read_file(file);
    if (r == 0) {
      EXPECT_EQ(now, "[client]\nport=2\r\n\r\n[other]\nx=1\n");
    } else {
      EXPECT_EQ(now, original);
    }
  });
}

TEST_F(AllocationFailure, CopiedTextOptionReportsOutOfMemory) {
  char *copy = nullptr;
  // OPT_TYPE_STR_ALLOC stores a heap copy of the value in `copy`, which the test has to free; the
  // empty entry ends the table.
  OPTION_DEF table[] = {{"name", 300, nullptr, &copy, nullptr, nullptr, OPT_TYPE_STR_ALLOC,
                         ARG_REQUIRED, 0, 0, 0, 0, 0, nullptr},
                        OPTION_DEF{}};
  xo_getopt_print_errors = 0;
  quarn::torture_allocations([&] {
    char a0[] = "prog", a1[] = "--name=value";
    char *args[] = {a0, a1, nullptr};
    // handle_options gets argc and argv by address, so each run starts from fresh ones.
    int argc = 2;
    char **argv = args;
    int r = handle_options(&argc, &argv, table, nullptr);
    if (r == 0) {
      EXPECT_STREQ(copy, "value");
    } else {
      EXPECT_EQ(r, GETOPT_ERR_OUT_OF_MEMORY);
    }
    xo_no_flags_free(copy);
    // Otherwise a run that fails before it stores a copy would free the previous run's block
    // again.
    copy = nullptr;
  });
  xo_getopt_print_errors = 1;
}
