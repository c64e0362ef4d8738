// The Windows TLS back end's settings: PEM certificates into an in-memory CA store, the client
// certificate with its RSA key (PKCS#1 or PKCS#8) imported into a key container of its own, and
// the cipher list mapped from OpenSSL names to suites.
#include <stdio.h>
#include <string.h>

#include "net/tls_schannel.h"
#include "platform/files.h"

namespace pf = quarn::platform;

namespace quarn::schannel {

namespace {

constexpr ALG_ID kEcdhe = CALG_ECDH_EPHEM;
constexpr ALG_ID kDhe = CALG_DH_EPHEM;
constexpr ALG_ID kRsa = CALG_RSA_KEYX;

// Lookups return pointers into this table and the context keeps them, so rows must stay static. In
// each row a hash of 0 marks an AEAD suite and an exchange of 0 a TLS 1.3 one; suite_by_algorithms
// depends on both marks. A new row must not repeat another's exchange, key type, cipher and hash,
// or the later of the two is never found by algorithms.
const Suite kSuites[] = {
    {0xC02F, "ECDHE-RSA-AES128-GCM-SHA256", "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", kEcdhe, false,
     CALG_AES_128, 0},
    {0xC030, "ECDHE-RSA-AES256-GCM-SHA384", "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", kEcdhe, false,
     CALG_AES_256, 0},
    {0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", kEcdhe,
     true, CALG_AES_128, 0},
    {0xC02C, "ECDHE-ECDSA-AES256-GCM-SHA384", "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", kEcdhe,
     true, CALG_AES_256, 0},
    {0xC027, "ECDHE-RSA-AES128-SHA256", "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256", kEcdhe, false,
     CALG_AES_128, CALG_SHA_256},
    {0xC028, "ECDHE-RSA-AES256-SHA384", "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", kEcdhe, false,
     CALG_AES_256, CALG_SHA_384},
    {0xC023, "ECDHE-ECDSA-AES128-SHA256", "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256", kEcdhe, true,
     CALG_AES_128, CALG_SHA_256},
    {0xC024, "ECDHE-ECDSA-AES256-SHA384", "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384", kEcdhe, true,
     CALG_AES_256, CALG_SHA_384},
    {0xC013, "ECDHE-RSA-AES128-SHA", "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", kEcdhe, false,
     CALG_AES_128, CALG_SHA1},
    {0xC014, "ECDHE-RSA-AES256-SHA", "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA", kEcdhe, false,
     CALG_AES_256, CALG_SHA1},
    {0xC009, "ECDHE-ECDSA-AES128-SHA", "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA", kEcdhe, true,
     CALG_AES_128, CALG_SHA1},
    {0xC00A, "ECDHE-ECDSA-AES256-SHA", "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA", kEcdhe, true,
     CALG_AES_256, CALG_SHA1},
    {0x009E, "DHE-RSA-AES128-GCM-SHA256", "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256", kDhe, false,
     CALG_AES_128, 0},
    {0x009F, "DHE-RSA-AES256-GCM-SHA384", "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384", kDhe, false,
     CALG_AES_256, 0},
    {0x0067, "DHE-RSA-AES128-SHA256", "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256", kDhe, false,
     CALG_AES_128, CALG_SHA_256},
    {0x006B, "DHE-RSA-AES256-SHA256", "TLS_DHE_RSA_WITH_AES_256_CBC_SHA256", kDhe, false,
     CALG_AES_256, CALG_SHA_256},
    {0x0033, "DHE-RSA-AES128-SHA", "TLS_DHE_RSA_WITH_AES_128_CBC_SHA", kDhe, false, CALG_AES_128,
     CALG_SHA1},
    {0x0039, "DHE-RSA-AES256-SHA", "TLS_DHE_RSA_WITH_AES_256_CBC_SHA", kDhe, false, CALG_AES_256,
     CALG_SHA1},
    {0x009C, "AES128-GCM-SHA256", "TLS_RSA_WITH_AES_128_GCM_SHA256", kRsa, false, CALG_AES_128, 0},
    {0x009D, "AES256-GCM-SHA384", "TLS_RSA_WITH_AES_256_GCM_SHA384", kRsa, false, CALG_AES_256, 0},
    {0x003C, "AES128-SHA256", "TLS_RSA_WITH_AES_128_CBC_SHA256", kRsa, false, CALG_AES_128,
     CALG_SHA_256},
    {0x003D, "AES256-SHA256", "TLS_RSA_WITH_AES_256_CBC_SHA256", kRsa, false, CALG_AES_256,
     CALG_SHA_256},
    {0x002F, "AES128-SHA", "TLS_RSA_WITH_AES_128_CBC_SHA", kRsa, false, CALG_AES_128, CALG_SHA1},
    {0x0035, "AES256-SHA", "TLS_RSA_WITH_AES_256_CBC_SHA", kRsa, false, CALG_AES_256, CALG_SHA1},
    {0x1301, "TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256", 0, false, CALG_AES_128, 0},
    {0x1302, "TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384", 0, false, CALG_AES_256, 0},
};

// ---- files

// The whole file, NUL-terminated, in memory from xo_malloc; null when it cannot be read.
char *read_whole_file(const char *name, size_t *length_out) {
  FILE *stream = pf::stream_open(name, "rb");
  if (!stream) return nullptr;
  size_t capacity = 8192, length = 0;
  // The extra byte, here and in the realloc below, leaves room for the NUL even when the buffer is
  // full; the PEM search uses strstr and needs it.
  char *text = static_cast<char *>(xo_malloc(capacity + 1, 0));
  while (text) {
    size_t got = pf::stream_read(stream, text + length, capacity - length);
    length += got;
    // A short read ends the loop. A file of exactly 8192 bytes fills the first buffer, so it is
    // doubled to 16384 and the next read returns 0, which ends it with length 8192.
    if (length < capacity) break;
    // Doubling from 8192 reaches 16 MiB after eleven steps; a file that fills that buffer is given
    // up and reported like an unreadable one.
    if (capacity >= (16u << 20)) {  // no certificate file is this large
      xo_no_flags_free(text);
      text = nullptr;
      break;
    }
    capacity *= 2;
    char *grown = static_cast<char *>(xo_realloc(text, capacity + 1, 0));
    // The old block is freed here because text is about to be overwritten with null, which also
    // ends the loop; the stream is still closed below.
    if (!grown) xo_no_flags_free(text);
    text = grown;
  }
  pf::stream_close(stream);
  if (text) {
    text[length] = '\0';
    *length_out = length;
  }
  return text;
}

// One PEM block: its label and the DER bytes of its body.
struct PemBlock {
  // Holds a label of up to 39 characters and its NUL; next_pem_block passes over longer ones.
  char label[40];
  BYTE *der;  // xo_malloc
  DWORD der_length;
};

// Finds the next "-----BEGIN label-----" ... "-----END label-----" block from *cursor and
// decodes it; false when there is none left (or it cannot be decoded).
bool next_pem_block(const char **cursor, const char *end, PemBlock *block) {
  // Works through the text with strstr, so the text must be NUL-terminated. On true the caller
  // owns block->der and must free it; on false the block holds nothing to free.
  static const char kBegin[] = "-----BEGIN ";
  for (;;) {
    const char *begin = strstr(*cursor, kBegin);
    if (!begin) return false;
    const char *label = begin + sizeof kBegin - 1;
    const char *label_end = strstr(label, "-----");
    // The cursor moves past this BEGIN before the retry; otherwise the next strstr would find the
    // same one again and the loop would not end.
    if (!label_end || static_cast<size_t>(label_end - label) >= sizeof block->label) {
      *cursor = label;
      continue;
    }
    size_t label_length = static_cast<size_t>(label_end - label);
    memcpy(block->label, label, label_length);
    block->label[label_length] = '\0';
    // The longest label gives 9 + 39 + 5 = 53 characters and a NUL, which fits. Using the label in
    // the END line keeps a block from being closed by the END of another kind.
    char end_line[64];
    snprintf(end_line, sizeof end_line, "-----END %s-----", block->label);
    const char *body = label_end + 5;
    const char *body_end = strstr(body, end_line);
    // A block without its END line stops the whole scan, even if complete blocks follow it. Once
    // the END is found the cursor goes past it before decoding, so each continue below moves on to
    // the next block.
    if (!body_end || body_end > end) return false;
    *cursor = body_end + strlen(end_line);
    DWORD length = 0;
    DWORD body_length = static_cast<DWORD>(body_end - body);
    // This first call has no output buffer and only asks for the decoded size; a body that is not
    // base64 is skipped and the search goes on.
    if (!CryptStringToBinaryA(body, body_length, CRYPT_STRING_BASE64, nullptr, &length, nullptr,
                              nullptr))
      continue;
    // An empty result still asks for one byte, so that a null return means lack of memory and not
    // a zero-sized request.
    block->der = static_cast<BYTE *>(xo_malloc(length ? length : 1, 0));
    if (!block->der) return false;
    if (!CryptStringToBinaryA(body, body_length, CRYPT_STRING_BASE64, block->der, &length, nullptr,
                              nullptr)) {
      xo_no_flags_free(block->der);
      continue;
    }
    block->der_length = length;
    return true;
  }
}

// Calls use(block) for every PEM block of a file; false when the file cannot be read.
template <typename Use>
bool for_each_pem_block(const char *file, Use use) {
  // A readable file without a single block still gives true, so callers must check what their
  // callback collected. The DER bytes are freed right after each call: use must copy or convert
  // what it wants to keep.
  size_t length = 0;
  char *text = read_whole_file(file, &length);
  if (!text) return false;
  const char *cursor = text;
  PemBlock block;
  while (next_pem_block(&cursor, text + length, &block)) {
    use(block);
    xo_no_flags_free(block.der);
  }
  xo_no_flags_free(text);
  return true;
}

// Adds every certificate of a PEM file to the store; the number added.
int add_certificates(HCERTSTORE store, const char *file) {
  // An unreadable file simply counts as 0. A certificate already in the store is accepted through
  // CERT_STORE_ADD_USE_EXISTING and counted too, so a file of duplicates still counts as having
  // yielded certificates.
  int added = 0;
  for_each_pem_block(file, [&](const PemBlock &block) {
    if (strcmp(block.label, "CERTIFICATE") == 0 &&
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, block.der, block.der_length,
                                         CERT_STORE_ADD_USE_EXISTING, nullptr))
      ++added;
  });
  return added;
}

// True when the file or the directory gave at least one certificate. On false an opened but empty
// store may remain in the context; load_settings closes it.
bool load_ca_store(Context *context, const char *ca_file, const char *ca_path) {
  context->ca_store =
      CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (!context->ca_store) return false;
  bool any = false;
  if (ca_file) any = add_certificates(context->ca_store, ca_file) > 0;
  if (ca_path) {
    pf::DirScan scan;
    if (pf::dir_open(&scan, ca_path)) {
      pf::DirEntry entry;
      while (pf::dir_next(&scan, &entry)) {
        // Subdirectories are not searched. Other entries are tried whatever their name, and those
        // without certificates add nothing.
        if (entry.attributes & pf::kAttributeDirectory) continue;
        char path[2 * XO_NAME_SIZE];
        size_t dir_length = strlen(ca_path);
        bool slash =
            dir_length > 0 && (ca_path[dir_length - 1] == '/' || ca_path[dir_length - 1] == '\\');
        // snprintf returns the length it needed, so a result of at least the buffer size means the
        // path was cut; the entry is skipped, since a cut path could name a different file.
        if (snprintf(path, sizeof path, "%s%s%s", ca_path, slash ? "" : "/", entry.name) >=
            static_cast<int>(sizeof path))
          continue;
        if (add_certificates(context->ca_store, path) > 0) any = true;
      }
      pf::dir_close(&scan);
    }
  }
  return any;
}

// ---- the client key

// Reads one DER length at p; the header size, or 0 when malformed.
size_t der_length(const BYTE *p, size_t available, size_t *length_out) {
  // The length is not compared with the bytes that follow it; unwrap_pkcs8 does that. Example: 82
  // 01 0A has two length bytes, giving 0x010A = 266 and a header size of 3.
  if (available < 1) return 0;
  if (p[0] < 0x80) {
    *length_out = p[0];
    return 1;
  }
  size_t bytes = p[0] & 0x7F;
  // A count of 0 is the indefinite form, which DER does not allow; more than four bytes could
  // overflow a 32-bit size_t.
  if (bytes == 0 || bytes > 4 || available < 1 + bytes) return 0;
  size_t length = 0;
  for (size_t i = 0; i < bytes; ++i) length = (length << 8) | p[1 + i];
  *length_out = length;
  return 1 + bytes;
}

// The RSAPrivateKey inside a PrivateKeyInfo (SEQUENCE { version, algorithm, OCTET STRING }),
// which the system does not unwrap itself everywhere; false when the structure is not that.
bool unwrap_pkcs8(const BYTE *der, size_t length, const BYTE **inner, size_t *inner_length) {
  size_t n = 0, h;
  // The tag takes one byte, so lengths are read from the byte after it. For 30 82 04 BD the header
  // size h is 3, n is 1213 and the first field starts at der + 4.
  if (length < 2 || der[0] != 0x30 || (h = der_length(der + 1, length - 1, &n)) == 0) return false;
  const BYTE *p = der + 1 + h;
  const BYTE *end = p + n;
  if (end > der + length) return false;
  // Steps over the version and the algorithm to reach the OCTET STRING. A version of 02 01 00 has
  // h = 1 and n = 1, so p moves on by 3. Anything after the third field is ignored.
  for (int field = 0; field < 3; ++field) {
    if (p + 2 > end) return false;
    BYTE tag = p[0];
    h = der_length(p + 1, static_cast<size_t>(end - p - 1), &n);
    if (h == 0 || p + 1 + h + n > end) return false;
    if (field == 0 && tag != 0x02) return false;  // version
    // The algorithm's identifier is not looked at: a key of another kind gets through here and is
    // refused when decode_rsa_key decodes the content as an RSA key.
    if (field == 1 && tag != 0x30) return false;  // algorithm (RSA is all this back end takes)
    if (field == 2) {
      if (tag != 0x04) return false;
      *inner = p + 1 + h;
      *inner_length = n;
      return true;
    }
    p += 1 + h + n;
  }
  return false;
}

// The client's RSA key as the system's private-key blob (xo_malloc), or null.
BYTE *decode_rsa_key(const PemBlock &block, DWORD *blob_length) {
  // The pointer stays within the block's bytes, either at their start or at the part unwrap_pkcs8
  // found, so nothing is copied before the decode. Other labels give null, which lets a
  // certificate and its key share one file.
  const BYTE *der = block.der;
  size_t length = block.der_length;
  if (strcmp(block.label, "PRIVATE KEY") == 0) {
    if (!unwrap_pkcs8(block.der, block.der_length, &der, &length)) return nullptr;
  } else if (strcmp(block.label, "RSA PRIVATE KEY") != 0) {
    return nullptr;
  }
  // Decoded in two calls: the first yields the blob's size, the second fills it. The result has
  // the layout CryptImportKey takes.
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, der,
                           static_cast<DWORD>(length), 0, nullptr, nullptr, &size))
    return nullptr;
  BYTE *blob = static_cast<BYTE *>(xo_malloc(size, 0));
  if (blob && !CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY,
                                   der, static_cast<DWORD>(length), 0, nullptr, blob, &size)) {
    xo_no_flags_free(blob);
    return nullptr;
  }
  *blob_length = size;
  return blob;
}

// Needs context->client_certificate set already, as the key is compared with it and then attached
// to it. On failure the provider may stay open in the context, for free_context to release with
// its container.
int import_client_key(Context *context, const char *key_file) {
  BYTE *blob = nullptr;
  DWORD blob_length = 0;
  bool readable = for_each_pem_block(key_file, [&](const PemBlock &block) {
    // The first block that decodes as an RSA key wins; later ones are not decoded.
    if (!blob) blob = decode_rsa_key(block, &blob_length);
  });
  if (!readable || !blob) {
    xo_no_flags_free(blob);
    return TLS_SETUP_PRIVATE_KEY_ERROR;
  }
  // The system's TLS finds a client key only in a named container: one of our own, removed
  // again when the connector goes.
  static LONG counter = 0;
  // The counter separates connectors within a process, the process id separates processes, and the
  // tick count helps when an id is reused while an old container remains. CRYPT_NEWKEYSET fails if
  // the name exists. The longest name is well under 64 characters.
  snprintf(context->key_container, sizeof context->key_container, "quarn-tls-%lu-%ld-%llu",
           static_cast<unsigned long>(GetCurrentProcessId()), InterlockedIncrement(&counter),
           static_cast<unsigned long long>(GetTickCount64()));
  int error = TLS_SETUP_PRIVATE_KEY_ERROR;
  HCRYPTKEY key = 0;
  if (CryptAcquireContextA(&context->key_provider, context->key_container, MS_ENHANCED_PROV_A,
                           PROV_RSA_FULL, CRYPT_NEWKEYSET) &&
      CryptImportKey(context->key_provider, blob, blob_length, 0, CRYPT_EXPORTABLE, &key)) {
    // Only the handle goes; the imported key stays in the container, where the export below and
    // the TLS handshake find it.
    CryptDestroyKey(key);
    error = TLS_SETUP_NO_ERROR;
  }
  // The blob is the private key in plain form, so it is wiped before the memory is returned,
  // whether or not the import worked.
  SecureZeroMemory(blob, blob_length);
  xo_no_flags_free(blob);
  if (error != TLS_SETUP_NO_ERROR) return error;

  // The key must be the certificate's: its public half is compared before any handshake.
  DWORD info_length = 0;
  if (!CryptExportPublicKeyInfo(context->key_provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr,
                                &info_length))
    return TLS_SETUP_PRIVATE_KEY_ERROR;
  CERT_PUBLIC_KEY_INFO *info = static_cast<CERT_PUBLIC_KEY_INFO *>(xo_malloc(info_length, 0));
  if (!info) return TLS_SETUP_PRIVATE_KEY_ERROR;
  bool same =
      CryptExportPublicKeyInfo(context->key_provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, info,
                               &info_length) &&
      CertComparePublicKeyInfo(X509_ASN_ENCODING,
                               &context->client_certificate->pCertInfo->SubjectPublicKeyInfo, info);
  xo_no_flags_free(info);
  if (!same) return TLS_SETUP_KEY_MISMATCH;

  // The property takes a wide name. The container name is plain ASCII, so each character can be
  // widened by itself; the loop copies the NUL before it stops.
  wchar_t container[64];
  for (size_t i = 0; i < sizeof container / sizeof container[0]; ++i) {
    container[i] = static_cast<wchar_t>(static_cast<unsigned char>(context->key_container[i]));
    if (!context->key_container[i]) break;
  }
  // Ties the certificate to its key by container, provider and key slot, which is how SChannel
  // gets from the certificate to the private key. These values must match those used for the
  // import above.
  CRYPT_KEY_PROV_INFO provider = {};
  provider.pwszContainerName = container;
  provider.pwszProvName = const_cast<wchar_t *>(MS_ENHANCED_PROV_W);
  provider.dwProvType = PROV_RSA_FULL;
  provider.dwKeySpec = AT_KEYEXCHANGE;
  if (!CertSetCertificateContextProperty(context->client_certificate, CERT_KEY_PROV_INFO_PROP_ID, 0,
                                         &provider))
    return TLS_SETUP_PRIVATE_KEY_ERROR;
  return TLS_SETUP_NO_ERROR;
}

void print_setup_error(int code, const char *file) {
  if (file)
    fprintf(stderr, "SSL error: %s from '%s'\n", tls_setup_error_text(code), file);
  else
    fprintf(stderr, "SSL error: %s\n", tls_setup_error_text(code));
  fflush(stderr);
}

// Having no certificate is a success. Otherwise the certificate must be loaded before the key,
// because import_client_key compares the two.
int load_client_certificate(Context *context, const char *cert_file, const char *key_file) {
  if (!cert_file) return TLS_SETUP_NO_ERROR;  // a key alone is ignored
  for_each_pem_block(cert_file, [&](const PemBlock &block) {
    // Takes the first certificate that parses; further ones in the file are not used.
    if (!context->client_certificate && strcmp(block.label, "CERTIFICATE") == 0)
      context->client_certificate =
          CertCreateCertificateContext(X509_ASN_ENCODING, block.der, block.der_length);
  });
  if (!context->client_certificate) {
    print_setup_error(TLS_SETUP_CERTIFICATE_ERROR, cert_file);
    return TLS_SETUP_CERTIFICATE_ERROR;
  }
  // Without a key file the key is expected in the certificate's own PEM file.
  if (!key_file) key_file = cert_file;
  int error = import_client_key(context, key_file);
  // A mismatch concerns both files, so its message names neither; a key that cannot be loaded is
  // reported with the file it was sought in.
  if (error != TLS_SETUP_NO_ERROR)
    print_setup_error(error, error == TLS_SETUP_PRIVATE_KEY_ERROR ? key_file : nullptr);
  return error;
}

// Maps the OpenSSL-style list ("A:B,C D"); names this back end does not know, and the list's
// operators ("!x", "-x", "+x", "@..."), are passed over.
int load_cipher_list(Context *context, const char *list) {
  // With "!aNULL:AES128-SHA,FOO" the first entry is an operator and the last is unknown, so one
  // suite is allowed.
  const char *p = list;
  while (*p) {
    while (*p == ':' || *p == ',' || *p == ' ') ++p;
    const char *start = p;
    while (*p && *p != ':' && *p != ',' && *p != ' ') ++p;
    // An empty entry arises when separators end the list; p is then at the NUL and the loop ends.
    if (p == start || *start == '!' || *start == '-' || *start == '+' || *start == '@') continue;
    const Suite *suite = suite_by_name(start, static_cast<size_t>(p - start));
    // A repeated name takes another slot, so the list can be longer than the table; entries beyond
    // kMaxSuites are dropped.
    if (suite && context->allowed_count < kMaxSuites)
      context->allowed[context->allowed_count++] = suite;
  }
  // A list that matched nothing must fail: a count of 0 in the context means any suite, so success
  // would lift the restriction the list asked for.
  return context->allowed_count > 0 ? TLS_SETUP_NO_ERROR : TLS_SETUP_CIPHER_ERROR;
}

}  // namespace

const Suite *suite_by_number(uint16_t number) {
  for (const Suite &s : kSuites)
    if (s.number == number) return &s;
  return nullptr;
}

// The name need not be NUL-terminated, as it may point into the middle of a cipher list. Comparing
// lengths first keeps AES128-SHA from matching AES128-SHA256. Case matters.
const Suite *suite_by_name(const char *name, size_t length) {
  for (const Suite &s : kSuites)
    if (strlen(s.name) == length && memcmp(s.name, name, length) == 0) return &s;
  return nullptr;
}

const Suite *suite_by_iana_name(const wchar_t *name) {
  for (const Suite &s : kSuites) {
    // Both strings must end at the same place, so a name that is only the start of another does
    // not match.
    size_t i = 0;
    while (s.iana_name[i] && name[i] == static_cast<wchar_t>(s.iana_name[i])) ++i;
    if (!s.iana_name[i] && !name[i]) return &s;
  }
  return nullptr;
}

// Tries the suites with a MAC first, then the AEAD ones. ECDHE, an RSA key, AES-256 and SHA-384
// fit both kinds: aead 1 gives 0xC030, while 0 and -1 give 0xC028.
const Suite *suite_by_algorithms(ALG_ID exchange, bool ecdsa, ALG_ID cipher, DWORD cipher_bits,
                                 ALG_ID hash, int aead) {
  // The generic AES identifier has no key size, while the table's rows do, so the size is taken
  // from the bit count.
  if (cipher == CALG_AES) cipher = cipher_bits >= 256 ? CALG_AES_256 : CALG_AES_128;
  // AEAD suites report no MAC, or the hash of their PRF.
  for (const Suite &s : kSuites) {
    if (aead == 1 || s.exchange != exchange || s.ecdsa != ecdsa || s.cipher != cipher) continue;
    if (s.hash == hash && hash != 0) return &s;
  }
  for (const Suite &s : kSuites) {
    if (aead == 0) break;
    if (s.exchange != exchange || s.ecdsa != ecdsa || s.cipher != cipher || s.hash != 0) continue;
    // With DHE, an RSA key, AES-256, SHA-384 and aead -1, no MAC suite fits, but the hash equals
    // the PRF's and 0x009F is found.
    ALG_ID prf = s.cipher == CALG_AES_256 ? CALG_SHA_384 : CALG_SHA_256;
    if (hash == 0 || hash == prf) return &s;
  }
  return nullptr;
}

// Checks the cipher list first, before any system object is created, then loads the CA store and
// last the client certificate.
int load_settings(Context *context, const TlsSettings &s) {
  // Clearing comes first so that free_context can run after a failure at any step. Do not call
  // this on a filled context: its handles would be overwritten without being released.
  memset(context, 0, sizeof *context);
  context->verify_peer = s.verify_peer;
  if (s.cipher_list) {
    int error = load_cipher_list(context, s.cipher_list);
    if (error != TLS_SETUP_NO_ERROR) return error;
  }
  // A CA file or path that yields no certificate leaves nothing to verify against: the system's
  // own CAs then serve, as they do without either.
  if ((s.ca_file || s.ca_path) && !load_ca_store(context, s.ca_file, s.ca_path)) {
    CertCloseStore(context->ca_store, 0);
    context->ca_store = nullptr;
  }
  return load_client_certificate(context, s.cert_file, s.key_file);
}

// Works on a partly filled context, and a second call does nothing because the record is cleared
// at the end.
void free_context(Context *context) {
  if (context->client_certificate) CertFreeCertificateContext(context->client_certificate);
  // An open provider means the container was created, even if the key import then failed. The
  // handle is released before the container is deleted by name, so key_container must stay intact
  // until then. Deleting yields no handle that would need releasing.
  if (context->key_provider) {
    CryptReleaseContext(context->key_provider, 0);
    HCRYPTPROV ignored = 0;
    CryptAcquireContextA(&ignored, context->key_container, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                         CRYPT_DELETEKEYSET);
  }
  if (context->ca_store) CertCloseStore(context->ca_store, 0);
  memset(context, 0, sizeof *context);
}

}  // namespace quarn::schannel
