// The TLS transport operations: reads and writes through the TLS connection; the socket
// operations serve the other slots.
#include "net/vio.h"

#if QUARN_HAVE_TLS
#include <openssl/ssl.h>
#endif

extern "C" {

#if QUARN_HAVE_TLS

static SSL *connection_of(VIO *vio) { return static_cast<SSL *>(vio->tls_connection); }

size_t vio_tls_read(VIO *vio, unsigned char *buffer, size_t size) {
  int count = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  return static_cast<size_t>(static_cast<ptrdiff_t>(SSL_read(connection_of(vio), buffer, count)));
}

size_t vio_tls_write(VIO *vio, const unsigned char *buffer, size_t size) {
  int count = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  return static_cast<size_t>(static_cast<ptrdiff_t>(SSL_write(connection_of(vio), buffer, count)));
}

int vio_tls_close(VIO *vio) {
  if (vio->tls_connection) {
    SSL_set_quiet_shutdown(connection_of(vio), 1);
    (void)SSL_shutdown(connection_of(vio));  // no close-notify exchange is awaited
  }
  return vio_socket_close(vio);
}

void vio_tls_free(VIO *vio) {
  if (!vio) return;
  if (vio->type == VIO_TYPE_TLS) vio_tls_close(vio);
  if (vio->tls_connection) {
    SSL_free(connection_of(vio));
    vio->tls_connection = nullptr;
  }
  vio_socket_free(vio);
}

#else  // built without TLS: no transport of this kind is ever created

size_t vio_tls_read(VIO *, unsigned char *, size_t) { return static_cast<size_t>(-1); }
size_t vio_tls_write(VIO *, const unsigned char *, size_t) { return static_cast<size_t>(-1); }
int vio_tls_close(VIO *vio) { return vio_socket_close(vio); }
void vio_tls_free(VIO *vio) { vio_socket_free(vio); }

#endif

int vio_tls_set_blocking(VIO *vio, xo_bool blocking, xo_bool *old_mode_out) {
  (void)vio;
  if (old_mode_out) *old_mode_out = 1;
  return blocking ? 0 : 1;  // non-blocking mode is refused
}

}  // extern "C"
