// Name resolution, address text and the connect call of the TCP step.
#include "net/lookup_locks.h"
#include "net/tcp.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace quarn {
// Wraps the platform layer's connect, resolve and address-text calls. A lookup is a pair of calls:
// xo_resolve_host takes the host lookup lock and returns with it held, and xo_resolve_host_done
// releases it. A non-null resolve_host_override is called instead of the platform resolver, under
// the same lock.
const platform::HostEntry *(*resolve_host_override)(const char *name, int *error_out) = nullptr;
}  // namespace quarn

extern "C" int xo_connect_socket(xo_socket sock, const struct st_vio_inet_address *address,
                                 unsigned int address_length, unsigned int timeout_seconds) {
  (void)timeout_seconds;  // the system's own connect time-out applies
  return pf::socket_connect(sock, address, address_length);
}

extern "C" const quarn::platform::HostEntry *xo_resolve_host(const char *name,
                                                             void *result_record,
                                                             char *work_buffer,
                                                             int work_buffer_size,
                                                             int *error_out) {
  (void)result_record;
  (void)work_buffer;
  (void)work_buffer_size;
  // Still held on return, even when the entry is null, so each call needs one
  // xo_resolve_host_done, made after the caller has finished reading the entry.
  quarn::lock_host_lookup();
  int error = 0;
  const pf::HostEntry *entry = quarn::resolve_host_override
                                   ? quarn::resolve_host_override(name, &error)
                                   : pf::socket_resolve_host(name, &error);
  if (error_out) *error_out = error;
  return entry;
}

extern "C" void xo_resolve_host_done(void) { quarn::unlock_host_lookup(); }

extern "C" void xo_inet_ntoa(uint32_t address, char *text_out) {
  quarn::lock_address_text();
  pf::socket_address_text(address, text_out);
  quarn::unlock_address_text();
}
