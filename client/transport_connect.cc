// Opening the transport of a connection handle: the transport goes into the handle's NET, and a
// failure's code and system error become the handle's error with its message.
#include "client/transport_connect.h"

#include "client/client.h"
#include "client/startup.h"
#include "net/tcp.h"
#include "net/vio.h"

using quarn::kSqlstateGeneral;

// Translates the code of connect_tcp_transport into the handle's error. Each message has its own
// argument list: the socket error takes only system_error, the other two take host first, so a
// case and its text have to change together.
extern "C" int set_tcp_transport_error(QUARN *handle, uint32_t code, const char *host,
                                       int system_error) {
  switch (code) {
    case 0:
      return 0;
    case CERR_TCP_SOCKET_ERROR:
      set_quarn_extended_error(handle, code, kSqlstateGeneral, CERR_TEXT(CERR_TCP_SOCKET_ERROR),
                               system_error);
      return 1;
    case CERR_UNKNOWN_HOST:
      set_quarn_extended_error(handle, code, kSqlstateGeneral, CERR_TEXT(CERR_UNKNOWN_HOST), host,
                               system_error);
      return 1;
    case CERR_HOST_CONNECT_ERROR:
      set_quarn_extended_error(handle, code, kSqlstateGeneral, CERR_TEXT(CERR_HOST_CONNECT_ERROR),
                               host, system_error);
      return 1;
    // Every code not listed above is reported as out of memory and its system_error is dropped; a
    // new code needs its own case to keep its cause.
    default:
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, kSqlstateGeneral);
      return 1;
  }
}

extern "C" int open_tcp_transport(QUARN *handle, const char *host, unsigned int port,
                                  uint64_t deadline) {
  // Replaced before connecting, so that an error message names the same host that was tried. Only
  // null is replaced, not an empty string.
  if (!host) host = "localhost";
  // The first non-zero port wins: an argument of 0 with a port option of 3307 gives 3307, and
  // default_port counts only when both are 0.
  if (port == 0) port = handle->options.port;
  if (port == 0) port = default_port;
  VIO *vio = nullptr;
  int system_error = 0;
  uint32_t code = quarn::connect_tcp_transport(host, port, deadline, &vio, &system_error);
  // Stored at once, so that the handle's clean-up frees it also when connecting failed.
  handle->net.vio = vio;
  return set_tcp_transport_error(handle, code, host, system_error);
}

namespace quarn {

// host and pipe_name are read as the request and overwritten only on success, so after a failure
// the caller still has its own names. The same holds for net.vio, unlike in open_tcp_transport.
int connect_named_pipe(QUARN *handle, uint32_t wait_ms, const char **host, const char **pipe_name) {
  const char *used_host = nullptr;
  const char *used_pipe = nullptr;
  VIO *vio = nullptr;
  uint32_t system_error = 0;
  // Before start-up has set the default pipe name, the compiled one serves.
  const char *default_pipe = default_socket != nullptr ? default_socket : kDefaultPipeName;
  uint32_t code = open_named_pipe(wait_ms, *host, *pipe_name, default_pipe, &used_host, &used_pipe,
                                  &vio, &system_error);
  if (code == CERR_OUT_OF_MEMORY) {
    set_quarn_error(handle, code, kSqlstateGeneral);
    return 1;
  }
  // All remaining codes share one argument list, so each of their texts has to take host, pipe and
  // system error in this order.
  if (code != 0) {
    set_quarn_extended_error(handle, code, kSqlstateGeneral, CERR_TEXT(code), used_host, used_pipe,
                             static_cast<unsigned long>(system_error));
    return 1;
  }
  handle->net.vio = vio;
  *host = used_host;
  *pipe_name = used_pipe;
  return 0;
}

int connect_shared_memory(QUARN *handle, uint32_t wait_ms) {
  VIO *vio = nullptr;
  uint32_t system_error = 0;
  const char *failed_event = nullptr;
  const char *base = handle->options.shared_memory_base_name;
  uint32_t code = open_shared_memory(base != nullptr ? base : kDefaultSharedMemoryBaseName, wait_ms,
                                     &vio, &system_error, &failed_event);
  switch (code) {
    case 0:
      handle->net.vio = vio;
      return 0;
    case CERR_OUT_OF_MEMORY:
      set_quarn_error(handle, code, kSqlstateGeneral);
      return 1;
    // Split from the default case because this message also takes the failed event, ahead of the
    // system error.
    case CERR_SHM_EVENT_ERROR:
      set_quarn_extended_error(handle, code, kSqlstateGeneral, CERR_TEXT(code), failed_event,
                               static_cast<unsigned long>(system_error));
      return 1;
    // Other codes keep their own number and text here, where set_tcp_transport_error turns
    // unlisted ones into out of memory.
    default:
      set_quarn_extended_error(handle, code, kSqlstateGeneral, CERR_TEXT(code),
                               static_cast<unsigned long>(system_error));
      return 1;
  }
}

}  // namespace quarn
