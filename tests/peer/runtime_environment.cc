// The runtime (sockets layer, process-wide locks) is started once for all tests of this program.
#include <gtest/gtest.h>

#include "quarn.h"

namespace {

class RuntimeEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(xo_init(), 0); }
  void TearDown() override { xo_end(0); }
};

const testing::Environment *const runtime_environment =
    testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace
