/*
 * Builds an OpenSSL server context from the configuration in steps that run only while the earlier
 * ones succeeded. It loads a certificate and key from files or makes a self-signed pair in memory,
 * then optionally demands client certificates and restricts the ciphers. The caller owns the
 * returned context; after a failure it is freed here and the error text says which step failed.
 */
#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>

#include <cstdio>

namespace testd {

namespace {

std::string openssl_error() {
  char buf[256];
  // Takes the oldest entry off this thread's OpenSSL error queue, so a second call would report
  // the next one.
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  return buf;
}

// A P-256 key and a certificate for `cn` that signs itself, valid for a year.
bool use_self_signed(SSL_CTX* ctx, const ServerConfig& config, std::string& error) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starts an hour in the past, so a client whose clock runs slightly behind still finds the
    // certificate valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(config.tls_cn.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    // The same name as an alternative name (IP or DNS), for clients that look there.
    in_addr ip4{};
    std::string alt =
        (inet_pton(AF_INET, config.tls_cn.c_str(), &ip4) == 1 ? "IP:" : "DNS:") + config.tls_cn;
    if (X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, alt.c_str())) {
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // X509_sign returns the signature's size, hence the test for more than zero instead of 1.
    ok = X509_sign(cert, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(ctx, cert) == 1 &&
         SSL_CTX_use_PrivateKey(ctx, key) == 1;
  }
  if (ok && !config.tls_write_cert.empty()) {
    FILE* f = std::fopen(config.tls_write_cert.c_str(), "w");
    ok = f && PEM_write_X509(f, cert) == 1;
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write " + config.tls_write_cert;
  }
  if (!ok && error.empty()) error = "cannot make a certificate: " + openssl_error();
  // The context holds its own references, so both are released on success too. The free functions
  // accept null, which covers a failed allocation above.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace

SSL_CTX* make_tls_context(const ServerConfig& config, std::string& error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    error = openssl_error();
    return nullptr;
  }
  bool ok;
  if (!config.tls_cert.empty()) {
    ok = SSL_CTX_use_certificate_chain_file(ctx, config.tls_cert.c_str()) == 1 &&
         SSL_CTX_use_PrivateKey_file(ctx, config.tls_key.c_str(), SSL_FILETYPE_PEM) == 1 &&
         SSL_CTX_check_private_key(ctx) == 1;
    if (!ok)
      error = "cannot use " + config.tls_cert + " and " + config.tls_key + ": " + openssl_error();
  } else {
    ok = use_self_signed(ctx, config, error);
  }
  if (ok && !config.tls_client_ca.empty()) {
    ok = SSL_CTX_load_verify_locations(ctx, config.tls_client_ca.c_str(), nullptr) == 1;
    if (ok) {
      // SSL_VERIFY_PEER alone would still let in a client that sends no certificate; the second
      // flag makes the handshake fail then.
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
      // These CA names go out with the certificate request so that the client can pick a matching
      // certificate. The context takes ownership of the list.
      SSL_CTX_set_client_CA_list(ctx, SSL_load_client_CA_file(config.tls_client_ca.c_str()));
    } else {
      error = "cannot use " + config.tls_client_ca + ": " + openssl_error();
    }
  }
  if (ok && !config.tls_ciphers.empty()) {
    // TLS 1.2 only, so that the list decides the suite.
    ok = SSL_CTX_set_cipher_list(ctx, config.tls_ciphers.c_str()) == 1 &&
         SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) == 1;
    if (!ok) error = "cannot use the ciphers " + config.tls_ciphers + ": " + openssl_error();
  }
  if (!ok) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace testd
