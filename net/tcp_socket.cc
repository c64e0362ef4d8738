// The TCP step of connecting: an IPv4 socket transport, the host as a dotted address or through
// the resolver, and a connect attempt per resolved address until one succeeds.
#include <stdio.h>
#include <string.h>

#include "net/tcp.h"
#include "net/vio.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace quarn {

uint32_t connect_tcp_transport(const char *host, unsigned int port, unsigned int connect_timeout,
                               VIO **vio_out, int *system_error) {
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

  struct st_vio_inet_address address;
  memset(&address, 0, sizeof address);
  address.sin_family = static_cast<uint16_t>(pf::socket_family_inet());
  uint16_t port16 = static_cast<uint16_t>(port);
  unsigned char *port_bytes = reinterpret_cast<unsigned char *>(&address.sin_port);
  port_bytes[0] = static_cast<unsigned char>(port16 >> 8);  // network order
  port_bytes[1] = static_cast<unsigned char>(port16);

  int connected = -1;
  uint32_t numeric = pf::socket_parse_ipv4(host);
  if (numeric != 0xFFFFFFFFu) {
    address.sin_addr = numeric;
    connected = xo_connect_socket(sock, &address, sizeof address, connect_timeout);
  } else {
    char work_buffer[2048];
    int lookup_error = 0;
    const pf::HostEntry *entry =
        xo_resolve_host(host, nullptr, work_buffer, sizeof work_buffer, &lookup_error);
    if (!entry || entry->family != pf::socket_family_inet()) {
      xo_resolve_host_done();
      *system_error = lookup_error;
      return 2005;  // CERR_UNKNOWN_HOST
    }
    size_t length = entry->address_length < 4 ? static_cast<size_t>(entry->address_length) : 4;
    for (char *const *each = entry->address_list; each && *each; ++each) {
      if (connected != 0 && each != entry->address_list) {
        // Not every system lets a socket connect again after a refused attempt: the next
        // address gets a fresh socket inside the same transport.
        xo_socket fresh = pf::socket_create_tcp();
        if (fresh == XO_INVALID_SOCKET) break;
        pf::socket_close(sock);
        sock = vio->sock = fresh;
        snprintf(vio->description, sizeof vio->description, "TCP/IP (%d)",
                 static_cast<int>(static_cast<uint32_t>(sock)));
      }
      memcpy(&address.sin_addr, *each, length);
      connected = xo_connect_socket(sock, &address, sizeof address, connect_timeout);
      if (connected == 0) break;
    }
    // Read the error before releasing the lock: that call may change it.
    if (connected != 0) *system_error = pf::socket_last_error();
    xo_resolve_host_done();
    if (connected != 0) return 2003;  // CERR_HOST_CONNECT_ERROR
    return 0;
  }
  if (connected != 0) {
    *system_error = pf::socket_last_error();
    return 2003;
  }
  return 0;
}

}  // namespace quarn
