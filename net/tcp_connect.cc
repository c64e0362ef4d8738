// Opening the TCP transport of a connection handle: the port default, the transport in the
// handle's NET, and the handle's error when connecting fails.
#include "client/client.h"
#include "client/startup.h"
#include "net/tcp.h"

extern "C" int open_tcp_transport(QUARN *handle, const char *host, unsigned int port) {
  if (!host) host = "localhost";
  if (port == 0) port = handle->options.port;
  if (port == 0) port = default_port;
  VIO *vio = nullptr;
  int system_error = 0;
  uint32_t code = quarn::connect_tcp_transport(host, port, handle->options.connect_timeout, &vio,
                                               &system_error);
  // Stored at once, so that the handle's clean-up frees it also when connecting failed.
  handle->net.vio = vio;
  switch (code) {
    case 0:
      return 0;
    case CERR_TCP_SOCKET_ERROR:
      set_quarn_extended_error(handle, code, quarn::kSqlstateGeneral, CERR_TEXT(CERR_TCP_SOCKET_ERROR),
                               system_error);
      return 1;
    case CERR_UNKNOWN_HOST:
      set_quarn_extended_error(handle, code, quarn::kSqlstateGeneral, CERR_TEXT(CERR_UNKNOWN_HOST),
                               host, system_error);
      return 1;
    case CERR_HOST_CONNECT_ERROR:
      set_quarn_extended_error(handle, code, quarn::kSqlstateGeneral,
                               CERR_TEXT(CERR_HOST_CONNECT_ERROR), host, system_error);
      return 1;
    default:
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      return 1;
  }
}
