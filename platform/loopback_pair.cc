// A connected pair of loopback TCP sockets for tests and test peers, built only from the
// socket calls of the platform layer, so every system shares it.
#include "platform/sockets.h"

namespace quarn::platform {

int socket_loopback_pair(xo_socket pair[2]) {
  // A TCP pair rather than a local socket pair: the transport's TCP options must work on it.
  xo_socket listener = socket_listen_loopback(0, 1);
  if (listener == XO_INVALID_SOCKET) return -1;
  const unsigned int port = socket_local_port(listener);
  AddressList addresses;
  xo_socket client = socket_create_tcp();
  if (client == XO_INVALID_SOCKET || socket_resolve("127.0.0.1", port, true, &addresses) != 0 ||
      socket_connect_start(client, &addresses.items[0]) < 0 ||
      socket_connect_finish(client, -1) != 0) {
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
