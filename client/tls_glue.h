// What the connect sequence needs of the TLS layer.
#pragma once

#include "quarn.h"

extern "C" {

// A client TLS context from the five TLS settings, or null.
TLS_CONNECTOR *new_tls_connector(const char *key_file, const char *cert_file, const char *ca_file,
                                 const char *ca_path, const char *cipher_list);
// The TLS handshake on a connected socket transport; 0 on success (the VIO is now TLS).
int tls_connect(TLS_CONNECTOR *connector, VIO *vio, unsigned int timeout_seconds);
// 0 when the server certificate's common name equals host_name.
int tls_verify_server_cert(VIO *vio, const char *host_name);
void free_tls_connector(TLS_CONNECTOR *connector);

}  // extern "C"
