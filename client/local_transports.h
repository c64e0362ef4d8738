// The same-machine transports of the connect sequence: shared memory and named pipes.
#pragma once

#include "quarn.h"

namespace quarn {

// Opens the shared-memory channel into the handle's NET; 0 on success, else the error is set.
int connect_shared_memory(QUARN *handle, uint32_t connect_timeout);
// Opens a named pipe into the handle's NET; on success a missing host becomes "." and a missing
// pipe name the default one. 0 on success, else the error is set.
int connect_named_pipe(QUARN *handle, uint32_t connect_timeout, const char **host,
                       const char **pipe_name);

// For tests and fuzz targets: when set, connects use the transport it returns (null: the
// connect fails with 2003) instead of opening one.
extern VIO *(*connect_transport_override)(QUARN *handle);

}  // namespace quarn
