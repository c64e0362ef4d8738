// Starting and stopping quarn-testd through the test support.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/sockets.h"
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

// Leaves a value in every stack slot below the caller, where the next calls' locals will be:
// a record that a system call forgets to fill in then holds this value.
[[gnu::noinline]] void leave_on_stack(uintptr_t value) {
  volatile uintptr_t slots[8192];
  for (volatile uintptr_t &slot : slots) slot = value;
}

// Under wine a Linux server has no Windows process: the process record of its start comes back
// with stale stack contents for handles, which must not be taken for the caller's to close.
TEST(TestdProcess, StartingAndStoppingLeaveTheCallersSocketsOpen) {
  if (!find_server()) GTEST_SKIP() << "QUARN_TESTD not set";
  namespace pf = quarn::platform;
  unsigned int granted = 0;
  ASSERT_EQ(pf::socket_startup(2, 0, &granted), 0);
  xo_socket sock = pf::socket_create_tcp();
  ASSERT_NE(sock, XO_INVALID_SOCKET);
  {
    leave_on_stack(static_cast<uintptr_t>(sock));
    quarn_test::TestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_EQ(pf::socket_set_nodelay(sock), 0)
        << "closed by the start: " << pf::socket_last_error();
    leave_on_stack(static_cast<uintptr_t>(sock));
    server.stop();
  }
  EXPECT_EQ(pf::socket_set_nodelay(sock), 0) << "closed by the stop: " << pf::socket_last_error();
  pf::socket_close(sock);
  pf::socket_cleanup();
}

}  // namespace
