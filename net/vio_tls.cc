// The TLS transport's operation table: reads through a read-ahead buffer, as the socket
// transport does, so that a packet header and its payload rarely cost a TLS read each; writes,
// close and free through the TLS back end; the socket operations serve the other slots.

#include "net/deadline.h"
#include "net/tls_backend.h"
#include "net/vio.h"

namespace tb = quarn::tls_backend;

namespace {

size_t widen(ptrdiff_t result) { return static_cast<size_t>(result); }

// While a connect runs, each TLS read and write blocks at most until its deadline.
size_t vio_tls_read_unbuffered(VIO *vio, unsigned char *buffer, size_t size) {
  if (vio->deadline_ms == 0) return widen(tb::read(vio->tls_connection, buffer, size));
  if (!vio_deadline_call_begin(vio, false)) return static_cast<size_t>(-1);
  ptrdiff_t got = tb::read(vio->tls_connection, buffer, size);
  vio_deadline_call_end(vio, false);
  return widen(got);
}

size_t vio_tls_read(VIO *vio, unsigned char *buffer, size_t size) {
  return vio_read_through_buffer(vio, buffer, size, vio_tls_read_unbuffered);
}

size_t vio_tls_write(VIO *vio, const unsigned char *buffer, size_t size) {
  if (vio->deadline_ms == 0) return widen(tb::write(vio->tls_connection, buffer, size));
  if (!vio_deadline_call_begin(vio, true)) return static_cast<size_t>(-1);
  ptrdiff_t sent = tb::write(vio->tls_connection, buffer, size);
  vio_deadline_call_end(vio, true);
  return widen(sent);
}

int vio_tls_set_blocking(VIO *vio, xo_bool blocking, xo_bool *old_mode_out) {
  (void)vio;
  if (old_mode_out) *old_mode_out = 1;
  return blocking ? 0 : 1;  // non-blocking mode is refused
}

int vio_tls_close(VIO *vio) {
  if (vio->type == VIO_TYPE_TLS && vio->tls_connection) tb::shutdown(vio->tls_connection);
  return vio_socket_close(vio);
}

void vio_tls_free(VIO *vio) {
  if (!vio) return;
  if (vio->type == VIO_TYPE_TLS) vio_tls_close(vio);
  if (vio->tls_connection) {
    tb::connection_free(vio->tls_connection);
    vio->tls_connection = nullptr;
  }
  vio_socket_free(vio);
}

}  // namespace

extern "C" void vio_install_tls_operations(VIO *vio) {
  vio->vio_free = vio_tls_free;
  vio->vio_read = vio_tls_read;
  vio->vio_write = vio_tls_write;
  vio->vio_set_blocking = vio_tls_set_blocking;
  vio->vio_close = vio_tls_close;
}
