// Opening the transport of a connection handle: TCP, named pipes and shared memory, with the
// handle's error when that fails. net/ opens them and returns codes; this turns those into the
// handle's state.
#pragma once

#include "quarn.h"

extern "C" {

// Opens a TCP transport to host:port (defaults: "localhost", the port option, the library's
// default port) within the deadline (net/deadline.h; 0: none) and stores it in the handle's
// NET, also when connecting then fails (the handle's clean-up frees it). 0 on success, else 1
// with the handle's error set (2004 no socket, 2005 unknown host, 2003 connect failed).
int open_tcp_transport(QUARN *handle, const char *host, unsigned int port, uint64_t deadline);
// The handle's error for a code of the TCP step (net/tcp.h): 0 for 0, else 1 with the error set.
int set_tcp_transport_error(QUARN *handle, uint32_t code, const char *host, int system_error);

}  // extern "C"

namespace quarn {

// Opens the shared-memory channel into the handle's NET, waiting at most wait_ms for the server's
// answer; 0 on success, else 1 with the error set (2038 to 2046).
int connect_shared_memory(QUARN *handle, uint32_t wait_ms);
// Opens a named pipe into the handle's NET (a busy pipe is waited for at most wait_ms each time;
// 0: the pipe's default); on success a missing host becomes "." and a missing pipe name the
// default one. 0 on success, else 1 with the error set (2016, 2017, 2018).
int connect_named_pipe(QUARN *handle, uint32_t wait_ms, const char **host, const char **pipe_name);

// For tests and fuzz targets: when set, connects use the transport it returns (null: the
// connect fails with 2003) instead of opening one.
extern VIO *(*connect_transport_override)(QUARN *handle);

}  // namespace quarn
