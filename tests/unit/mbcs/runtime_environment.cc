// The library's runtime is started once before any test (process-wide locks and thread state).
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
