/*
 * Hooks xo_init and xo_end into GoogleTest as a global environment, which must be registered
 * before RUN_ALL_TESTS.
 */
#include "tests/support/runtime_environment.h"

#include <gtest/gtest.h>

#include "quarn.h"

namespace quarn::test {
namespace {

class RuntimeEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(xo_init(), 0); }
  void TearDown() override { xo_end(0); }
};

}  // namespace

bool add_runtime_environment() {
  // GoogleTest takes ownership and deletes the object.
  testing::AddGlobalTestEnvironment(new RuntimeEnvironment);
  return true;
}

}  // namespace quarn::test
