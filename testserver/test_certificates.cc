/*
 * Generates RSA keys and X.509 certificates with OpenSSL and writes them as PEM files into one
 * directory. Two self-signed CAs are made first, because the server and client certificates take
 * their issuer name and signature from them. The server certificates share one key and differ in
 * names, validity or issuer. Write results are gathered in one flag, and the marker file is put in
 * place last and only while that flag holds, so a new marker means the set is complete.
 */
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace testd {

namespace {

// Holds plain pointers and frees nothing; write_test_certificates releases the certificates and
// keys at its end.
struct Issuer {
  X509* cert;
  EVP_PKEY* key;
};

// Parses the value in OpenSSL's configuration syntax, with the context naming the issuer and
// subject. The value "hash" is computed from the subject's public key, so the key must be set on
// the certificate before this is called.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str())) {
    // X509_add_ext stores a copy, so the extension is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// A certificate for `key` with the common name `cn` (none when empty), the alternative names
// `san` ("DNS:a,IP:b"; none when empty), valid from `from_days` to `to_days` around now, signed
// by `issuer` (itself when null, as a CA).
X509* make_cert(EVP_PKEY* key, const std::string& cn, const std::string& san, long serial,
                const Issuer* issuer, int from_days = -1, int to_days = 365) {
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Both limits are offsets from the current time: -30 and -1 days give a certificate that ran out
  // yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert), from_days * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert), to_days * 86400L);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("quarn tests"), -1, -1, 0);
  if (!cn.empty())
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer->cert : cert;
  // This must follow the subject entries above, because a self-signed certificate copies its own
  // subject as the issuer.
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (!issuer) {
    add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "CA:FALSE");
  }
  add_extension(cert, signer, NID_subject_key_identifier, "hash");
  if (!san.empty()) add_extension(cert, signer, NID_subject_alt_name, san);
  // Signing comes last since the signature covers every field set above; a later change would make
  // it invalid.
  X509_sign(cert, issuer ? issuer->key : key, EVP_sha256());
  return cert;
}

// Writes the certificates in order and then the key, if there is one. With pkcs1 the key takes the
// traditional PEM form, otherwise PKCS#8. Fails when the open, a write or the close fails.
bool write_file(const std::string& path, const std::vector<X509*>& certs, EVP_PKEY* key,
                bool pkcs1) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = true;
  for (X509* c : certs) ok = ok && PEM_write_X509(f, c) == 1;
  if (key) {
    // BIO_NOCLOSE leaves the file open when the BIO is freed, so the fclose below is the only
    // close.
    BIO* bio = BIO_new_fp(f, BIO_NOCLOSE);
    ok = ok &&
         (pkcs1 ? PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr,
                                                       nullptr)
                : PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)) == 1;
    BIO_free(bio);
  }
  // The close runs first so that it happens even after a failed write, and its result counts
  // because buffered data may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool write_test_certificates(const std::string& dir, std::string& error) {
  // RSA keys throughout: the Windows system TLS takes client keys of no other kind.
  EVP_PKEY* ca_key = EVP_RSA_gen(2048);
  EVP_PKEY* other_ca_key = EVP_RSA_gen(2048);
  EVP_PKEY* server_key = EVP_RSA_gen(2048);
  EVP_PKEY* client_key = EVP_RSA_gen(2048);
  EVP_PKEY* other_key = EVP_RSA_gen(2048);
  if (!ca_key || !other_ca_key || !server_key || !client_key || !other_key) {
    error = "cannot make keys";
    return false;
  }
  Issuer ca{make_cert(ca_key, "quarn test CA", "", 1, nullptr, -1, 3650), ca_key};
  Issuer other_ca{make_cert(other_ca_key, "quarn other CA", "", 1, nullptr, -1, 3650),
                  other_ca_key};
  // One row per server certificate; from and to are days relative to now. All rows are issued for
  // server_key, so server-key.pem fits each of them.
  struct Server {
    const char* file;
    const char* cn;
    const char* san;
    const Issuer* issuer;
    int from, to;
  } servers[] = {
      {"server-cn.pem", "localhost", "", &ca, -1, 365},
      {"server-dns.pem", "quarn server", "DNS:elsewhere.test,DNS:LocalHost", &ca, -1, 365},
      {"server-ip.pem", "quarn server", "IP:127.0.0.1,IP:::1", &ca, -1, 365},
      {"server-cn-not-dns.pem", "localhost", "DNS:elsewhere.test", &ca, -1, 365},
      {"server-wildcard.pem", "quarn server", "DNS:local*,DNS:*.0.0.1,DNS:*", &ca, -1, 365},
      {"server-expired.pem", "localhost", "DNS:localhost,IP:127.0.0.1", &ca, -30, -1},
      {"server-other-ca.pem", "localhost", "DNS:localhost,IP:127.0.0.1", &other_ca, -1, 365},
  };
  bool ok = write_file(dir + "/ca.pem", {ca.cert}, nullptr, false) &&
            write_file(dir + "/other-ca.pem", {other_ca.cert}, nullptr, false) &&
            write_file(dir + "/server-key.pem", {}, server_key, false);
  // The CAs use serial 1. The seven server certificates take 10 to 16 and the client 17, so no
  // issuer repeats a serial.
  long serial = 10;
  for (const Server& s : servers) {
    X509* cert = make_cert(server_key, s.cn, s.san, serial++, s.issuer, s.from, s.to);
    ok = ok && write_file(dir + "/" + s.file, {cert}, nullptr, false);
    X509_free(cert);
  }
  X509* client = make_cert(client_key, "quarn client", "", serial++, &ca);
  ok = ok && write_file(dir + "/client.pem", {client}, nullptr, false) &&
       write_file(dir + "/client-key.pem", {}, client_key, false) &&
       write_file(dir + "/client-key-rsa.pem", {}, client_key, true) &&
       write_file(dir + "/client-combined.pem", {client}, client_key, true) &&
       write_file(dir + "/other-key.pem", {}, other_key, false);
  // A CA directory: the CA under its subject-hash name, as both back ends find it.
  std::error_code ignored;
  std::filesystem::create_directories(dir + "/ca-dir", ignored);
  char hashed[32];
  // OpenSSL looks a CA up by eight hex digits of its subject hash and a counter, where .0 is the
  // first entry with that hash.
  std::snprintf(hashed, sizeof hashed, "/%08lx.0", X509_subject_name_hash(ca.cert));
  ok = ok && write_file(dir + "/ca-dir" + hashed, {ca.cert}, nullptr, false);
  X509_free(client);
  X509_free(ca.cert);
  X509_free(other_ca.cert);
  for (EVP_PKEY* k : {ca_key, other_ca_key, server_key, client_key, other_key}) EVP_PKEY_free(k);
  if (ok) {
    std::string ready = dir + "/ready";
    // Written under another name and then renamed within the same directory, so whoever waits for
    // "ready" does not see it before its content is written.
    std::string partial = ready + ".part";
    FILE* f = std::fopen(partial.c_str(), "w");
    ok = f && std::fputs("ready\n", f) >= 0;
    if (f) ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(partial.c_str(), ready.c_str()) == 0;
  }
  if (!ok) error = "cannot write the certificates into " + dir;
  return ok;
}

}  // namespace testd
