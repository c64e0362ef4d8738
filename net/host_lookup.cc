// Address text of the TCP transport.
#include "net/tcp.h"
#include "platform/sockets.h"

extern "C" void xo_inet_ntoa(uint32_t address, char *text_out) {
  // inet_ntop writes into the caller's buffer: no shared result, so no lock.
  quarn::platform::socket_address_text(address, text_out);
}
