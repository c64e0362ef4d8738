// TLS through OpenSSL: the connector factory, the handshake that turns a socket transport into a
// TLS transport, the server certificate check and the cipher query. Built without TLS (the
// Windows build for now), the factory returns null and the connect reports that TLS failed.
#include "net/tls.h"

#include <stdio.h>
#include <string.h>

#include "net/vio.h"

#if QUARN_HAVE_TLS
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#endif

namespace {

const char *const kSetupErrors[] = {
    "No error",
    "Unable to get certificate",
    "Unable to get private key",
    "Private key does not match the certificate public key",
    "SSL_CTX_set_default_verify_paths failed",
    "Failed to set ciphers to use",
    "SSL_CTX_new failed",
};

thread_local int last_setup_error = TLS_SETUP_NO_ERROR;

}  // namespace

namespace quarn {

const char *tls_setup_error_text(int code) {
  if (code < 0 || code > TLS_SETUP_CONTEXT_ERROR) return "Unknown error";
  return kSetupErrors[code];
}

int tls_last_setup_error() { return last_setup_error; }

}  // namespace quarn

#if QUARN_HAVE_TLS

namespace {

void drain_error_queue() {
  while (ERR_get_error() != 0) {
  }
}

int load_client_certificate(SSL_CTX *context, const char *cert_file, const char *key_file) {
  if (!cert_file) return TLS_SETUP_NO_ERROR;  // a key alone is ignored
  if (SSL_CTX_use_certificate_file(context, cert_file, SSL_FILETYPE_PEM) <= 0) {
    fprintf(stderr, "SSL error: %s from '%s'\n", kSetupErrors[1], cert_file);
    fflush(stderr);
    return TLS_SETUP_CERTIFICATE_ERROR;
  }
  if (!key_file) key_file = cert_file;
  if (SSL_CTX_use_PrivateKey_file(context, key_file, SSL_FILETYPE_PEM) <= 0) {
    fprintf(stderr, "SSL error: %s from '%s'\n", kSetupErrors[2], key_file);
    fflush(stderr);
    return TLS_SETUP_PRIVATE_KEY_ERROR;
  }
  if (SSL_CTX_check_private_key(context) == 0) {
    fprintf(stderr, "SSL error: %s\n", kSetupErrors[3]);
    fflush(stderr);
    return TLS_SETUP_KEY_MISMATCH;
  }
  return TLS_SETUP_NO_ERROR;
}

}  // namespace

extern "C" {

TLS_CONNECTOR *new_tls_connector(const char *key_file, const char *cert_file, const char *ca_file,
                                 const char *ca_path, const char *cipher_list) {
  // The library initialises itself once (OpenSSL 1.1 and later) on the first context.
  TLS_CONNECTOR *connector = static_cast<TLS_CONNECTOR *>(xo_malloc(sizeof(TLS_CONNECTOR), 0));
  if (!connector) return nullptr;
  // Any protocol version both sides support, from TLS 1.2 on: the older ones are broken.
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  if (!context) {
    last_setup_error = TLS_SETUP_CONTEXT_ERROR;
    drain_error_queue();
    xo_no_flags_free(connector);
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  int error = TLS_SETUP_NO_ERROR;
  if (cipher_list && SSL_CTX_set_cipher_list(context, cipher_list) == 0) {
    error = TLS_SETUP_CIPHER_ERROR;
  } else if (SSL_CTX_load_verify_locations(context, ca_file, ca_path) == 0 &&
             SSL_CTX_set_default_verify_paths(context) == 0) {
    error = TLS_SETUP_VERIFY_PATHS_ERROR;
  } else {
    error = load_client_certificate(context, cert_file, key_file);
  }
  last_setup_error = error;
  if (error != TLS_SETUP_NO_ERROR) {
    drain_error_queue();
    SSL_CTX_free(context);
    xo_no_flags_free(connector);
    return nullptr;
  }
  drain_error_queue();  // a failed load_verify_locations without a CA leaves entries behind
  SSL_CTX_set_verify(context, (ca_file || ca_path) ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  connector->ssl_context = context;
  return connector;
}

int tls_connect(TLS_CONNECTOR *connector, VIO *vio, unsigned int timeout_seconds) {
  if (!connector || !vio) return 1;
  xo_bool was_blocking = 1;
  vio->vio_set_blocking(vio, 1, &was_blocking);
  SSL *ssl = SSL_new(static_cast<SSL_CTX *>(connector->ssl_context));
  if (!ssl) {
    drain_error_queue();
    vio->vio_set_blocking(vio, was_blocking, &was_blocking);
    return 1;
  }
  SSL_clear(ssl);
  if (SSL_SESSION *session = SSL_get_session(ssl)) SSL_SESSION_set_timeout(session, timeout_seconds);
  SSL_set_fd(ssl, static_cast<int>(vio->sock));
  if (SSL_connect(ssl) < 1) {
    drain_error_queue();
    SSL_free(ssl);
    vio->vio_set_blocking(vio, was_blocking, &was_blocking);
    return 1;
  }
  vio_reset(vio, VIO_TYPE_TLS, static_cast<xo_socket>(SSL_get_fd(ssl)), nullptr, 0);
  vio->tls_connection = ssl;
  return 0;
}

int tls_verify_server_cert(VIO *vio, const char *host_name) {
  if (!vio || !vio->tls_connection || !host_name) return 1;
  SSL *ssl = static_cast<SSL *>(vio->tls_connection);
  X509 *certificate = SSL_get1_peer_certificate(ssl);
  if (!certificate) return 1;
  // Alternative names first, then the common name, with the usual wildcard and case rules.
  int matched = X509_check_host(certificate, host_name, strlen(host_name), 0, nullptr);
  X509_free(certificate);
  return matched == 1 ? 0 : 1;
}

void free_tls_connector(TLS_CONNECTOR *connector) {
  if (!connector) return;
  SSL_CTX_free(static_cast<SSL_CTX *>(connector->ssl_context));
  xo_no_flags_free(connector);
}

void tls_library_end(void) {
  // The library frees its process-wide state at exit by itself; tearing it down here would
  // break an application that uses it on its own.
}

const char *quarn_get_ssl_cipher(QUARN *handle) {
  // The handle begins with its NET.
  NET *net = handle ? reinterpret_cast<NET *>(handle) : nullptr;
  if (!net || !net->vio || net->vio->type != VIO_TYPE_TLS || !net->vio->tls_connection)
    return nullptr;
  return SSL_get_cipher_name(static_cast<SSL *>(net->vio->tls_connection));
}

}  // extern "C"

#else  // built without TLS

extern "C" {

TLS_CONNECTOR *new_tls_connector(const char *, const char *, const char *, const char *,
                                 const char *) {
  last_setup_error = TLS_SETUP_CONTEXT_ERROR;
  return nullptr;
}
int tls_connect(TLS_CONNECTOR *, VIO *, unsigned int) { return 1; }
int tls_verify_server_cert(VIO *, const char *) { return 1; }
void free_tls_connector(TLS_CONNECTOR *connector) { xo_no_flags_free(connector); }
void tls_library_end(void) {}
const char *quarn_get_ssl_cipher(QUARN *) { return nullptr; }

}  // extern "C"

#endif
