// The host-name check of server certificates, independent of the TLS library in use.
#include "net/tls_host_name.h"

#include <string.h>

namespace quarn {

namespace {

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool equal_ignoring_case(const unsigned char *a, const unsigned char *b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Parses up to four decimal parts separated by dots; each part 0..255 without a sign.
size_t parse_ipv4(const char *text, size_t length, unsigned char out[4]) {
  size_t part = 0, i = 0;
  while (part < 4) {
    size_t digits = 0;
    unsigned value = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return 0;
    out[part++] = static_cast<unsigned char>(value);
    if (part == 4) break;
    if (i >= length || text[i] != '.') return 0;
    ++i;
  }
  return i == length ? 4 : 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight groups of up to four hex digits, one "::" for a run of zero groups, and an IPv4 tail in
// place of the last two groups.
size_t parse_ipv6(const char *text, size_t length, unsigned char out[16]) {
  unsigned char groups[16];
  size_t count = 0;  // bytes filled
  long gap = -1;     // byte offset of "::"
  size_t i = 0;
  if (length >= 2 && text[0] == ':' && text[1] == ':') {
    gap = 0;
    i = 2;
  } else if (length > 0 && text[0] == ':') {
    return 0;
  }
  while (i < length) {
    if (count == 16) return 0;
    // An IPv4 tail: digits up to a dot.
    size_t j = i;
    while (j < length && text[j] != ':' && text[j] != '.') ++j;
    if (j < length && text[j] == '.') {
      if (count > 12) return 0;
      if (parse_ipv4(text + i, length - i, groups + count) != 4) return 0;
      count += 4;
      i = length;
      break;
    }
    unsigned value = 0;
    size_t digits = 0;
    while (i < length && hex_value(text[i]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(text[i]));
      ++i;
      if (++digits > 4) return 0;
    }
    if (digits == 0) return 0;
    groups[count++] = static_cast<unsigned char>(value >> 8);
    groups[count++] = static_cast<unsigned char>(value);
    if (i == length) break;
    if (text[i] != ':') return 0;
    ++i;
    if (i < length && text[i] == ':') {
      if (gap >= 0) return 0;
      gap = static_cast<long>(count);
      ++i;
    } else if (i == length) {
      return 0;  // a trailing single colon
    }
  }
  if (gap < 0) {
    if (count != 16) return 0;
    memcpy(out, groups, 16);
    return 16;
  }
  if (count > 14) return 0;  // "::" stands for at least one zero group
  size_t tail = count - static_cast<size_t>(gap);
  memset(out, 0, 16);
  memcpy(out, groups, static_cast<size_t>(gap));
  memcpy(out + 16 - tail, groups + gap, tail);
  return 16;
}

// One DNS name of a certificate against a host name; both may end in one dot.
bool dns_name_matches(const unsigned char *host, size_t host_length, CertificateName pattern) {
  const unsigned char *p = pattern.bytes;
  size_t n = pattern.length;
  if (p == nullptr || n == 0 || memchr(p, '\0', n) != nullptr) return false;
  if (host_length > 0 && host[host_length - 1] == '.') --host_length;
  if (n > 0 && p[n - 1] == '.') --n;
  if (host_length == 0 || n == 0) return false;
  if (n >= 2 && p[0] == '*' && p[1] == '.') {
    // The rest must hold at least two labels ("*.com" names no one host), and no more stars.
    const unsigned char *rest = p + 1;  // ".example.com"
    size_t rest_length = n - 1;
    if (memchr(rest, '*', rest_length) != nullptr) return false;
    if (memchr(rest + 1, '.', rest_length - 1) == nullptr) return false;
    const unsigned char *dot = static_cast<const unsigned char *>(memchr(host, '.', host_length));
    if (dot == nullptr || dot == host) return false;  // the star stands for a non-empty label
    size_t host_rest = host_length - static_cast<size_t>(dot - host);
    return host_rest == rest_length && equal_ignoring_case(dot, rest, rest_length);
  }
  if (memchr(p, '*', n) != nullptr) return false;  // a star anywhere else matches nothing
  return n == host_length && equal_ignoring_case(p, host, n);
}

}  // namespace

size_t parse_ip_address(const char *text, unsigned char out[16]) {
  size_t length = strlen(text);
  if (memchr(text, ':', length) != nullptr) return parse_ipv6(text, length, out);
  return parse_ipv4(text, length, out);
}

bool host_matches_certificate(const char *host, const CertificateNames &names) {
  if (host == nullptr || *host == '\0') return false;
  unsigned char address[16];
  size_t address_length = parse_ip_address(host, address);
  if (address_length != 0) {
    for (size_t i = 0; i < names.ip_count; ++i) {
      const CertificateName &entry = names.ip_addresses[i];
      if (entry.length == address_length && memcmp(entry.bytes, address, address_length) == 0)
        return true;
    }
    return false;
  }
  const unsigned char *h = reinterpret_cast<const unsigned char *>(host);
  size_t host_length = strlen(host);
  if (names.dns_count > 0) {
    for (size_t i = 0; i < names.dns_count; ++i)
      if (dns_name_matches(h, host_length, names.dns_names[i])) return true;
    return false;
  }
  return dns_name_matches(h, host_length, names.common_name);
}

}  // namespace quarn
