// The polled connect's hook into the handle's clean-up.
#pragma once

#include "quarn.h"

namespace quarn {

// Drops the state of a polled connect still in progress (quarn_close, a new connect), ending
// its transport: a connect that never finished has no session to quit.
void connect_poll_forget(QUARN *handle);

}  // namespace quarn
