// The runtime (sockets layer, process-wide locks) is started once for all tests of this program.
#include "tests/support/runtime_environment.h"

[[maybe_unused]] static const bool runtime_started = quarn::test::add_runtime_environment();
