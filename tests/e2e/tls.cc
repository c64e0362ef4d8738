// TLS end to end against quarn-testd, the same matrix on every build: traffic of every size,
// compression, verification of the server's chain and names, client certificates, set-up
// errors, a server that stalls the handshake, and each TLS mode against a server without TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/tls.h"
#include "quarn.h"
#include "tests/e2e/session_support.h"
#include "tests/support/testd.h"

namespace {

using quarn_test::TestCertificates;
using quarn_test::TestServer;
using session_e2e::Handle;

// Paths for both ends of a connection come from here: server_path for the files a test server is
// started with, client_path for the files the client handle loads.
const TestCertificates &certs() { return TestCertificates::get(); }

// A server offering TLS with one of the made server certificates (and more flags).
std::vector<std::string> tls_server(const std::string &cert, std::vector<std::string> more = {}) {
  // Whatever certificate is named, the key is server-key.pem, so a new server certificate must be
  // made for that key.
  std::vector<std::string> args = {"--tls-cert", certs().server_path(cert), "--tls-key",
                                   certs().server_path("server-key.pem")};
  // Extra flags go after the certificate and key, in the order given; an empty list adds nothing.
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Settings of one connection, for connect_tls. The four file fields hold bare names that
// connect_tls resolves through client_path, while cipher is passed on as it stands. The test
// tables fill this with designated initializers, which must follow the declaration order, so
// moving a field breaks them.
struct Tls {
  const char *key = nullptr, *cert = nullptr, *ca = nullptr, *capath = nullptr, *cipher = nullptr;
  // DEFAULT stands for no choice: connect_tls then leaves QUARN_OPT_SSL_MODE unset, and the
  // library's own default decides.
  uint32_t mode = QUARN_SSL_MODE_DEFAULT;
  bool verify_option = false;
  bool compress = false;
};

// Connects a new handle over TCP to host:port with the TLS settings; the handle is connected
// when quarn_real_connect succeeded.
Handle connect_tls(const TestServer &server, const char *host, const Tls &tls, bool *connected) {
  // Each call starts from a new handle, so no setting or error of an earlier case carries over.
  Handle h = session_e2e::new_handle();
  // TCP is asked for outright, so a case with host "localhost" does not depend on how the library
  // would reach that name by itself. The 10 is the connect time-out in seconds.
  uint32_t protocol = QUARN_PROTOCOL_TCP, timeout = 10;
  quarn_options(h.get(), QUARN_OPT_PROTOCOL, &protocol);
  quarn_options(h.get(), QUARN_OPT_CONNECT_TIMEOUT, &timeout);
  // Gives a heap string with the full path, or null for a field left unset; the unique_ptrs below
  // take ownership.
  auto file = [](const char *name) {
    return name ? new std::string(certs().client_path(name)) : nullptr;
  };
  // These strings live until the function returns, so the pointers handed to quarn_ssl_set stay
  // valid through quarn_real_connect as well.
  std::unique_ptr<std::string> key(file(tls.key)), cert(file(tls.cert)), ca(file(tls.ca)),
      capath(file(tls.capath));
  // An unset file must reach quarn_ssl_set as a null pointer, not as an empty path.
  auto c = [](const std::unique_ptr<std::string> &s) { return s ? s->c_str() : nullptr; };
  // With none of the five set, quarn_ssl_set is not called at all, which is what the rows without
  // settings test: a handle whose TLS settings were not touched.
  if (tls.key || tls.cert || tls.ca || tls.capath || tls.cipher)
    quarn_ssl_set(h.get(), c(key), c(cert), c(ca), c(capath), tls.cipher);
  if (tls.mode != QUARN_SSL_MODE_DEFAULT) quarn_options(h.get(), QUARN_OPT_SSL_MODE, &tls.mode);
  if (tls.verify_option) {
    char on = 1;
    quarn_options(h.get(), QUARN_OPT_SSL_VERIFY_SERVER_CERT, &on);
  }
  if (tls.compress) quarn_options(h.get(), QUARN_OPT_COMPRESS, nullptr);
  *connected =
      quarn_real_connect(h.get(), host, "root", "", "test", server.port(), nullptr, 0) != nullptr;
  // The handle is returned after a failed connect too, because the callers read quarn_errno and
  // quarn_error from it.
  return h;
}

// Common set-up of the TLS tests. A skip or a fatal failure in SetUp keeps the test body from
// running, so the bodies can rely on TLS being built in and on the certificates being there.
class TlsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
#if QUARN_TEST_TLS_NONE
    // GTEST_SKIP returns from SetUp, so in such a build the certificates are not even asked for.
    GTEST_SKIP() << "built without TLS";
#endif
    ASSERT_TRUE(certs().ok()) << certs().error();
  }
};

TEST_F(TlsEndToEnd, QueriesLargeResultsAndCompressionOverTls) {
  TestServer server(tls_server("server-dns.pem"));
  ASSERT_TRUE(server.ok()) << server.error();
  // Both passes use the same server; only the client's compress setting differs between them.
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    Tls tls;
    tls.mode = QUARN_SSL_MODE_REQUIRED;  // TLS without verification
    tls.compress = compress;
    bool connected = false;
    Handle h = connect_tls(server, "127.0.0.1", tls, &connected);
    ASSERT_TRUE(connected) << quarn_error(h.get());
    const char *cipher = quarn_get_ssl_cipher(h.get());
    // A null cipher name means the connection is plain, as EachModeAgainstAServerWithoutTls
    // expects, so this proves that TLS is in use. It is fatal because strlen below needs a real
    // string.
    ASSERT_NE(cipher, nullptr);
    EXPECT_GT(strlen(cipher), 0u);
    EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT 41 + 1"), "42");
    // 20 MB in one value: many TLS records, read through the read-ahead buffer and around it.
    std::string big = session_e2e::value_of(h.get(), "SELECT REPEAT('tls', 7000000)");
    // 7000000 repeats of 3 bytes make 21000000. The check is fatal because the comparisons below
    // index from the start and the end; with fewer than 3 bytes, size() - 3 would wrap around.
    ASSERT_EQ(big.size(), 21000000u);
    EXPECT_EQ(big.compare(0, 6, "tlstls"), 0);
    EXPECT_EQ(big.compare(big.size() - 3, 3, "tls"), 0);
    // 5 MB sent in one query, and a few small ones after it, in step.
    std::string query = "SELECT OCTET_LENGTH('" + std::string(5 * 1024 * 1024, 'q') + "')";
    // The reply is the length the server counted, 5242880, so it shows that the whole literal
    // arrived.
    EXPECT_EQ(session_e2e::value_of(h.get(), query), std::to_string(5 * 1024 * 1024));
    // Sizes around one TLS record (16384 bytes of data) and the 9 KB once seen to hang, both
    // ways, each followed by a small exchange that must still be in step.
    for (size_t size : {1u, 9000u, 9216u, 16370u, 16384u, 16385u, 32768u, 100000u}) {
      SCOPED_TRACE(size);
      std::string text(size, 'm');
      // Client to server: the SQL puts 23 bytes around the value, so size 16370 makes 16393 bytes
      // of query text, already more than one record holds when compression is off.
      EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT OCTET_LENGTH('" + text + "')"),
                std::to_string(size));
      // Server to client: the query is short and the value comes back whole, so its content is
      // compared and not just its length.
      EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT REPEAT('m', " + std::to_string(size) + ")"),
                text);
      EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT 5"), "5");
    }
  }
}

TEST_F(TlsEndToEnd, VerificationAcceptsTheRightNamesAndRefusesTheRest) {
  struct Case {
    const char *what;
    const char *server_cert;
    // Serves both as the address to connect to and as the name the certificate is held against.
    const char *host;
    Tls tls;
    bool accepted;
  } cases[] = {
      {"CN only",
       "server-cn.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       true},
      {"DNS entry",
       "server-dns.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       true},
      {"IP entry",
       "server-ip.pem",
       "127.0.0.1",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       true},
      {"verify option",
       "server-dns.pem",
       "localhost",
       {.ca = "ca.pem", .verify_option = true},
       true},
      {"CA directory",
       "server-dns.pem",
       "localhost",
       {.capath = "ca-dir", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       true},
      {"VERIFY_CA skips names",
       "server-cn-not-dns.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_CA},
       true},
      {"verification off",
       "server-other-ca.pem",
       "localhost",
       {.mode = QUARN_SSL_MODE_REQUIRED},
       true},
      {"DNS name, IP host",
       "server-dns.pem",
       "127.0.0.1",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       false},
      {"IP entry, name host",
       "server-ip.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       false},
      {"CN right, DNS wrong",
       "server-cn-not-dns.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       false},
      {"wildcard misuse, name",
       "server-wildcard.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       false},
      {"wildcard misuse, IP",
       "server-wildcard.pem",
       "127.0.0.1",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY},
       false},
      {"expired",
       "server-expired.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_CA},
       false},
      {"wrong CA",
       "server-other-ca.pem",
       "localhost",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_CA},
       false},
      {"wrong CA, CA given", "server-other-ca.pem", "localhost", {.ca = "ca.pem"}, false},
      {"wrong CA, verify option",
       "server-other-ca.pem",
       "localhost",
       {.ca = "ca.pem", .verify_option = true},
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The certificate is a start-up argument of the server, so each row needs a server of its own.
    TestServer server(tls_server(c.server_cert));
    ASSERT_TRUE(server.ok()) << server.error();
    bool connected = false;
    Handle h = connect_tls(server, c.host, c.tls, &connected);
    // Not fatal, so one wrong row does not hide the results of those after it.
    EXPECT_EQ(connected, c.accepted) << quarn_error(h.get());
    // Both conditions are needed: a row that should have been accepted but was refused has no
    // connection to query.
    if (c.accepted && connected) {
      EXPECT_NE(quarn_get_ssl_cipher(h.get()), nullptr);
      EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT 7"), "7");
    }
    if (!c.accepted) {
      // The error code matters as much as the refusal: a connect that failed for another reason,
      // such as an unreachable port, must not count as a rejected certificate.
      EXPECT_EQ(quarn_errno(h.get()), uint32_t{CERR_SSL_CONNECTION_ERROR}) << quarn_error(h.get());
    }
  }
}

TEST_F(TlsEndToEnd, ClientCertificatesAndSetUpErrors) {
  // One server serves all rows; with --tls-client-ca it asks the client for a certificate, so the
  // rows differ only in what the client brings.
  TestServer server(
      tls_server("server-dns.pem", {"--tls-client-ca", certs().server_path("ca.pem")}));
  ASSERT_TRUE(server.ok()) << server.error();
  // Rows come in three kinds: accepted; refused with setup_error 0, where either of two client
  // errors will do; and refused with a TLS_SETUP code, which is compared exactly.
  struct Case {
    const char *what;
    Tls tls;
    bool accepted;
    int setup_error;  // of the connector, when it could not be made
  } cases[] = {
      {"certificate and PKCS#8 key",
       {.key = "client-key.pem", .cert = "client.pem", .ca = "ca.pem"},
       true,
       0},
      {"certificate and PKCS#1 key",
       {.key = "client-key-rsa.pem", .cert = "client.pem", .ca = "ca.pem"},
       true,
       0},
      {"key inside the certificate file", {.cert = "client-combined.pem", .ca = "ca.pem"}, true, 0},
      {"no client certificate", {.ca = "ca.pem"}, false, 0},
      {"certificate unreadable",
       {.key = "client-key.pem", .cert = "no-such.pem", .ca = "ca.pem"},
       false,
       TLS_SETUP_CERTIFICATE_ERROR},
      {"key unreadable",
       {.key = "no-such.pem", .cert = "client.pem", .ca = "ca.pem"},
       false,
       TLS_SETUP_PRIVATE_KEY_ERROR},
      {"no key at all", {.cert = "client.pem", .ca = "ca.pem"}, false, TLS_SETUP_PRIVATE_KEY_ERROR},
      {"ciphers of nothing known",
       {.key = "client-key.pem",
        .cert = "client.pem",
        .ca = "ca.pem",
        .cipher = "NO-SUCH-CIPHER:ALSO-NONE"},
       false,
       TLS_SETUP_CIPHER_ERROR},
      {"CA file unreadable",
       {.key = "client-key.pem", .cert = "client.pem", .ca = "no-such.pem"},
       false,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // GoogleTest allows one stderr capture at a time, so it must be ended by GetCapturedStderr
    // before the next row begins; keep any early return out of the lines between.
    testing::internal::CaptureStderr();
    bool connected = false;
    Handle h = connect_tls(server, "localhost", c.tls, &connected);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(connected, c.accepted) << quarn_error(h.get());
    if (connected) {
      // The query also needs a read after the handshake, where a late refusal of the client
      // certificate would show.
      EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT 7"), "7");
    }
    // A client certificate the server wants but does not get may only show after the
    // handshake (TLS 1.3): then the first read fails.
    if (!c.accepted && c.setup_error == 0) {
      EXPECT_TRUE(quarn_errno(h.get()) == CERR_SSL_CONNECTION_ERROR ||
                  quarn_errno(h.get()) == CERR_SERVER_LOST)
          << quarn_error(h.get());
    }
    if (c.setup_error != 0) {
      EXPECT_EQ(quarn_errno(h.get()), uint32_t{CERR_SSL_CONNECTION_ERROR});
      // The call takes no handle, so the code is read here, before the next row connects.
      EXPECT_EQ(quarn::tls_last_setup_error(), c.setup_error);
    }
    if (c.setup_error == TLS_SETUP_CERTIFICATE_ERROR) {
      // The match stops at the opening quote, so the path, which depends on the machine, is left
      // out of it.
      EXPECT_NE(printed.find("SSL error: Unable to get certificate from '"), std::string::npos)
          << printed;
    }
  }
}

TEST_F(TlsEndToEnd, AKeyOfAnotherCertificateIsRefusedBeforeTheHandshake) {
  // A client that went on to the handshake would meet the stall and, by the time-out test below,
  // end with the same CERR_SSL_CONNECTION_ERROR. The set-up code checked at the end is what tells
  // the two apart.
  TestServer server(tls_server("server-dns.pem", {"--tls-stall"}));  // no handshake is needed
  ASSERT_TRUE(server.ok()) << server.error();
  testing::internal::CaptureStderr();
  bool connected = false;
  Handle h =
      connect_tls(server, "localhost", {.key = "other-key.pem", .cert = "client.pem"}, &connected);
  // Called to end the capture; the text itself is not checked.
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(connected);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t{CERR_SSL_CONNECTION_ERROR});
  // OpenSSL already refuses the key as it loads it; the check of the pair reports code 3.
  int error = quarn::tls_last_setup_error();
  EXPECT_TRUE(error == TLS_SETUP_PRIVATE_KEY_ERROR || error == TLS_SETUP_KEY_MISMATCH) << error;
}

TEST_F(TlsEndToEnd, CipherListsAreKeptAndTheSuiteIsNamedAlike) {
  TestServer server(tls_server("server-dns.pem", {"--tls-ciphers", "ECDHE-RSA-AES128-GCM-SHA256"}));
  ASSERT_TRUE(server.ok()) << server.error();
  bool connected = false;
  Handle h =
      connect_tls(server, "localhost", {.cipher = "ECDHE-RSA-AES128-GCM-SHA256"}, &connected);
  ASSERT_TRUE(connected) << quarn_error(h.get());
  // The match is exact, so the name must come in OpenSSL's spelling and not in the standard's
  // TLS_ECDHE_RSA_WITH_ form.
  EXPECT_STREQ(quarn_get_ssl_cipher(h.get()), "ECDHE-RSA-AES128-GCM-SHA256");
  // A suite outside the client's list is never used, whatever the server picks.
  Handle refused =
      connect_tls(server, "localhost", {.cipher = "ECDHE-RSA-AES256-GCM-SHA384"}, &connected);
  // The server offers only the AES128 suite and this client only the AES256 one, so they share
  // none. connect_tls writes the flag on every call, so the true of the first connection does not
  // linger.
  EXPECT_FALSE(connected);
  EXPECT_EQ(quarn_errno(refused.get()), uint32_t{CERR_SSL_CONNECTION_ERROR});
}

TEST_F(TlsEndToEnd, AStalledHandshakeEndsWithinTheConnectTimeOut) {
  TestServer server(tls_server("server-dns.pem", {"--tls-stall"}));
  ASSERT_TRUE(server.ok()) << server.error();
  // The handle is set up by hand because connect_tls fixes the time-out at 10 seconds and this
  // test wants 2.
  Handle h = session_e2e::new_handle();
  uint32_t protocol = QUARN_PROTOCOL_TCP, timeout = 2, mode = QUARN_SSL_MODE_REQUIRED;
  quarn_options(h.get(), QUARN_OPT_PROTOCOL, &protocol);
  quarn_options(h.get(), QUARN_OPT_CONNECT_TIMEOUT, &timeout);
  quarn_options(h.get(), QUARN_OPT_SSL_MODE, &mode);
  // A steady clock, so a change of the system time cannot distort the measured wait.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(quarn_real_connect(h.get(), "127.0.0.1", "root", "", "test", server.port(), nullptr, 0),
            nullptr);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(quarn_errno(h.get()), uint32_t{CERR_SSL_CONNECTION_ERROR});
  // The limit is fifteen times the time-out, which leaves room for a slow machine; it does not
  // check that the wait took 2 seconds.
  EXPECT_LT(seconds, 30.0) << "bounded by the connect time-out, not left to hang";
}

TEST_F(TlsEndToEnd, EachModeAgainstAServerWithoutTls) {
  TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  // Used only after the table, for the one case that needs a server with TLS on offer.
  TestServer tls_offered(tls_server("server-dns.pem"));
  ASSERT_TRUE(tls_offered.ok()) << tls_offered.error();
  // The first two rows leave the mode at DEFAULT, so despite their labels no mode is set on the
  // handle. The last three show that the verify option outweighs the mode: without TLS the connect
  // is refused even under DISABLED.
  struct Case {
    const char *what;
    Tls tls;
    bool accepted;
  } cases[] = {
      {"PREFERRED without settings", {}, true},
      {"PREFERRED with a CA", {.ca = "ca.pem"}, true},
      {"DISABLED", {.ca = "ca.pem", .mode = QUARN_SSL_MODE_DISABLED}, true},
      {"REQUIRED", {.mode = QUARN_SSL_MODE_REQUIRED}, false},
      {"VERIFY_CA", {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_CA}, false},
      {"VERIFY_IDENTITY", {.ca = "ca.pem", .mode = QUARN_SSL_MODE_VERIFY_IDENTITY}, false},
      {"verify option", {.ca = "ca.pem", .verify_option = true}, false},
      {"verify option, PREFERRED",
       {.ca = "ca.pem", .mode = QUARN_SSL_MODE_PREFERRED, .verify_option = true},
       false},
      {"verify option, DISABLED", {.mode = QUARN_SSL_MODE_DISABLED, .verify_option = true}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bool connected = false;
    Handle h = connect_tls(server, "localhost", c.tls, &connected);
    EXPECT_EQ(connected, c.accepted) << quarn_error(h.get());
    if (connected) {
      // An accepted connection here must be plain, and the null cipher name is how the library
      // says so.
      EXPECT_EQ(quarn_get_ssl_cipher(h.get()), nullptr);
      EXPECT_EQ(session_e2e::value_of(h.get(), "SELECT 7"), "7");
    } else {
      EXPECT_EQ(quarn_errno(h.get()), uint32_t{CERR_SSL_CONNECTION_ERROR}) << quarn_error(h.get());
    }
  }
  // DISABLED never switches, even when the server offers TLS and settings are given.
  bool connected = false;
  Handle plain = connect_tls(tls_offered, "localhost",
                             {.ca = "ca.pem", .mode = QUARN_SSL_MODE_DISABLED}, &connected);
  ASSERT_TRUE(connected) << quarn_error(plain.get());
  // This server could have done TLS, so a null name here comes from the mode and not from what the
  // server lacks.
  EXPECT_EQ(quarn_get_ssl_cipher(plain.get()), nullptr);
}

}  // namespace
