// The TCP step of connecting: socket, name resolution, connect loop and their errors.
#pragma once

#include "quarn.h"
#include "platform/sockets.h"

extern "C" {

// Opens a TCP transport to host:port and stores it in the handle's NET; 0 on success, else 1
// with the handle's error set (2004 no socket, 2005 unknown host, 2003 connect failed).
int open_tcp_transport(QUARN *handle, const char *host, unsigned int port);

// connect(); 0 on success, -1 on failure. The time-out is accepted and not applied.
int xo_connect_socket(xo_socket sock, const struct st_vio_inet_address *address,
                      unsigned int address_length, unsigned int timeout_seconds);
// Resolves a host name under host_lookup_lock, which stays held until xo_resolve_host_done,
// also when the result is null. result_record and work_buffer are not used.
const quarn::platform::HostEntry *xo_resolve_host(const char *name, void *result_record,
                                                  char *work_buffer, int work_buffer_size,
                                                  int *error_out);
void xo_resolve_host_done(void);
// Converts an IPv4 address (network order) to dotted text (VIO_ADDRESS_TEXT_SIZE bytes).
void xo_inet_ntoa(uint32_t address, char *text_out);

}  // extern "C"

namespace quarn {

// The TCP step without the handle: creates the socket transport (stored in *vio_out as soon as
// it exists, also when connecting then fails) and connects it to host:port. Returns 0, or the
// client error code (2004, 2005, 2003) with the system or resolver error in *system_error.
uint32_t connect_tcp_transport(const char *host, unsigned int port, unsigned int connect_timeout,
                               VIO **vio_out, int *system_error);

// For tests: when set, xo_resolve_host asks this instead of the system resolver.
extern const platform::HostEntry *(*resolve_host_override)(const char *name, int *error_out);

}  // namespace quarn
