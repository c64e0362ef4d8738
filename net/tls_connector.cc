// The TLS-neutral half of TLS: connectors, the switch of a socket transport to TLS, the server
// certificate check and the cipher query. The back end chosen by the build does the TLS work.
#include <stdio.h>

#include "net/tls.h"
#include "net/tls_backend.h"
#include "net/vio.h"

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

void *connection_of(VIO *vio) {
  return vio != nullptr && vio->type == VIO_TYPE_TLS ? vio->tls_connection : nullptr;
}

}  // namespace

namespace quarn {

const char *tls_setup_error_text(int code) {
  if (code < 0 || code > TLS_SETUP_CONTEXT_ERROR) return "Unknown error";
  return kSetupErrors[code];
}

int tls_last_setup_error() { return last_setup_error; }

TLS_CONNECTOR *tls_connector_new(const TlsSettings &settings) {
  TLS_CONNECTOR *connector = static_cast<TLS_CONNECTOR *>(xo_malloc(sizeof(TLS_CONNECTOR), 0));
  if (!connector) return nullptr;
  int error = TLS_SETUP_NO_ERROR;
  connector->ssl_context = tls_backend::context_new(settings, &error);
  last_setup_error = connector->ssl_context ? TLS_SETUP_NO_ERROR : error;
  if (!connector->ssl_context) {
    xo_no_flags_free(connector);
    return nullptr;
  }
  return connector;
}

}  // namespace quarn

extern "C" {

TLS_CONNECTOR *new_tls_connector(const char *key_file, const char *cert_file, const char *ca_file,
                                 const char *ca_path, const char *cipher_list) {
  quarn::TlsSettings settings = {key_file, cert_file,   ca_file,
                                 ca_path,  cipher_list, ca_file != nullptr || ca_path != nullptr};
  return quarn::tls_connector_new(settings);
}

int tls_connect(TLS_CONNECTOR *connector, VIO *vio) {
  if (!connector || !vio) return 1;
  xo_bool was_blocking = 1;
  vio->vio_set_blocking(vio, 1, &was_blocking);
  void *connection =
      quarn::tls_backend::handshake(connector->ssl_context, vio->sock, vio->deadline_ms);
  if (!connection) {
    xo_bool ignored;
    vio->vio_set_blocking(vio, was_blocking, &ignored);
    return 1;
  }
  // Bytes read ahead before the switch belong to no one (the server waits for the handshake).
  vio_reset(vio, VIO_TYPE_TLS, vio->sock, nullptr, VIO_FLAG_BUFFERED_READ);
  vio->tls_connection = connection;
  vio_install_tls_operations(vio);
  return 0;
}

int tls_verify_server_cert(VIO *vio, const char *host_name) {
  void *connection = connection_of(vio);
  if (!connection || !host_name) return 1;
  return quarn::tls_backend::peer_names_host(connection, host_name) ? 0 : 1;
}

void free_tls_connector(TLS_CONNECTOR *connector) {
  if (!connector) return;
  quarn::tls_backend::context_free(connector->ssl_context);
  xo_no_flags_free(connector);
}

void tls_library_end(void) { quarn::tls_backend::library_end(); }

const char *quarn_get_ssl_cipher(QUARN *handle) {
  // The handle begins with its NET.
  NET *net = handle ? reinterpret_cast<NET *>(handle) : nullptr;
  void *connection = net ? connection_of(net->vio) : nullptr;
  return connection ? quarn::tls_backend::cipher_name(connection) : nullptr;
}

}  // extern "C"
