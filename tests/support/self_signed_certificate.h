// A self-signed certificate with a fresh P-256 key, made with OpenSSL, for the in-process TLS
// servers of tests and benchmarks (in builds whose TLS back end is OpenSSL).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <initializer_list>
#include <utility>

namespace quarn::test {

struct SelfSignedCertificate {
  // subject: the fields of the subject name in order, e.g. {{"CN", "db.quarn.test"}}. Valid
  // from an hour ago to an hour from now.
  explicit SelfSignedCertificate(
      std::initializer_list<std::pair<const char *, const char *>> subject)
      : key(EVP_EC_gen("P-256")), cert(X509_new()) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    for (const auto &[field, value] : subject)
      X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char *>(value), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSignedCertificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  SelfSignedCertificate(const SelfSignedCertificate &) = delete;
  SelfSignedCertificate &operator=(const SelfSignedCertificate &) = delete;

  EVP_PKEY *key;
  X509 *cert;
};

}  // namespace quarn::test
