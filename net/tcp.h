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

// The same TCP step in parts, for a caller that waits for the connect in its own loop.
// prepare_tcp_transport creates the transport (in *vio_out as soon as it exists) and finds the
// host's addresses: 0, or 2004, 2008 or 2005 with the system or resolver error.
uint32_t prepare_tcp_transport(const char *host, unsigned int port, VIO **vio_out,
                               platform::AddressList *list, int *system_error);
// Starts the connect to list.items[index] on the transport's socket (a fresh socket for every
// address after the first, and for an IPv6 one), leaving the socket in non-blocking mode while
// it runs: 0 connected, 1 in progress (platform::socket_connect_finish ends it), -1 refused or
// failed, -2 no fresh socket could be made; the last socket error says why.
int start_tcp_attempt(VIO *vio, const platform::AddressList &list, int index);

// For tests: when set, host names (not address literals) are resolved by this instead of the
// system's resolver; 0 with the addresses, else the resolver error (as socket_resolve).
extern int (*resolve_host_override)(const char *name, unsigned int port,
                                    platform::AddressList *out);

}  // namespace quarn
