// A large text result over TLS (quarn_use_result + quarn_fetch_row over 500,000 rows of 8
// columns), beside a bare TLS read loop of the same bytes on the same connection: every
// iteration runs one of each, so that "vs bare TLS read" compares runs made under the same load.
// The server end is a thread of this process that sends a pre-built reply through OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "client/client.h"
#include "client/transport_connect.h"
#include "net/packet.h"
#include "net/tls.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "tests/support/reply_builder.h"
#include "tests/support/self_signed_certificate.h"

namespace {

using namespace quarn::test;
namespace pf = quarn::platform;

const uint32_t kRows =
    getenv("QUARN_BENCH_ROWS") ? uint32_t(atoi(getenv("QUARN_BENCH_ROWS"))) : 500000;
constexpr uint32_t kColumns = 8;

std::string build_result() {
  std::string out;
  uint8_t seq = 1;
  add_packet(out, seq++, std::string(1, char(kColumns)));
  for (uint32_t c = 0; c < kColumns; ++c) {
    std::string name = "c" + std::to_string(c);
    add_packet(out, seq++, column_definition(name.c_str(), TYPE_VARSTRING, 11, 0));
  }
  add_packet(out, seq++, std::string("\xfe\0\0\x02\0", 5));
  std::string row;
  for (uint32_t i = 0; i < kRows; ++i) {
    row.clear();
    for (uint32_t c = 0; c < kColumns; ++c) row += lenenc_text(std::to_string(i * 8 + c));
    add_packet(out, seq++, row);
  }
  add_packet(out, seq, std::string("\xfe\0\0\x02\0", 5));
  return out;
}

const std::string &result() {
  static const std::string r = build_result();
  return r;
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The server thread: TLS with a certificate made here, the handshake of the protocol, then the
// result as the answer to every query until the client goes away.
class TlsReplyServer {
 public:
  explicit TlsReplyServer(xo_socket sock) : sock_(sock), thread_([this] { serve(); }) {}
  ~TlsReplyServer() {
    thread_.join();
    pf::socket_close(sock_);
  }

 private:
  static bool read_exact(SSL *ssl, unsigned char *p, size_t n) {
    while (n > 0) {
      int got = SSL_read(ssl, p, int(n));
      if (got <= 0) return false;
      p += got;
      n -= size_t(got);
    }
    return true;
  }
  static bool skip_packet(SSL *ssl) {
    unsigned char header[4];
    if (!read_exact(ssl, header, 4)) return false;
    std::string payload(size_t(header[0] | header[1] << 8 | header[2] << 16), '\0');
    return read_exact(ssl, reinterpret_cast<unsigned char *>(payload.data()), payload.size());
  }
  static bool write_all(SSL *ssl, const std::string &bytes) {
    for (size_t at = 0; at < bytes.size();) {
      int n = SSL_write(ssl, bytes.data() + at, int(std::min<size_t>(bytes.size() - at, 1 << 20)));
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }
  void serve() {
    const SelfSignedCertificate made({{"CN", "bench"}});
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, made.cert);
    SSL_CTX_use_PrivateKey(context, made.key);
    SSL *ssl = SSL_new(context);
    SSL_set_fd(ssl, int(sock_));
    if (SSL_accept(ssl) == 1 &&
        write_all(ssl, handshake_stream("5.1.54-bench", CAP_LONG_PASSWORD | CAP_LONG_FLAG |
                                                            CAP_PROTOCOL_41 | CAP_TRANSACTIONS |
                                                            CAP_SECURE_CONNECTION)) &&
        skip_packet(ssl)) {
      while (skip_packet(ssl) && write_all(ssl, result())) {
      }
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
  xo_socket sock_;
  std::thread thread_;
};

VIO *prepared_transport = nullptr;
VIO *take_prepared_transport(QUARN *) { return prepared_transport; }

// A handle connected over TLS to a fresh server thread.
struct Connection {
  QUARN *handle = nullptr;
  TLS_CONNECTOR *connector = nullptr;
  TlsReplyServer *server = nullptr;
  Connection() {
    xo_socket pair[2];
    pf::socket_loopback_pair(pair);
    server = new TlsReplyServer(pair[1]);
    connector = new_tls_connector(nullptr, nullptr, nullptr, nullptr, nullptr);
    VIO *vio = vio_new_socket(pair[0], VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
    if (tls_connect(connector, vio) != 0) abort();
    prepared_transport = vio;
    handle = quarn_init(nullptr);
    quarn::connect_transport_override = take_prepared_transport;
    if (!quarn_real_connect(handle, "127.0.0.1", "bench", "", nullptr, 0, nullptr, 0)) abort();
    quarn::connect_transport_override = nullptr;
  }
  ~Connection() {
    quarn_close(handle);  // the server thread ends with the connection
    delete server;
    free_tls_connector(connector);
  }
};

Connection &connection() {
  static Connection c;
  return c;
}

// The baseline: the result's bytes through TLS reads of the transport's size, touching nothing.
double time_bare_tls_read(QUARN *h) {
  if (quarn_send_query(h, "r", 1) != 0) abort();
  SSL *ssl = static_cast<SSL *>(h->net.vio->tls_connection);
  static unsigned char buffer[VIO_READ_BUFFER_SIZE];
  const double start = seconds_now();
  size_t left = result().size();
  while (left > 0) {
    int got = SSL_read(ssl, buffer, int(std::min<size_t>(left, sizeof buffer)));
    if (got <= 0) abort();
    left -= size_t(got);
  }
  return seconds_now() - start;
}

void BM_UseResultOverTls(benchmark::State &state) {
  QUARN *h = connection().handle;
  double bare_seconds = 0, own_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bare_seconds += time_bare_tls_read(h);
    if (quarn_send_query(h, "r", 1) != 0) abort();
    const double start = seconds_now();
    state.ResumeTiming();
    quarn_read_query_result(h);
    QUARN_RES *r = quarn_use_result(h);
    uint64_t sum = 0;
    while (QUARN_ROW row = quarn_fetch_row(r)) sum += uint8_t(row[7][0]);
    quarn_free_result(r);
    state.PauseTiming();
    own_seconds += seconds_now() - start;
    benchmark::DoNotOptimize(sum);
    state.ResumeTiming();
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(result().size()) * int64_t(state.iterations()));
  if (own_seconds > 0) state.counters["vs bare TLS read"] = bare_seconds / own_seconds;
}

}  // namespace

BENCHMARK(BM_UseResultOverTls)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

BENCHMARK_MAIN();
