// The TCP step of connecting: a socket transport, the host's addresses (a dotted IPv4 address, an
// IPv6 literal with or without brackets, or a name for the resolver, any family), and a connect
// attempt per address in order until one succeeds, all within the connect's one deadline.
#include <stdio.h>
#include <string.h>

#include "net/deadline.h"
#include "net/tcp.h"
#include "net/vio.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace quarn {

int (*resolve_host_override)(const char *name, unsigned int port,
                             platform::AddressList *out) = nullptr;

namespace {

// "[::1]" names the address ::1: the brackets are not part of it.
const char *without_brackets(const char *host, char *room, size_t room_size) {
  size_t length = strlen(host);
  if (length < 2 || host[0] != '[' || host[length - 1] != ']' || length - 2 >= room_size)
    return host;
  memcpy(room, host + 1, length - 2);
  room[length - 2] = '\0';
  return room;
}

// Literals first, so that an address never goes to the name service.
int resolve(const char *host, unsigned int port, pf::AddressList *list) {
  if (pf::socket_resolve(host, port, true, list) == 0) return 0;
  if (resolve_host_override) return resolve_host_override(host, port, list);
  return pf::socket_resolve(host, port, false, list);
}

}  // namespace

uint32_t prepare_tcp_transport(const char *host, unsigned int port, VIO **vio_out,
                               platform::AddressList *list, int *system_error) {
  *vio_out = nullptr;
  *system_error = 0;
  if (!host) host = "localhost";
  xo_socket sock = pf::socket_create_tcp();
  if (sock == XO_INVALID_SOCKET) {
    *system_error = pf::socket_last_error();
    return 2004;  // CERR_TCP_SOCKET_ERROR
  }
  VIO *vio = vio_new_socket(sock, VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  if (!vio) {
    // Without a transport the socket has no owner to close it later.
    pf::socket_close(sock);
    return 2008;  // CERR_OUT_OF_MEMORY
  }
  *vio_out = vio;

  char bare[256];
  int lookup_error = resolve(without_brackets(host, bare, sizeof bare), port, list);
  if (lookup_error != 0) {
    *system_error = lookup_error;
    return 2005;  // CERR_UNKNOWN_HOST
  }
  return 0;
}

int start_tcp_attempt(VIO *vio, const platform::AddressList &list, int index) {
  const pf::SocketAddress &address = list.items[index];
  // The transport's first socket is an IPv4 one: it serves a first IPv4 address as it is.
  if (index > 0 || address.ipv6) {
    // Not every system lets a socket connect again after a refused attempt, and the family
    // must match: each further address gets a fresh socket inside the same transport.
    xo_socket fresh = pf::socket_create_stream(address.ipv6);
    if (fresh == XO_INVALID_SOCKET) return -2;
    pf::socket_close(vio->sock);
    vio->sock = fresh;
    snprintf(vio->description, sizeof vio->description, "TCP/IP (%d)",
             static_cast<int>(static_cast<uint32_t>(fresh)));
  }
  return pf::socket_connect_start(vio->sock, &address);
}

uint32_t connect_tcp_transport(const char *host, unsigned int port, uint64_t deadline,
                               VIO **vio_out, int *system_error) {
  pf::AddressList list;
  uint32_t code = prepare_tcp_transport(host, port, vio_out, &list, system_error);
  if (code != 0) return code;
  VIO *vio = *vio_out;
  int connected = -1;
  for (int i = 0; i < list.count && connected != 0; ++i) {
    if (deadline_remaining_ms(deadline) == 0) {
      pf::socket_set_timed_out();
      break;
    }
    connected = start_tcp_attempt(vio, list, i);
    if (connected == -2) {
      connected = -1;
      break;
    }
    if (connected == 1)
      connected = pf::socket_connect_finish(vio->sock, deadline_remaining_ms(deadline));
  }
  if (connected != 0) {
    *system_error = pf::socket_last_error();
    return 2003;  // CERR_HOST_CONNECT_ERROR
  }
  return 0;
}

}  // namespace quarn
