// The library's runtime is started once before any test (the registry readies collations under
// its lock).
#include <gtest/gtest.h>

#include "quarn.h"

namespace {

class RuntimeEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_FALSE(xo_init()); }
};

[[maybe_unused]] testing::Environment *const environment =
    testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace
