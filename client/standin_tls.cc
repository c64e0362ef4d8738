// Stand-in until the net engineer's TLS layer lands (net/tls_openssl.cc replaces it): no TLS.
#include "client/tls_glue.h"

extern "C" {

TLS_CONNECTOR *new_tls_connector(const char *, const char *, const char *, const char *,
                                 const char *) {
  return nullptr;
}
int tls_connect(TLS_CONNECTOR *, VIO *, unsigned int) { return 1; }
int tls_verify_server_cert(VIO *, const char *) { return 1; }
void free_tls_connector(TLS_CONNECTOR *connector) { xo_no_flags_free(connector); }

}  // extern "C"
