// The address work both socket back ends share: it only reads and fills the system's address
// structures, so the system calls stay in platform/posix/sockets.cc and platform/win32/sockets.cc.
#pragma once

#include "platform/sockets.h"

struct addrinfo;
struct sockaddr_storage;

namespace quarn::platform {

// Copies getaddrinfo's IPv4 and IPv6 results, in its order and with `port` set, into *out (at
// most AddressList::kMaxAddresses; others are passed over). False when none is usable.
bool address_list_from(const struct addrinfo *found, unsigned int port, AddressList *out);
// Fills *address with the loopback address of the family and the port; its length.
unsigned int loopback_address(unsigned int port, bool ipv6, struct sockaddr_storage *address);
// The IPv4 address of a peer, also from an IPv4-mapped IPv6 one; -1 for any other.
int ipv4_of_peer(const struct sockaddr_storage *peer, struct st_vio_inet_address *address);
// The port of an IPv4 or IPv6 address, in host order.
unsigned int port_of(const struct sockaddr_storage *address);

}  // namespace quarn::platform
