// Shared between the files of the Windows TLS back end (SChannel through secur32, certificates
// and keys through crypt32): the connector's context and the helpers that fill it.
#pragma once

#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <stddef.h>
#include <stdint.h>

#include "net/tls.h"

namespace quarn::schannel {

// One cipher suite by its OpenSSL name.
struct Suite {
  uint16_t number;
  const char *name;       // OpenSSL style
  const char *iana_name;  // as the system may name it
  ALG_ID exchange;        // CALG_ECDH_EPHEM, CALG_DH_EPHEM, CALG_RSA_KEYX; 0 for TLS 1.3
  bool ecdsa;             // the server's key is an EC key
  ALG_ID cipher;
  ALG_ID hash;  // the MAC's hash; 0 for AEAD suites
};

constexpr size_t kMaxSuites = 32;

// What a connector holds: the client certificate with its imported key, the CA store, the
// allowed suites and whether the chain is checked.
struct Context {
  PCCERT_CONTEXT client_certificate;  // null without one
  HCRYPTPROV key_provider;            // holds the imported key; 0 without one
  char key_container[64];             // its container, removed again with the context
  HCERTSTORE ca_store;                // the certificates of the CA file and path; null without
  bool verify_peer;
  const Suite *allowed[kMaxSuites];  // the cipher list's suites; none: any suite
  size_t allowed_count;
};

// The suite with this number or name, or null.
const Suite *suite_by_number(uint16_t number);
const Suite *suite_by_name(const char *name, size_t length);
const Suite *suite_by_iana_name(const wchar_t *name);
// The suite that matches the algorithms of a connection, or null; aead is 1 for a suite known
// to be AEAD (which may report the hash of its PRF as its MAC), 0 for one known not to be, -1.
const Suite *suite_by_algorithms(ALG_ID exchange, bool ecdsa, ALG_ID cipher, DWORD cipher_bits,
                                 ALG_ID hash, int aead);

// Fills the context from the settings; a TLS set-up error code (0 on success). What was filled
// before a failure is released by free_context.
int load_settings(Context *context, const TlsSettings &settings);
void free_context(Context *context);

}  // namespace quarn::schannel
