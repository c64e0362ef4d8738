// Platform interface part: the client side of named pipes. Include platform/platform.h.
//
// A pipe handle is an opaque pointer; kInvalidPipe (the system's invalid-handle value) when
// none. Error codes are the system's (GetLastError on Windows).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn/net.h"

namespace quarn::platform {

void *invalid_pipe();
// Opens an existing pipe for reading and writing with overlapped I/O; invalid_pipe() on failure,
// with the system error in *error_out.
void *pipe_open(const char *path, uint32_t *error_out);
// The error means "all instances of the pipe are busy".
bool pipe_error_is_busy(uint32_t code);
// Waits until an instance of the pipe is free (0 ms: the pipe's default time-out); true when
// one is.
bool pipe_wait(const char *path, uint32_t milliseconds, uint32_t *error_out);
// Byte read mode, blocking; true on success.
bool pipe_set_byte_mode(void *pipe, uint32_t *error_out);
int pipe_close(void *pipe);

// The manual-reset, initially non-signalled, unnamed event of an overlapped record.
void *overlapped_event_create();
void overlapped_event_close(void *event);

// One overlapped read or write of the whole request, waiting at most timeout_ms
// (0xFFFFFFFF: forever) for a pending operation and cancelling it on time-out. Bytes
// transferred, or -1.
ptrdiff_t pipe_read(void *pipe, struct st_vio_overlapped *overlapped, void *buffer, size_t size,
                    uint32_t timeout_ms);
ptrdiff_t pipe_write(void *pipe, struct st_vio_overlapped *overlapped, const void *buffer,
                     size_t size, uint32_t timeout_ms);

// The server's side, for tests: a pipe instance waiting for one client at path, the connected
// handle once a client came (waiting at most timeout_ms), and the end of both.
void *pipe_serve(const char *path);
void *pipe_accept(void *listener, struct st_vio_overlapped *overlapped, uint32_t timeout_ms);
void pipe_end_serving(const char *path, void *listener, void *connection);

}  // namespace quarn::platform
