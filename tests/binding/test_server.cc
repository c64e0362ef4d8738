// The test server for the C programs of this folder, behind three C functions.
#include <cstdio>

#include "tests/support/testd.h"

namespace {
quarn_test::TestServer *server = nullptr;
}

extern "C" unsigned test_server_start(void) {
  server = new quarn_test::TestServer();
  if (!server->ok()) {
    std::fprintf(stderr, "no test server: %s\n", server->error().c_str());
    return 0;
  }
  return server->port();
}

extern "C" const char *test_server_host(void) { return server->host(); }

extern "C" void test_server_stop(void) {
  delete server;
  server = nullptr;
}
