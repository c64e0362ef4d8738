// TLS on a socket transport against an in-process TLS server with a freshly made certificate:
// the handshake, traffic, the certificate check, the factory's errors and a failed handshake.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/deadline.h"
#include "net/tls.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "tests/support/test_paths.h"

// These tests drive the OpenSSL back end against an in-process OpenSSL server.
#if QUARN_TEST_TLS_OPENSSL
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "tests/support/self_signed_certificate.h"

namespace {

namespace pf = quarn::platform;

// The handshake under a deadline, as a connect runs it, so that a broken peer cannot hang a test.
int tls_connect_within_30s(TLS_CONNECTOR *connector, VIO *vio) {
  vio_set_deadline(vio, quarn::deadline_after_seconds(30));
  const int result = tls_connect(connector, vio);
  vio_set_deadline(vio, 0);
  return result;
}

// A file name in the temporary directory of this run alone: test programs of other builds may
// run at the same time and would overwrite each other's certificates.
std::string temp_file(const std::string &name) {
  static const std::string run =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  return testing::TempDir() + name + "_" + run;
}

// A self-signed certificate for the subject /O=quarn/CN=<common_name>/OU=tests, in PEM files.
struct Credentials {
  std::string cert_file, key_file;
  Credentials(const std::string &stem, const char *common_name) {
    const quarn::test::SelfSignedCertificate made(
        {{"O", "quarn"}, {"CN", common_name}, {"OU", "tests"}});
    cert_file = temp_file(stem + "_cert.pem");
    key_file = temp_file(stem + "_key.pem");
    FILE *f = fopen(cert_file.c_str(), "w");
    PEM_write_X509(f, made.cert);
    fclose(f);
    f = fopen(key_file.c_str(), "w");
    PEM_write_PrivateKey(f, made.key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
  }
  ~Credentials() {
    remove(cert_file.c_str());
    remove(key_file.c_str());
  }
};

// Built on the first call and shared by the tests and the peer threads; initialising a local
// static is thread-safe. The files stay until the program exits.
const Credentials &server_credentials() {
  static const Credentials credentials("quarn_tls_server", "db.quarn.test");
  return credentials;
}

// The far end of a loopback pair as a TLS server that echoes one message.
class TlsPeer {
 public:
  // close_after_handshake: the server goes away as soon as the handshake is done.
  explicit TlsPeer(bool speak_tls = true, bool close_after_handshake = false) {
    xo_socket pair[2];
    EXPECT_EQ(pf::socket_loopback_pair(pair), 0);
    client_ = pair[0];
    server_ = pair[1];
    thread_ = std::thread(
        [this, speak_tls, close_after_handshake] { serve(speak_tls, close_after_handshake); });
  }
  ~TlsPeer() {
    finish();
    if (server_ != XO_INVALID_SOCKET) pf::socket_close(server_);
  }
  xo_socket client() const { return client_; }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void serve(bool speak_tls, bool close_after_handshake) {
    if (!speak_tls) {
      pf::socket_send(server_, "not a TLS server\n", 17);
      pf::socket_shutdown(server_);
      return;
    }
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, server_credentials().cert_file.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, server_credentials().key_file.c_str(), SSL_FILETYPE_PEM);
    SSL *ssl = SSL_new(context);
    SSL_set_fd(ssl, static_cast<int>(server_));
    if (SSL_accept(ssl) == 1 && close_after_handshake) {
      SSL_free(ssl);
      SSL_CTX_free(context);
      pf::socket_close(server_);
      server_ = XO_INVALID_SOCKET;
      return;
    }
    if (SSL_accept(ssl) == 1) {
      char buffer[256];
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n > 0) SSL_write(ssl, buffer, n);
      SSL_read(ssl, buffer, sizeof buffer);  // until the client goes away
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
  xo_socket client_ = XO_INVALID_SOCKET, server_ = XO_INVALID_SOCKET;
  std::thread thread_;
};

TEST(Tls, HandshakeTurnsTheSocketTransportIntoATlsTransport) {
  const Credentials &server = server_credentials();
  TLS_CONNECTOR *connector =
      new_tls_connector(nullptr, nullptr, server.cert_file.c_str(), nullptr, nullptr);
  ASSERT_NE(connector, nullptr);
  TlsPeer peer;
  VIO *vio = vio_new_socket(peer.client(), VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  ASSERT_EQ(tls_connect_within_30s(connector, vio), 0);
  EXPECT_EQ(vio_type(vio), VIO_TYPE_TLS);
  EXPECT_NE(vio->read_buffer, nullptr) << "TLS reads go through a read-ahead buffer";
  EXPECT_STREQ(vio_description(vio), "");
  EXPECT_NE(vio->tls_connection, nullptr);

  const unsigned char message[] = "ping through TLS";
  ASSERT_EQ(vio->vio_write(vio, message, sizeof message), sizeof message);
  unsigned char echo[sizeof message];
  size_t got = 0;
  while (got < sizeof echo) {
    size_t n = vio->vio_read(vio, echo + got, sizeof echo - got);
    ASSERT_GT(static_cast<int32_t>(n), 0);
    got += n;
  }
  EXPECT_EQ(memcmp(echo, message, sizeof message), 0);

  // The certificate names exactly its common name; other names and other cases do not match.
  EXPECT_EQ(tls_verify_server_cert(vio, "db.quarn.test"), 0);
  EXPECT_EQ(tls_verify_server_cert(vio, "quarn.test"), 1);
  EXPECT_EQ(tls_verify_server_cert(vio, "db.quarn.test.evil"), 1);
  EXPECT_EQ(tls_verify_server_cert(vio, nullptr), 1);

  xo_bool was_blocking = 0;
  EXPECT_EQ(vio->vio_set_blocking(vio, 0, &was_blocking), 1);
  EXPECT_TRUE(was_blocking);
  EXPECT_TRUE(vio->vio_is_blocking(vio));

  QUARN *handle = quarn_init(nullptr);
  EXPECT_EQ(quarn_get_ssl_cipher(handle), nullptr);
  handle->net.vio = vio;
  const char *cipher = quarn_get_ssl_cipher(handle);
  ASSERT_NE(cipher, nullptr);
  EXPECT_GT(strlen(cipher), 0u);
  handle->net.vio = nullptr;
  quarn_close(handle);

  vio->vio_free(vio);
  free_tls_connector(connector);
}

// A server that has gone must give the writer an error, never end the application with
// SIGPIPE (which the socket BIO's plain write would raise).
TEST(Tls, WritingToAServerThatHasGoneFailsWithoutASignal) {
  TLS_CONNECTOR *connector = new_tls_connector(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(connector, nullptr);
  TlsPeer peer(true, true);
  VIO *vio = vio_new_socket(peer.client(), VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  ASSERT_EQ(tls_connect_within_30s(connector, vio), 0);
  peer.finish();
  std::string block(1 << 20, 'x');
  bool failed = false;
  for (int i = 0; i < 64 && !failed; ++i)
    failed = static_cast<int32_t>(vio->vio_write(
                 vio, reinterpret_cast<const unsigned char *>(block.data()), block.size())) <= 0;
  EXPECT_TRUE(failed);
  vio->vio_free(vio);
  free_tls_connector(connector);
}

TEST(Tls, FailedHandshakeLeavesTheSocketTransport) {
  TLS_CONNECTOR *connector = new_tls_connector(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(connector, nullptr);
  TlsPeer peer(false);
  VIO *vio = vio_new_socket(peer.client(), VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  xo_bool was_blocking = 1;
  ASSERT_EQ(vio->vio_set_blocking(vio, 0, &was_blocking), 0);
  EXPECT_EQ(tls_connect_within_30s(connector, vio), 1);
  EXPECT_EQ(vio_type(vio), VIO_TYPE_TCPIP);
  EXPECT_EQ(vio->tls_connection, nullptr);
  EXPECT_FALSE(vio->vio_is_blocking(vio)) << "the earlier mode comes back";
  EXPECT_EQ(tls_verify_server_cert(vio, "db.quarn.test"), 1);
  vio->vio_free(vio);
  free_tls_connector(connector);
}

TEST(Tls, VerifyingAgainstAnotherAuthorityFailsTheHandshake) {
  Credentials other("quarn_tls_other", "db.quarn.test");
  TLS_CONNECTOR *connector =
      new_tls_connector(nullptr, nullptr, other.cert_file.c_str(), nullptr, nullptr);
  ASSERT_NE(connector, nullptr);
  TlsPeer peer;
  VIO *vio = vio_new_socket(peer.client(), VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  EXPECT_EQ(tls_connect_within_30s(connector, vio), 1);
  EXPECT_EQ(vio_type(vio), VIO_TYPE_TCPIP);
  vio->vio_free(vio);  // closing the socket ends the peer's handshake
  free_tls_connector(connector);
}

TEST(Tls, FactoryErrors) {
  const Credentials &server = server_credentials();
  struct Case {
    const char *name;
    const char *key, *cert, *cipher;
    int expected;
  };
  std::string missing = temp_file("quarn_no_such_file.pem");
  Credentials other("quarn_tls_mismatch", "x");
  const Case cases[] = {
      {"certificate cannot be loaded", nullptr, missing.c_str(), nullptr,
       TLS_SETUP_CERTIFICATE_ERROR},
      {"key cannot be loaded", missing.c_str(), server.cert_file.c_str(), nullptr,
       TLS_SETUP_PRIVATE_KEY_ERROR},
      // The TLS library already refuses a key that does not fit when loading it.
      {"key of another certificate", other.key_file.c_str(), server.cert_file.c_str(), nullptr,
       TLS_SETUP_PRIVATE_KEY_ERROR},
      {"no usable cipher", nullptr, nullptr, "NO-SUCH-CIPHER", TLS_SETUP_CIPHER_ERROR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    TLS_CONNECTOR *connector = new_tls_connector(c.key, c.cert, nullptr, nullptr, c.cipher);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(connector, nullptr);
    EXPECT_EQ(quarn::tls_last_setup_error(), c.expected);
    if (c.expected == TLS_SETUP_CERTIFICATE_ERROR) {
      EXPECT_EQ(printed, "SSL error: Unable to get certificate from '" + missing + "'\n");
    }
  }
  // A certificate file that holds the key as well serves for both.
  std::string combined = temp_file("quarn_tls_combined.pem");
  {
    std::string text;
    for (const std::string &file : {server.cert_file, server.key_file}) {
      FILE *f = fopen(file.c_str(), "r");
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      fclose(f);
    }
    FILE *f = fopen(combined.c_str(), "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  TLS_CONNECTOR *connector =
      new_tls_connector(nullptr, combined.c_str(), nullptr, nullptr, nullptr);
  EXPECT_NE(connector, nullptr);
  free_tls_connector(connector);
  remove(combined.c_str());
}

}  // namespace

#elif QUARN_TEST_TLS_NONE

// Callers have to accept a null connector in this build, and asking for a cipher still works on a
// handle without a transport.
TEST(Tls, BuiltWithoutTlsTheFactoryGivesNothing) {
  EXPECT_EQ(new_tls_connector(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  QUARN *handle = quarn_init(nullptr);
  EXPECT_EQ(quarn_get_ssl_cipher(handle), nullptr);
  quarn_close(handle);
}

#endif
