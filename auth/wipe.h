// Clears buffers that held a password or a value derived from it before they go out of scope.
#pragma once

#include <stddef.h>

namespace quarn {

void wipe(void *bytes, size_t length);

}  // namespace quarn
