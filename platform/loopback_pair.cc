// A connected pair of loopback TCP sockets for tests and test peers, built only from the
// socket calls of the platform layer, so every system shares it.
#include <string.h>

#include "platform/sockets.h"

namespace quarn::platform {

int socket_loopback_pair(xo_socket pair[2]) {
  // A TCP pair rather than a local socket pair: the transport's TCP options must work on it.
  xo_socket listener = socket_listen_loopback(0, 1);
  if (listener == XO_INVALID_SOCKET) return -1;
  const unsigned int port = socket_local_port(listener);
  struct st_vio_inet_address address;
  memset(&address, 0, sizeof address);
  address.sin_family = static_cast<uint16_t>(socket_family_inet());
  // The port and the address are stored in network (big-endian) byte order.
  const unsigned char port_bytes[2] = {static_cast<unsigned char>((port >> 8) & 0xFF),
                                       static_cast<unsigned char>(port & 0xFF)};
  memcpy(&address.sin_port, port_bytes, sizeof port_bytes);
  const unsigned char loopback[4] = {127, 0, 0, 1};
  memcpy(&address.sin_addr, loopback, sizeof loopback);
  xo_socket client = socket_create_tcp();
  if (client == XO_INVALID_SOCKET || socket_connect(client, &address, sizeof address) != 0) {
    if (client != XO_INVALID_SOCKET) socket_close(client);
    socket_close(listener);
    return -1;
  }
  xo_socket server = socket_accept(listener);
  socket_close(listener);
  if (server == XO_INVALID_SOCKET) {
    socket_close(client);
    return -1;
  }
  pair[0] = client;
  pair[1] = server;
  return 0;
}

}  // namespace quarn::platform
