// Starting and stopping quarn-testd through the test support.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_paths.h"
#include "tests/support/testd.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Unit tests are not given QUARN_TESTD; the server is built beside them.
bool find_server() {
  if (std::getenv("QUARN_TESTD")) return true;
#ifndef _WIN32
  std::string path = quarn_test::binary_dir() + "/bin/quarn-testd";
  if (::access(path.c_str(), X_OK) == 0) {
    ::setenv("QUARN_TESTD", path.c_str(), 1);
    return true;
  }
#endif
  return false;
}

TEST(TestdProcess, StartsOnAFreePortAndStops) {
  if (!find_server()) GTEST_SKIP() << "QUARN_TESTD not set";
  quarn_test::TestServer a, b;
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_NE(a.port(), b.port());
  a.stop();
  EXPECT_FALSE(a.ok());
}

TEST(TestdProcess, ReportsABadArgument) {
  if (!find_server()) GTEST_SKIP() << "QUARN_TESTD not set";
  quarn_test::TestServer s({"--no-such-flag"});
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.error().empty());
}

}  // namespace
