// The OpenSSL TLS back end: client contexts, a handshake bounded in time, reads and writes, the
// server certificate's names for the host-name check, and the cipher name.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdio.h>

#include "net/deadline.h"
#include "net/tls_backend.h"
#include "net/tls_host_name.h"
#include "net/tls_openssl_bio.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace {

void drain_error_queue() {
  while (ERR_get_error() != 0) {
  }
}

void print_setup_error(int code, const char *file) {
  if (file)
    fprintf(stderr, "SSL error: %s from '%s'\n", quarn::tls_setup_error_text(code), file);
  else
    fprintf(stderr, "SSL error: %s\n", quarn::tls_setup_error_text(code));
  fflush(stderr);
}

int load_client_certificate(SSL_CTX *context, const char *cert_file, const char *key_file) {
  if (!cert_file) return TLS_SETUP_NO_ERROR;  // a key alone is ignored
  if (SSL_CTX_use_certificate_file(context, cert_file, SSL_FILETYPE_PEM) <= 0) {
    print_setup_error(TLS_SETUP_CERTIFICATE_ERROR, cert_file);
    return TLS_SETUP_CERTIFICATE_ERROR;
  }
  if (!key_file) key_file = cert_file;
  if (SSL_CTX_use_PrivateKey_file(context, key_file, SSL_FILETYPE_PEM) <= 0) {
    print_setup_error(TLS_SETUP_PRIVATE_KEY_ERROR, key_file);
    return TLS_SETUP_PRIVATE_KEY_ERROR;
  }
  if (SSL_CTX_check_private_key(context) == 0) {
    print_setup_error(TLS_SETUP_KEY_MISMATCH, nullptr);
    return TLS_SETUP_KEY_MISMATCH;
  }
  return TLS_SETUP_NO_ERROR;
}

SSL *ssl_of(void *connection) { return static_cast<SSL *>(connection); }

// Waits for the socket as the handshake asks; false once the deadline has passed or the wait
// failed.
bool wait_for_socket(xo_socket sock, int want, uint64_t deadline) {
  int remaining = quarn::deadline_remaining_ms(deadline);
  if (remaining == 0) return false;
  int ready = want == SSL_ERROR_WANT_WRITE ? pf::socket_poll_writable(sock, remaining)
                                           : pf::socket_poll_readable(sock, remaining);
  return ready > 0;
}

constexpr size_t kMaxNames = 64;  // names beyond these are not looked at

}  // namespace

namespace quarn::tls_backend {

void *context_new(const TlsSettings &s, int *error_out) {
  // Any protocol version both sides support, from TLS 1.2 on: the older ones are broken.
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  if (!context) {
    *error_out = TLS_SETUP_CONTEXT_ERROR;
    drain_error_queue();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  int error = TLS_SETUP_NO_ERROR;
  if (s.cipher_list && SSL_CTX_set_cipher_list(context, s.cipher_list) == 0) {
    error = TLS_SETUP_CIPHER_ERROR;
  } else if (SSL_CTX_load_verify_locations(context, s.ca_file, s.ca_path) == 0 &&
             SSL_CTX_set_default_verify_paths(context) == 0) {
    error = TLS_SETUP_VERIFY_PATHS_ERROR;
  } else {
    error = load_client_certificate(context, s.cert_file, s.key_file);
  }
  drain_error_queue();  // a failed load_verify_locations without a CA leaves entries behind
  if (error != TLS_SETUP_NO_ERROR) {
    SSL_CTX_free(context);
    *error_out = error;
    return nullptr;
  }
  SSL_CTX_set_verify(context, s.verify_peer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  return context;
}

void context_free(void *context) { SSL_CTX_free(static_cast<SSL_CTX *>(context)); }

void *handshake(void *context, xo_socket sock, uint64_t deadline) {
  SSL *ssl = SSL_new(static_cast<SSL_CTX *>(context));
  if (!ssl) {
    drain_error_queue();
    return nullptr;
  }
  SSL_clear(ssl);
  BIO *bio = new_socket_bio(sock);
  if (!bio) {
    SSL_free(ssl);
    return nullptr;
  }
  SSL_set_bio(ssl, bio, bio);  // the one reference passes to the connection
  // Under a deadline the handshake runs on a non-blocking socket, waiting at most the time
  // that is left before each read or write.
  const bool limited = deadline != 0;
  if (limited) pf::socket_set_nonblocking(sock, true);
  bool done = false;
  for (;;) {
    int result = SSL_connect(ssl);
    if (result == 1) {
      done = true;
      break;
    }
    int reason = SSL_get_error(ssl, result);
    if (!limited || (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) ||
        !wait_for_socket(sock, reason, deadline))
      break;
  }
  if (limited) pf::socket_set_nonblocking(sock, false);
  drain_error_queue();
  if (!done) {
    SSL_free(ssl);
    return nullptr;
  }
  return ssl;
}

ptrdiff_t read(void *connection, unsigned char *buffer, size_t size) {
  int count = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  int result = SSL_read(ssl_of(connection), buffer, count);
  return result > 0 ? result : (result == 0 ? 0 : -1);
}

ptrdiff_t write(void *connection, const unsigned char *buffer, size_t size) {
  int count = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  int result = SSL_write(ssl_of(connection), buffer, count);
  return result > 0 ? result : -1;
}

void shutdown(void *connection) {
  SSL_set_quiet_shutdown(ssl_of(connection), 1);
  (void)SSL_shutdown(ssl_of(connection));  // no close-notify exchange is awaited
}

void connection_free(void *connection) { SSL_free(ssl_of(connection)); }

bool peer_names_host(void *connection, const char *host) {
  X509 *certificate = SSL_get1_peer_certificate(ssl_of(connection));
  if (!certificate) return false;
  CertificateName dns[kMaxNames], ips[kMaxNames];
  CertificateNames names = {dns, 0, ips, 0, {nullptr, 0}};
  GENERAL_NAMES *alternatives = static_cast<GENERAL_NAMES *>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  int count = alternatives ? sk_GENERAL_NAME_num(alternatives) : 0;
  for (int i = 0; i < count; ++i) {
    const GENERAL_NAME *entry = sk_GENERAL_NAME_value(alternatives, i);
    int type = 0;
    const ASN1_STRING *value =
        static_cast<const ASN1_STRING *>(GENERAL_NAME_get0_value(entry, &type));
    CertificateName name = {ASN1_STRING_get0_data(value),
                            static_cast<size_t>(ASN1_STRING_length(value))};
    if (type == GEN_DNS && names.dns_count < kMaxNames) dns[names.dns_count++] = name;
    if (type == GEN_IPADD && names.ip_count < kMaxNames) ips[names.ip_count++] = name;
  }
  // The subject's last common name, as UTF-8.
  unsigned char *common_name = nullptr;
  X509_NAME *subject = X509_get_subject_name(certificate);
  int last = -1;
  for (int at = -1; (at = X509_NAME_get_index_by_NID(subject, NID_commonName, at)) >= 0;) last = at;
  if (last >= 0) {
    const ASN1_STRING *text = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last));
    int length = ASN1_STRING_to_UTF8(&common_name, text);
    if (length > 0) names.common_name = {common_name, static_cast<size_t>(length)};
  }
  bool matched = host_matches_certificate(host, names);
  OPENSSL_free(common_name);
  GENERAL_NAMES_free(alternatives);
  X509_free(certificate);
  return matched;
}

const char *cipher_name(void *connection) { return SSL_get_cipher_name(ssl_of(connection)); }

void library_end() {
  // The library frees its process-wide state at exit by itself; tearing it down here would
  // break an application that uses it on its own.
}

}  // namespace quarn::tls_backend
