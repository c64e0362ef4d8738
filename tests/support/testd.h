// Starts a private quarn-testd for one test: on a free loopback port, with extra arguments,
// stopped (SIGTERM, then wait) by the destructor. The server binary comes from the environment
// variable QUARN_TESTD (ctest sets it for e2e tests). See testserver/README.md for its flags.
//
// On Windows (the mingw build under wine) the native server is started through CreateProcessA on
// the Linux binary (wine runs it); it reports its port through a file under /tmp and stops when
// the file is removed. Wine gives such a start no process record (its handles are stale stack
// values), so nothing of it is closed or waited for: stop() waits until the port is closed. When
// QUARN_TESTD_HOST and QUARN_TESTD_PORT are set, the server at that address is used instead and
// nothing is started.
#pragma once

#include <string>
#include <vector>

namespace quarn_test {

// A loopback port that nothing listens on: bound by a socket of ours and released again, so a
// connect to it is refused (unlike the port of a server that is still going away).
unsigned unused_port();

class TestServer {
 public:
  explicit TestServer(const std::vector<std::string>& extra_args = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // True when the server runs and its port is known; otherwise error() says why.
  bool ok() const { return port_ != 0; }
  const std::string& error() const { return error_; }
  const char* host() const { return host_.c_str(); }
  unsigned port() const { return port_; }

  // Stops the server now (SIGTERM and wait); the destructor does it otherwise.
  void stop();

 private:
  std::string host_ = "127.0.0.1";
  unsigned port_ = 0;
  std::string error_;
#ifdef _WIN32
  void* process_ = nullptr;  // null when the server has no Windows process (under wine)
  bool started_ = false;     // a server was started here (not one named by the environment)
  std::string port_file_;    // Linux path of the file the server writes its port into
#else
  int pid_ = -1;
#endif
};

// The certificates of the TLS tests, made once per test program by quarn-testd
// (--make-certificates, see testserver/test_certificates.h) in a fresh directory under /tmp,
// which is removed at exit. Files are named as there: "ca.pem", "server-dns.pem", ...
class TestCertificates {
 public:
  static const TestCertificates& get();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The path of a file as the server (a Linux program) reads it.
  std::string server_path(const std::string& name) const { return dir_ + "/" + name; }
  // The same file as this program reads it (under wine: on drive Z:).
  std::string client_path(const std::string& name) const;

 private:
  TestCertificates();
  ~TestCertificates();
  std::string dir_;
  std::string error_;
};

}  // namespace quarn_test
