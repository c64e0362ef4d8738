// The TCP step of connecting: socket, name resolution, connect loop and their errors.
#pragma once

#include "quarn.h"
#include "platform/sockets.h"

namespace quarn {

// The TCP step without the handle: creates the socket transport (stored in *vio_out as soon as
// it exists, also when connecting then fails), finds the host's addresses (a name, a dotted IPv4
// address or an IPv6 literal such as "::1" or "[::1]"; any family) and connects to each in
// order until one answers. Every attempt ends by the deadline (net/deadline.h; 0: none, the
// system's own connect time-out applies). Returns 0, or the client error code (2004, 2005,
// 2003) with the system or resolver error in *system_error (the system's time-out code when the
// deadline passed).
uint32_t connect_tcp_transport(const char *host, unsigned int port, uint64_t deadline,
                               VIO **vio_out, int *system_error);

// For tests: when set, host names (not address literals) are resolved by this instead of the
// system's resolver; 0 with the addresses, else the resolver error (as socket_resolve).
extern int (*resolve_host_override)(const char *name, unsigned int port,
                                    platform::AddressList *out);

}  // namespace quarn
