// The library reaches the server over each transport the server offers: TCP, the named pipe
// and the shared-memory channel (both as the library's POSIX layer makes them).
#ifndef _WIN32
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "quarn.h"
#include "tests/support/test_paths.h"
#include "tests/support/testd.h"

namespace {

bool server_built() {
  if (std::getenv("QUARN_TESTD")) return true;
  std::string path = quarn_test::binary_dir() + "/bin/quarn-testd";
  if (::access(path.c_str(), X_OK) != 0) return false;
  ::setenv("QUARN_TESTD", path.c_str(), 1);
  return true;
}

// Connects as described and returns the value of SELECT 6 * 7, or the error text.
std::string answer(const char* host, unsigned port, const char* pipe, unsigned protocol,
                   const char* shm_base) {
  QUARN* q = quarn_init(nullptr);
  if (protocol) quarn_options(q, QUARN_OPT_PROTOCOL, &protocol);
  if (shm_base) quarn_options(q, QUARN_OPT_SHARED_MEMORY_BASE_NAME, shm_base);
  std::string out;
  if (!quarn_real_connect(q, host, "root", "", "test", port, pipe, 0) ||
      quarn_query(q, "SELECT 6 * 7")) {
    out = std::string("error: ") + quarn_error(q);
  } else {
    QUARN_RES* r = quarn_store_result(q);
    QUARN_ROW row = r ? quarn_fetch_row(r) : nullptr;
    out = row && row[0] ? row[0] : "no row";
    quarn_free_result(r);
  }
  quarn_close(q);
  return out;
}

TEST(TestdTransports, TcpNamedPipeAndSharedMemoryAllServe) {
  if (!server_built()) GTEST_SKIP() << "quarn-testd not built";
  std::string dir = quarn_test::binary_dir();
  ::setenv("QUARN_PIPE_DIR", dir.c_str(), 1);
  std::string unique = std::to_string(::getpid());
  std::string pipe = "testd-transports-" + unique, base = "TESTD" + unique;
  quarn_test::TestServer server({"--pipe", pipe, "--shared-memory", base});
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ("42", answer(server.host(), server.port(), nullptr, 1, nullptr)) << "TCP";
  EXPECT_EQ("42", answer(".", 0, pipe.c_str(), 3, nullptr)) << "named pipe";
  EXPECT_EQ("42", answer(nullptr, 0, nullptr, 4, base.c_str())) << "shared memory";
  ::unsetenv("QUARN_PIPE_DIR");
}

}  // namespace
#endif
