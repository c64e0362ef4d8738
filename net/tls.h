// TLS on a connected socket transport: the client context, the handshake and the server
// certificate check.
#pragma once

#include "quarn.h"

extern "C" {

// A client TLS context from the five TLS settings (each may be null), or null with the reason
// printed to standard error for certificate and key failures.
TLS_CONNECTOR *new_tls_connector(const char *key_file, const char *cert_file, const char *ca_file,
                                 const char *ca_path, const char *cipher_list);
// Runs the TLS handshake on the transport's socket; 0 on success (the VIO is now
// VIO_TYPE_TLS), 1 on failure (the VIO is unchanged, in its earlier blocking mode).
int tls_connect(TLS_CONNECTOR *connector, VIO *vio, unsigned int timeout_seconds);
// 0 when the server certificate names host_name, 1 otherwise.
int tls_verify_server_cert(VIO *vio, const char *host_name);
void free_tls_connector(TLS_CONNECTOR *connector);
// Releases the TLS library's process-wide state.
void tls_library_end(void);

}  // extern "C"

namespace quarn {

// The text of a TLS set-up error code ("No error" ... "SSL_CTX_new failed").
const char *tls_setup_error_text(int code);
// The set-up error of the last new_tls_connector call on this thread.
int tls_last_setup_error();

}  // namespace quarn
