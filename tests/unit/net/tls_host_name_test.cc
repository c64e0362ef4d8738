// The host-name check every TLS back end uses: one table of certificates' names and hosts.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "net/tls_host_name.h"

namespace {

// One row's names in readable form; matches() converts them. A null common_name stands for a
// certificate without one.
struct Certificate {
  // std::string keeps an embedded NUL, which the "NUL inside" row relies on.
  std::vector<std::string> dns;
  std::vector<std::string> ip;  // as text, turned into bytes below
  const char *common_name;
};

// Builds the pointer-and-length form the checker takes and returns its verdict. The entries own
// nothing: they point into c and ip_bytes, which both live until the call is over.
bool matches(const char *host, const Certificate &c) {
  std::vector<quarn::CertificateName> dns, ip;
  std::vector<std::vector<unsigned char>> ip_bytes;
  for (const std::string &name : c.dns)
    dns.push_back({reinterpret_cast<const unsigned char *>(name.data()), name.size()});
  for (const std::string &text : c.ip) {
    // 16 bytes hold either kind of address; the returned length, 4 or 16, tells which it is.
    unsigned char bytes[16];
    size_t length = quarn::parse_ip_address(text.c_str(), bytes);
    // Length 0 means the text did not parse. That would be a mistake in the table, and it is
    // reported here so that it does not pass for a mere mismatch.
    EXPECT_NE(length, 0u) << text;
    ip_bytes.emplace_back(bytes, bytes + length);
  }
  // Done in a second loop, once ip_bytes has stopped growing, so the pointers refer to its final
  // contents.
  for (const auto &bytes : ip_bytes) ip.push_back({bytes.data(), bytes.size()});
  // The common name starts out as null with length 0, meaning absent, and is filled in only when
  // the row has one.
  quarn::CertificateNames names = {dns.data(), dns.size(), ip.data(), ip.size(), {nullptr, 0}};
  if (c.common_name)
    names.common_name = {reinterpret_cast<const unsigned char *>(c.common_name),
                         strlen(c.common_name)};
  return quarn::host_matches_certificate(host, names);
}

// The rows fix these rules: a host that is an address matches IP entries only, by bytes and not by
// spelling; a host name uses the common name only if there are no DNS entries; a wildcard stands
// for exactly one whole left-most label. So "*.quarn.test" covers "db.quarn.test" but neither
// "a.db.quarn.test" nor "quarn.test".
TEST(TlsHostName, MatchesAsTheTableSays) {
  struct Case {
    const char *what;
    Certificate certificate;
    const char *host;
    bool expected;
  } cases[] = {
      {"DNS entry", {{"db.quarn.test"}, {}, nullptr}, "db.quarn.test", true},
      {"DNS entry, other case", {{"DB.Quarn.TEST"}, {}, nullptr}, "db.quarn.test", true},
      {"second DNS entry", {{"a.test", "localhost"}, {}, nullptr}, "localhost", true},
      {"trailing dots", {{"db.quarn.test."}, {}, nullptr}, "db.quarn.test", true},
      {"other name", {{"db.quarn.test"}, {}, nullptr}, "db.quarn.test.evil", false},
      {"suffix only", {{"quarn.test"}, {}, nullptr}, "db.quarn.test", false},
      {"NUL inside",
       {{std::string("db.quarn.test\0.evil", 19)}, {}, nullptr},
       "db.quarn.test",
       false},
      {"CN when no DNS entry", {{}, {}, "localhost"}, "localhost", true},
      {"CN when only IP entries", {{}, {"10.0.0.1"}, "localhost"}, "localhost", true},
      {"CN ignored beside DNS entries", {{"other.test"}, {}, "localhost"}, "localhost", false},
      {"CN of another host", {{}, {}, "db.quarn.test"}, "localhost", false},
      {"no names", {{}, {}, nullptr}, "localhost", false},
      {"wildcard", {{"*.quarn.test"}, {}, nullptr}, "db.quarn.test", true},
      {"wildcard, other case", {{"*.QUARN.test"}, {}, nullptr}, "DB.quarn.TEST", true},
      {"wildcard is one label", {{"*.quarn.test"}, {}, nullptr}, "a.db.quarn.test", false},
      {"wildcard needs a label", {{"*.quarn.test"}, {}, nullptr}, ".quarn.test", false},
      {"wildcard is not the parent", {{"*.quarn.test"}, {}, nullptr}, "quarn.test", false},
      {"wildcard over one label", {{"*.test"}, {}, nullptr}, "quarn.test", false},
      {"wildcard alone", {{"*"}, {}, nullptr}, "localhost", false},
      {"partial wildcard", {{"d*.quarn.test"}, {}, nullptr}, "db.quarn.test", false},
      {"wildcard not left-most", {{"db.*.test"}, {}, nullptr}, "db.quarn.test", false},
      {"wildcard inside a name", {{"local*"}, {}, nullptr}, "localhost", false},
      {"wildcard in CN", {{}, {}, "*.quarn.test"}, "db.quarn.test", true},
      {"IPv4 entry", {{}, {"127.0.0.1"}, nullptr}, "127.0.0.1", true},
      {"IPv4 entry of another", {{}, {"127.0.0.2"}, nullptr}, "127.0.0.1", false},
      {"IPv4 host against DNS text", {{"127.0.0.1"}, {}, nullptr}, "127.0.0.1", false},
      {"IPv4 host against CN", {{}, {}, "127.0.0.1"}, "127.0.0.1", false},
      {"IPv4 host against wildcard", {{"*.0.0.1"}, {}, nullptr}, "127.0.0.1", false},
      {"IPv6 entry", {{}, {"::1"}, nullptr}, "::1", true},
      {"IPv6 entry, long form", {{}, {"0:0:0:0:0:0:0:1"}, nullptr}, "::1", true},
      {"IPv6 entry, other case", {{}, {"2001:db8::a"}, nullptr}, "2001:DB8:0::A", true},
      {"IPv6 with IPv4 tail", {{}, {"::ffff:127.0.0.1"}, nullptr}, "::ffff:7f00:1", true},
      {"IPv4 host, IPv4-mapped entry", {{}, {"::ffff:127.0.0.1"}, nullptr}, "127.0.0.1", false},
      {"IPv6 host, IPv4 entry", {{}, {"127.0.0.1"}, nullptr}, "::1", false},
      {"empty host", {{"localhost"}, {}, "localhost"}, "", false},
  };
  for (const Case &c : cases) EXPECT_EQ(matches(c.host, c.certificate), c.expected) << c.what;
  // A null host must be answered with no match, even with no names at all to compare.
  EXPECT_FALSE(quarn::host_matches_certificate(nullptr, {}));
}

// The strictness matters because a text that parses is compared as an address, and one that does
// not is treated as a name.
TEST(TlsHostName, ParsesAddressesStrictly) {
  struct Case {
    const char *text;
    size_t length;
  } cases[] = {
      {"127.0.0.1", 4},
      {"255.255.255.255", 4},
      {"::", 16},
      {"::1", 16},
      {"1::", 16},
      {"1:2:3:4:5:6:7:8", 16},
      {"::ffff:1.2.3.4", 16},
      {"256.0.0.1", 0},
      {"1.2.3", 0},
      {"1.2.3.4.5", 0},
      {"1.2.3.4 ", 0},
      {"1..2.3", 0},
      {"0127.0.0.1", 0},
      {"localhost", 0},
      {"", 0},
      {":::", 0},
      {"1:2:3:4:5:6:7:8:9", 0},
      {"1::2::3", 0},
      {"12345::", 0},
      {"1:", 0},
      {":1", 0},
      {"1:2:3:4:5:6:7::8", 0},
      {"::1.2.3.4:5", 0},
      {"fe80::1%eth0", 0},
  };
  for (const Case &c : cases) {
    unsigned char bytes[16];
    EXPECT_EQ(quarn::parse_ip_address(c.text, bytes), c.length) << c.text;
  }
}

}  // namespace
