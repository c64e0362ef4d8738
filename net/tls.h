// TLS on a connected socket transport: the client context (connector), the handshake and the
// server certificate check. The work is done by the TLS back end the build chose
// (net/tls_backend.h); this interface is the same for all of them.
#pragma once

#include <stdint.h>

#include "quarn.h"

namespace quarn {

// The TLS settings of a connection.
struct TlsSettings {
  const char *key_file;
  const char *cert_file;
  const char *ca_file;
  const char *ca_path;
  const char *cipher_list;
  bool verify_peer;  // check the server's chain (against ca_file/ca_path, else the system's CAs)
};

// A connector from the settings, or null (the reason in tls_last_setup_error).
TLS_CONNECTOR *tls_connector_new(const TlsSettings &settings);

// The text of a TLS set-up error code ("No error" ... "SSL_CTX_new failed").
const char *tls_setup_error_text(int code);
// The set-up error of the last connector made on this thread.
int tls_last_setup_error();

}  // namespace quarn

extern "C" {

// A client TLS context from the five TLS settings (each may be null); the server's chain is
// checked when a CA file or path is given. Null with the reason printed to standard error for
// certificate and key failures.
TLS_CONNECTOR *new_tls_connector(const char *key_file, const char *cert_file, const char *ca_file,
                                 const char *ca_path, const char *cipher_list);
// Runs the TLS handshake on the transport's socket, giving up once the transport's deadline
// (VIO.deadline_ms, the connect's; 0: no limit) has passed; 0 on success (the VIO is now
// VIO_TYPE_TLS), 1 on failure (the VIO is unchanged, in its earlier blocking mode).
int tls_connect(TLS_CONNECTOR *connector, VIO *vio);
// 0 when the server certificate names host_name, 1 otherwise.
int tls_verify_server_cert(VIO *vio, const char *host_name);
void free_tls_connector(TLS_CONNECTOR *connector);
// Releases the TLS library's process-wide state.
void tls_library_end(void);

}  // extern "C"
