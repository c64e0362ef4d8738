// Stand-in until the net engineer's TCP transport lands (net/tcp_socket.cc replaces it): no
// TCP connection can be opened yet.
#include "client/client.h"
#include "net/tcp.h"

extern "C" int open_tcp_transport(QUARN *handle, const char *host, unsigned int) {
  set_quarn_extended_error(handle, CERR_HOST_CONNECT_ERROR, quarn::kSqlstateGeneral,
                           CERR_TEXT(CERR_HOST_CONNECT_ERROR), host != nullptr ? host : "localhost",
                           111);
  return 1;
}
