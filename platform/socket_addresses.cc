// Address copies shared by the socket back ends (see platform/socket_addresses.h).
#include "platform/socket_addresses.h"

#include <string.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace quarn::platform {

// Guarantees that the length check in address_list_from cannot turn away an ordinary IPv6 record,
// the larger of the two kinds stored.
static_assert(sizeof(SocketAddress::bytes) >= sizeof(struct sockaddr_in6));
// ipv4_of_peer copies a whole sockaddr_in over the public record, so the two sizes must agree.
static_assert(sizeof(struct st_vio_inet_address) == sizeof(struct sockaddr_in));

bool address_list_from(const struct addrinfo *found, unsigned int port, AddressList *out) {
  out->count = 0;
  const uint16_t network_port = htons(static_cast<uint16_t>(port));
  for (const struct addrinfo *each = found; each && out->count < AddressList::kMaxAddresses;
       each = each->ai_next) {
    // A skipped entry takes no slot, so the limit counts usable addresses only. The length test
    // keeps the memcpy below inside bytes[].
    if ((each->ai_family != AF_INET && each->ai_family != AF_INET6) ||
        each->ai_addrlen > sizeof(SocketAddress::bytes))
      continue;
    SocketAddress &item = out->items[out->count++];
    item.ipv6 = each->ai_family == AF_INET6;
    item.length = static_cast<unsigned int>(each->ai_addrlen);
    memcpy(item.bytes, each->ai_addr, each->ai_addrlen);
    // The port field belongs to a different record type in each family. Only the copy is changed;
    // the resolver's list stays as it was.
    if (each->ai_family == AF_INET)
      reinterpret_cast<struct sockaddr_in *>(item.bytes)->sin_port = network_port;
    else
      reinterpret_cast<struct sockaddr_in6 *>(item.bytes)->sin6_port = network_port;
  }
  return out->count > 0;
}

unsigned int loopback_address(unsigned int port, bool ipv6, struct sockaddr_storage *address) {
  // Clears the fields not set below, such as the IPv6 flow label and scope id.
  memset(address, 0, sizeof *address);
  if (ipv6) {
    struct sockaddr_in6 *v6 = reinterpret_cast<struct sockaddr_in6 *>(address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    v6->sin6_addr = in6addr_loopback;
    return sizeof *v6;
  }
  struct sockaddr_in *v4 = reinterpret_cast<struct sockaddr_in *>(address);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(static_cast<uint16_t>(port));
  v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof *v4;
}

int ipv4_of_peer(const struct sockaddr_storage *peer, struct st_vio_inet_address *address) {
  struct sockaddr_in v4;
  if (peer->ss_family == AF_INET) {
    memcpy(&v4, peer, sizeof v4);
  } else {
    const struct sockaddr_in6 *v6 = reinterpret_cast<const struct sockaddr_in6 *>(peer);
    // The family is tested first, so the address bytes are read as IPv6 only when they are. On -1
    // *address is left untouched.
    if (peer->ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) return -1;
    memset(&v4, 0, sizeof v4);
    v4.sin_family = AF_INET;
    v4.sin_port = v6->sin6_port;
    // A mapped address keeps its IPv4 part in bytes 12 to 15 of 16, already in network order, so
    // no swap is needed.
    memcpy(&v4.sin_addr, reinterpret_cast<const unsigned char *>(&v6->sin6_addr) + 12, 4);
  }
  memcpy(address, &v4, sizeof v4);
  return 0;
}

unsigned int port_of(const struct sockaddr_storage *address) {
  // Any family other than AF_INET6 is read as IPv4, so the caller must pass a filled-in address of
  // one of the two.
  if (address->ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const struct sockaddr_in6 *>(address)->sin6_port);
  return ntohs(reinterpret_cast<const struct sockaddr_in *>(address)->sin_port);
}

}  // namespace quarn::platform
