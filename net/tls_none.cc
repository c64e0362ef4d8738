// The back end of builds without TLS: no connector can be made, so every connect that asks for
// TLS fails with "SSL connection error"; no TLS transport ever exists.
#include "net/tls_backend.h"

namespace quarn::tls_backend {

void *context_new(const TlsSettings &, int *error_out) {
  *error_out = TLS_SETUP_CONTEXT_ERROR;
  return nullptr;
}
void context_free(void *) {}
void *handshake(void *, xo_socket, uint64_t) { return nullptr; }
ptrdiff_t read(void *, unsigned char *, size_t) { return -1; }
ptrdiff_t write(void *, const unsigned char *, size_t) { return -1; }
void shutdown(void *) {}
void connection_free(void *) {}
bool peer_names_host(void *, const char *) { return false; }
const char *cipher_name(void *) { return nullptr; }
void library_end() {}

}  // namespace quarn::tls_backend
