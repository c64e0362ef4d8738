// The check of a server certificate's names against the host the client connected to, shared
// by every TLS back end: each back end lists the certificate's names, this file decides.
#pragma once

#include <stddef.h>

namespace quarn {

// One name of a certificate as its bytes (not NUL-terminated; may hold anything).
struct CertificateName {
  const unsigned char *bytes;
  size_t length;
};

// The names a certificate gives for its holder: the DNS names and IP addresses (4 or 16 raw
// bytes) of its subject-alternative-name extension, and its subject's common name (null bytes
// when there is none).
struct CertificateNames {
  const CertificateName *dns_names;
  size_t dns_count;
  const CertificateName *ip_addresses;
  size_t ip_count;
  CertificateName common_name;
};

// True when the certificate names host. A host written as an IPv4 or IPv6 address matches only
// an IP address entry of the same address. A host name matches a DNS entry without regard to
// letter case, where a "*" standing as the whole left-most label of an entry with at least two
// more labels stands for exactly one non-empty label; the common name is consulted only when
// the certificate has no DNS entry at all.
bool host_matches_certificate(const char *host, const CertificateNames &names);

// Parses a textual IPv4 (dotted quad, four decimal parts) or IPv6 address into out (16 bytes
// of room); returns 4 or 16, or 0 when the text is not an address.
size_t parse_ip_address(const char *text, unsigned char out[16]);

}  // namespace quarn
