// The library's runtime is started once before any test (process-wide locks and thread state).
#include "tests/support/runtime_environment.h"

[[maybe_unused]] static const bool runtime_started = quarn::test::add_runtime_environment();
