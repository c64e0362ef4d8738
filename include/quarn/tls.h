/* libquarn public header part: TLS on a connection. Include quarn.h instead.
 *
 * The TLS settings themselves are given with quarn_ssl_set (see handle.h); this part holds the
 * connector record kept by a handle while it uses TLS, the set-up error codes and the cipher
 * query. */
#ifndef QUARN_TLS_H
#define QUARN_TLS_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* A client TLS context built from a handle's TLS settings; kept in the handle's connector_fd
 * until its TLS settings are released. */
struct st_tls_connector {
  void *ssl_context; /* the TLS back end's client context (OpenSSL's SSL_CTX on Linux; the
                        system TLS back end's own record on Windows) */
};
typedef struct st_tls_connector TLS_CONNECTOR;

/* Set-up error codes of a TLS connector. */
enum enum_tls_setup_error {
  TLS_SETUP_NO_ERROR = 0,           /* "No error" */
  TLS_SETUP_CERTIFICATE_ERROR = 1,  /* "Unable to get certificate" */
  TLS_SETUP_PRIVATE_KEY_ERROR = 2,  /* "Unable to get private key" */
  TLS_SETUP_KEY_MISMATCH = 3,       /* "Private key does not match the certificate public key" */
  TLS_SETUP_VERIFY_PATHS_ERROR = 4, /* "SSL_CTX_set_default_verify_paths failed" */
  TLS_SETUP_CIPHER_ERROR = 5,       /* "Failed to set ciphers to use" */
  TLS_SETUP_CONTEXT_ERROR = 6       /* "SSL_CTX_new failed" */
};

/* The OpenSSL-style name of the cipher suite in use on the handle's TLS connection (the same
 * name on every build, e.g. "ECDHE-RSA-AES128-GCM-SHA256"), or null when the handle has no
 * transport or its transport is not TLS. */
const char *quarn_get_ssl_cipher(QUARN *handle);

QUARN_END_DECLS

#endif
