// Opening the same-machine channels of a connection handle: named pipes and shared memory.
#pragma once

#include "quarn.h"

extern "C" {

// Opens \\host\pipe\name for overlapped I/O; the pipe handle, or the invalid handle with the
// handle's error set (2016, 2017, 2018). On success *host and *pipe_name hold the values used:
// "." for a missing host or "localhost", the default pipe name for a missing or empty one.
void *open_named_pipe(QUARN *handle, uint32_t connect_timeout, const char **host,
                      const char **pipe_name);
// Opens the shared-memory channel and stores its transport in the handle's NET; the data view,
// or all-ones with the handle's error set (2038-2046).
unsigned char *open_shared_memory(QUARN *handle, uint32_t connect_timeout);

}  // extern "C"

// The value open_shared_memory returns on failure.
#define SHM_OPEN_FAILED (reinterpret_cast<unsigned char *>(~static_cast<uintptr_t>(0)))
