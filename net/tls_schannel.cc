// The Windows TLS back end: the system's own TLS (SChannel, through secur32) on the connected
// socket. The handshake and the records are driven here: bytes come from the socket into a
// buffer of encrypted input, which the system decrypts in place, record by record, however
// the socket splits them. The server's chain is checked here too (the system is told to leave
// it to us): built with the CA store as an extra store, its root must be one of the CA store's
// certificates and no error bit of the chain may be set.
#include <string.h>
#include <wchar.h>

#include "net/deadline.h"
#include "net/tls_backend.h"
#include "net/tls_host_name.h"
#include "net/tls_schannel.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;
namespace sc = quarn::schannel;

namespace {

constexpr DWORD kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                           ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                           ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                           ISC_REQ_MANUAL_CRED_VALIDATION | ISC_REQ_USE_SUPPLIED_CREDS;
constexpr size_t kInputRoom = 16384 + 2048 + 512;  // one record with the largest overhead, and more

struct Connection {
  CredHandle credentials;
  CtxtHandle context;
  SecPkgContext_StreamSizes sizes;
  xo_socket sock;
  unsigned char *input;  // encrypted bytes received, not yet decrypted
  size_t input_length;
  unsigned char *plain;  // decrypted bytes not yet handed out (inside `input`)
  size_t plain_length;
  unsigned char *extra;  // encrypted bytes after the record just decrypted (inside `input`)
  size_t extra_length;
  unsigned char *output;  // one record being encrypted
  bool at_end;
  char cipher_name[40];
};

Connection *connection_of(void *connection) { return static_cast<Connection *>(connection); }

bool send_all(xo_socket sock, const unsigned char *data, size_t length) {
  while (length > 0) {
    ptrdiff_t sent = pf::socket_send(sock, data, length);
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// Sends a token the system made and frees it.
bool send_token(xo_socket sock, SecBuffer *token) {
  bool ok = true;
  if (token->pvBuffer) {
    ok = send_all(sock, static_cast<unsigned char *>(token->pvBuffer), token->cbBuffer);
    FreeContextBuffer(token->pvBuffer);
    token->pvBuffer = nullptr;
  }
  return ok;
}

// Receives more encrypted bytes after what the input holds; false at the end of the stream, on
// failure or (while the handshake waits under a deadline) once the deadline has passed.
bool receive_more(Connection *c, uint64_t deadline) {
  if (c->input_length >= kInputRoom) return false;  // a record larger than any TLS record
  if (deadline != 0) {
    int remaining = quarn::deadline_remaining_ms(deadline);
    if (remaining == 0 || pf::socket_poll_readable(c->sock, remaining) <= 0) return false;
  }
  ptrdiff_t got =
      pf::socket_recv(c->sock, c->input + c->input_length, kInputRoom - c->input_length);
  if (got <= 0) {
    if (got == 0) c->at_end = true;
    return false;
  }
  c->input_length += static_cast<size_t>(got);
  return true;
}

bool acquire_credentials(Connection *c, const sc::Context *context) {
  SCHANNEL_CRED cred = {};
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
  cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  PCCERT_CONTEXT certificates[1] = {context->client_certificate};
  if (context->client_certificate) {
    cred.cCreds = 1;
    cred.paCred = certificates;
  }
  // The suites' ciphers, for systems that honour them; the suite in use is checked afterwards.
  ALG_ID algorithms[sc::kMaxSuites];
  for (size_t i = 0; i < context->allowed_count; ++i) {
    ALG_ID cipher = context->allowed[i]->cipher;
    bool seen = false;
    for (DWORD k = 0; k < cred.cSupportedAlgs; ++k) seen = seen || algorithms[k] == cipher;
    if (!seen) algorithms[cred.cSupportedAlgs++] = cipher;
  }
  if (cred.cSupportedAlgs > 0) cred.palgSupportedAlgs = algorithms;
  TimeStamp expiry;
  SECURITY_STATUS status =
      AcquireCredentialsHandleA(nullptr, const_cast<char *>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                nullptr, &cred, nullptr, nullptr, &c->credentials, &expiry);
  if (status != SEC_E_OK) {
    // A system without TLS 1.3 may refuse to hear of it.
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    status =
        AcquireCredentialsHandleA(nullptr, const_cast<char *>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                  nullptr, &cred, nullptr, nullptr, &c->credentials, &expiry);
  }
  return status == SEC_E_OK;
}

// Runs the handshake messages until the system says the connection is set up.
bool run_handshake(Connection *c, uint64_t deadline) {
  DWORD flags = 0;
  TimeStamp expiry;
  SecBuffer out_buffer = {0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc out = {SECBUFFER_VERSION, 1, &out_buffer};
  SECURITY_STATUS status =
      InitializeSecurityContextA(&c->credentials, nullptr, nullptr, kRequest, 0, 0, nullptr, 0,
                                 &c->context, &out, &flags, &expiry);
  if (status != SEC_I_CONTINUE_NEEDED || !send_token(c->sock, &out_buffer)) {
    if (out_buffer.pvBuffer) FreeContextBuffer(out_buffer.pvBuffer);
    if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK) DeleteSecurityContext(&c->context);
    return false;
  }
  bool need_input = true;
  for (;;) {
    if (need_input && !receive_more(c, deadline)) break;
    SecBuffer in_buffers[2] = {
        {static_cast<unsigned long>(c->input_length), SECBUFFER_TOKEN, c->input},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in = {SECBUFFER_VERSION, 2, in_buffers};
    out_buffer = {0, SECBUFFER_TOKEN, nullptr};
    status = InitializeSecurityContextA(&c->credentials, &c->context, nullptr, kRequest, 0, 0, &in,
                                        0, nullptr, &out, &flags, &expiry);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_input = true;
      continue;
    }
    if (status == SEC_I_INCOMPLETE_CREDENTIALS) {  // asked for a certificate we do not have
      need_input = false;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      if (out_buffer.pvBuffer) FreeContextBuffer(out_buffer.pvBuffer);
      break;
    }
    if (!send_token(c->sock, &out_buffer)) break;
    // What the system did not use is the start of the next message (or of the data).
    if (in_buffers[1].BufferType == SECBUFFER_EXTRA && in_buffers[1].cbBuffer > 0) {
      size_t extra = in_buffers[1].cbBuffer;
      memmove(c->input, c->input + c->input_length - extra, extra);
      c->input_length = extra;
      need_input = false;
    } else {
      c->input_length = 0;
      need_input = true;
    }
    if (status == SEC_E_OK) return true;
  }
  DeleteSecurityContext(&c->context);
  return false;
}

void free_connection(Connection *c) {
  xo_no_flags_free(c->input);
  xo_no_flags_free(c->output);
  xo_no_flags_free(c);
}

// ---- after the handshake: the chain, the suite and its name

bool is_ecdsa_key(PCCERT_CONTEXT certificate) {
  const char *oid = certificate->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId;
  return oid && strcmp(oid, szOID_ECC_PUBLIC_KEY) == 0;
}

PCCERT_CONTEXT server_certificate(Connection *c) {
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesA(&c->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
      SEC_E_OK)
    return nullptr;
  return certificate;
}

bool chain_is_trusted(PCCERT_CONTEXT certificate, HCERTSTORE ca_store) {
  // The certificates the server sent beside its own, and ours.
  HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
  if (!extra) return false;
  if (ca_store) CertAddStoreToCollection(extra, ca_store, 0, 0);
  if (certificate->hCertStore) CertAddStoreToCollection(extra, certificate->hCertStore, 0, 0);
  CERT_CHAIN_PARA parameters = {};
  parameters.cbSize = sizeof parameters;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool trusted = false;
  if (CertGetCertificateChain(nullptr, certificate, nullptr, extra, &parameters, 0, nullptr,
                              &chain) &&
      chain && chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
    const CERT_SIMPLE_CHAIN *simple = chain->rgpChain[0];
    DWORD errors = chain->TrustStatus.dwErrorStatus;
    errors &= ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                  CERT_TRUST_IS_OFFLINE_REVOCATION);
    if (ca_store) {
      // Our CA need not be a root of the system's: the root must be one of ours instead.
      PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
      PCCERT_CONTEXT found = CertFindCertificateInStore(ca_store, X509_ASN_ENCODING, 0,
                                                        CERT_FIND_EXISTING, root, nullptr);
      if (found) {
        CertFreeCertificateContext(found);
        errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
        trusted = errors == 0;
      }
    } else {
      trusted = errors == 0;
    }
  }
  if (chain) CertFreeCertificateChain(chain);
  CertCloseStore(extra, 0);
  return trusted;
}

// The suite in use: by its number, by its name, or (where the system gives neither) by the
// algorithms of the connection.
const sc::Suite *suite_in_use(Connection *c, PCCERT_CONTEXT certificate) {
  SecPkgContext_CipherInfo info = {};
  info.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
  int aead = -1;  // not known
  if (QueryContextAttributesA(&c->context, SECPKG_ATTR_CIPHER_INFO, &info) == SEC_E_OK) {
    if (const sc::Suite *s = sc::suite_by_number(static_cast<uint16_t>(info.dwCipherSuite)))
      return s;
    if (const sc::Suite *s = sc::suite_by_iana_name(info.szCipherSuite)) return s;
    // A name that is only partly known still tells the mode ("..._AES_128_GCM_<unknown>").
    if (wcsstr(info.szCipherSuite, L"_GCM") != nullptr) aead = 1;
    if (wcsstr(info.szCipherSuite, L"_CBC") != nullptr) aead = 0;
  }
  SecPkgContext_ConnectionInfo connection = {};
  if (QueryContextAttributesA(&c->context, SECPKG_ATTR_CONNECTION_INFO, &connection) != SEC_E_OK)
    return nullptr;
  return sc::suite_by_algorithms(connection.aiExch, certificate && is_ecdsa_key(certificate),
                                 connection.aiCipher, connection.dwCipherStrength,
                                 connection.aiHash, aead);
}

bool accept_connection(Connection *c, const sc::Context *context) {
  PCCERT_CONTEXT certificate = server_certificate(c);
  bool ok = true;
  if (context->verify_peer) ok = certificate && chain_is_trusted(certificate, context->ca_store);
  const sc::Suite *suite = suite_in_use(c, certificate);
  if (suite) {
    size_t length = strlen(suite->name);
    memcpy(c->cipher_name, suite->name,
           length < sizeof c->cipher_name ? length + 1 : sizeof c->cipher_name);
    c->cipher_name[sizeof c->cipher_name - 1] = '\0';
  }
  // A list of suites is kept even where the system does not honour it: any other suite ends
  // the connection.
  if (ok && context->allowed_count > 0) {
    bool allowed = false;
    for (size_t i = 0; i < context->allowed_count; ++i)
      allowed = allowed || context->allowed[i] == suite;
    ok = allowed;
  }
  if (certificate) CertFreeCertificateContext(certificate);
  return ok;
}

}  // namespace

namespace quarn::tls_backend {

void *context_new(const TlsSettings &settings, int *error_out) {
  sc::Context *context = static_cast<sc::Context *>(xo_malloc(sizeof(sc::Context), 0));
  if (!context) {
    *error_out = TLS_SETUP_CONTEXT_ERROR;
    return nullptr;
  }
  int error = sc::load_settings(context, settings);
  if (error != TLS_SETUP_NO_ERROR) {
    sc::free_context(context);
    xo_no_flags_free(context);
    *error_out = error;
    return nullptr;
  }
  return context;
}

void context_free(void *context) {
  if (!context) return;
  sc::free_context(static_cast<sc::Context *>(context));
  xo_no_flags_free(context);
}

void *handshake(void *context_pointer, xo_socket sock, uint64_t deadline) {
  const sc::Context *context = static_cast<const sc::Context *>(context_pointer);
  Connection *c = static_cast<Connection *>(xo_malloc(sizeof(Connection), XO_ZERO_FILL));
  if (!c) return nullptr;
  c->sock = sock;
  c->input = static_cast<unsigned char *>(xo_malloc(kInputRoom, 0));
  if (!c->input || !acquire_credentials(c, context)) {
    free_connection(c);
    return nullptr;
  }
  bool ok = run_handshake(c, deadline);
  if (ok) {
    ok = QueryContextAttributesA(&c->context, SECPKG_ATTR_STREAM_SIZES, &c->sizes) == SEC_E_OK &&
         (c->output = static_cast<unsigned char *>(xo_malloc(
              c->sizes.cbHeader + c->sizes.cbMaximumMessage + c->sizes.cbTrailer, 0))) != nullptr &&
         accept_connection(c, context);
    if (!ok) DeleteSecurityContext(&c->context);
  }
  if (!ok) {
    FreeCredentialsHandle(&c->credentials);
    free_connection(c);
    return nullptr;
  }
  return c;
}

ptrdiff_t read(void *connection, unsigned char *buffer, size_t size) {
  Connection *c = connection_of(connection);
  for (;;) {
    if (c->plain_length > 0) {
      size_t n = size < c->plain_length ? size : c->plain_length;
      memcpy(buffer, c->plain, n);
      c->plain += n;
      c->plain_length -= n;
      if (c->plain_length == 0 && c->extra_length == 0) c->input_length = 0;
      return static_cast<ptrdiff_t>(n);
    }
    if (c->extra_length > 0) {  // the next record(s), received with the last one
      memmove(c->input, c->extra, c->extra_length);
      c->input_length = c->extra_length;
      c->extra_length = 0;
    } else if (c->plain != nullptr) {
      c->input_length = 0;  // the last record is all handed out
    }
    c->plain = nullptr;
    if (c->at_end) return 0;
    if (c->input_length == 0 && !receive_more(c, 0)) return c->at_end ? 0 : -1;
    SecBuffer buffers[4] = {{static_cast<unsigned long>(c->input_length), SECBUFFER_DATA, c->input},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message = {SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = DecryptMessage(&c->context, &message, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {  // the record goes on in the next socket read
      if (!receive_more(c, 0)) return c->at_end ? 0 : -1;
      continue;
    }
    if (status == SEC_I_CONTEXT_EXPIRED) {  // the server closed the connection
      c->at_end = true;
      return 0;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) return -1;
    for (SecBuffer &b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
        c->plain = static_cast<unsigned char *>(b.pvBuffer);
        c->plain_length = b.cbBuffer;
      } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) {
        c->extra = c->input + c->input_length - b.cbBuffer;
        c->extra_length = b.cbBuffer;
      }
    }
    if (c->plain == nullptr) {
      // A record without data (or a message after the handshake): go on with what follows.
      c->plain = c->input;
      if (status == SEC_I_RENEGOTIATE) {
        // The system wants the rest of the input for its own messages.
        SecBuffer in_buffers[2] = {
            {static_cast<unsigned long>(c->extra_length), SECBUFFER_TOKEN, c->extra},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc in = {SECBUFFER_VERSION, 2, in_buffers};
        SecBuffer out_buffer = {0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc out = {SECBUFFER_VERSION, 1, &out_buffer};
        DWORD flags = 0;
        TimeStamp expiry;
        SECURITY_STATUS again = InitializeSecurityContextA(
            &c->credentials, &c->context, nullptr, kRequest, 0, 0, c->extra_length ? &in : nullptr,
            0, nullptr, &out, &flags, &expiry);
        if (!send_token(c->sock, &out_buffer)) return -1;
        if (again != SEC_E_OK && again != SEC_I_CONTINUE_NEEDED) return -1;
        if (in_buffers[1].BufferType == SECBUFFER_EXTRA && in_buffers[1].cbBuffer > 0) {
          c->extra = c->extra + c->extra_length - in_buffers[1].cbBuffer;
          c->extra_length = in_buffers[1].cbBuffer;
        } else {
          c->extra_length = 0;
        }
      }
    }
  }
}

ptrdiff_t write(void *connection, const unsigned char *buffer, size_t size) {
  Connection *c = connection_of(connection);
  size_t done = 0;
  while (done < size) {
    size_t n = size - done;
    if (n > c->sizes.cbMaximumMessage) n = c->sizes.cbMaximumMessage;
    unsigned char *header = c->output;
    unsigned char *data = header + c->sizes.cbHeader;
    unsigned char *trailer = data + n;
    memcpy(data, buffer + done, n);
    SecBuffer buffers[4] = {{c->sizes.cbHeader, SECBUFFER_STREAM_HEADER, header},
                            {static_cast<unsigned long>(n), SECBUFFER_DATA, data},
                            {c->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, trailer},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message = {SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&c->context, 0, &message, 0) != SEC_E_OK) return -1;
    size_t record = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    if (!send_all(c->sock, header, record)) return -1;
    done += n;
  }
  return static_cast<ptrdiff_t>(size);
}

void shutdown(void *connection) {
  Connection *c = connection_of(connection);
  DWORD token = SCHANNEL_SHUTDOWN;
  SecBuffer control = {sizeof token, SECBUFFER_TOKEN, &token};
  SecBufferDesc controls = {SECBUFFER_VERSION, 1, &control};
  if (ApplyControlToken(&c->context, &controls) != SEC_E_OK) return;
  SecBuffer out_buffer = {0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc out = {SECBUFFER_VERSION, 1, &out_buffer};
  DWORD flags = 0;
  TimeStamp expiry;
  InitializeSecurityContextA(&c->credentials, &c->context, nullptr, kRequest, 0, 0, nullptr, 0,
                             nullptr, &out, &flags, &expiry);
  send_token(c->sock, &out_buffer);  // the close notice; its answer is not awaited
}

void connection_free(void *connection) {
  Connection *c = connection_of(connection);
  DeleteSecurityContext(&c->context);
  FreeCredentialsHandle(&c->credentials);
  free_connection(c);
}

bool peer_names_host(void *connection, const char *host) {
  Connection *c = connection_of(connection);
  PCCERT_CONTEXT certificate = server_certificate(c);
  if (!certificate) return false;
  constexpr size_t kMaxNames = 64;
  CertificateName dns[kMaxNames], ips[kMaxNames];
  char dns_text[kMaxNames][256];
  CertificateNames names = {dns, 0, ips, 0, {nullptr, 0}};
  CERT_ALT_NAME_INFO *alternatives = nullptr;
  DWORD length = 0;
  PCERT_EXTENSION extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                        certificate->pCertInfo->rgExtension);
  if (extension && CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME,
                                       extension->Value.pbData, extension->Value.cbData,
                                       CRYPT_DECODE_ALLOC_FLAG, nullptr, &alternatives, &length)) {
    for (DWORD i = 0; i < alternatives->cAltEntry; ++i) {
      const CERT_ALT_NAME_ENTRY &entry = alternatives->rgAltEntry[i];
      if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && names.dns_count < kMaxNames) {
        // DNS names are ASCII; anything else can match no host and stays unmatched.
        char *text = dns_text[names.dns_count];
        size_t n = 0;
        for (const wchar_t *w = entry.pwszDNSName; *w && n < sizeof dns_text[0]; ++w)
          text[n++] = *w < 0x80 ? static_cast<char>(*w) : '\0';
        dns[names.dns_count++] = {reinterpret_cast<const unsigned char *>(text), n};
      } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && names.ip_count < kMaxNames) {
        ips[names.ip_count++] = {entry.IPAddress.pbData, entry.IPAddress.cbData};
      }
    }
  }
  char common_name[256];
  DWORD cn_length =
      CertGetNameStringA(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char *>(szOID_COMMON_NAME),
                         common_name, sizeof common_name);
  if (cn_length > 1)
    names.common_name = {reinterpret_cast<const unsigned char *>(common_name), cn_length - 1};
  bool matched = host_matches_certificate(host, names);
  if (alternatives) LocalFree(alternatives);
  CertFreeCertificateContext(certificate);
  return matched;
}

const char *cipher_name(void *connection) {
  Connection *c = connection_of(connection);
  return c->cipher_name[0] ? c->cipher_name : nullptr;
}

void library_end() {}

}  // namespace quarn::tls_backend
