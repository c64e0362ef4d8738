// The library's runtime is started once before any test (the registry readies collations under
// its lock).
#include "tests/support/runtime_environment.h"

[[maybe_unused]] static const bool runtime_started = quarn::test::add_runtime_environment();
