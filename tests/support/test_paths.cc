/*
 * Looks up the source and build directories in the environment on each call; an unset or empty
 * variable gives ".".
 */
#include "tests/support/test_paths.h"

#include <cstdlib>

namespace quarn_test {
static std::string env_or(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return v && *v ? v : fallback;
}
std::string source_dir() { return env_or("QUARN_TEST_SOURCE_DIR", "."); }
std::string binary_dir() { return env_or("QUARN_TEST_BINARY_DIR", "."); }
}  // namespace quarn_test
