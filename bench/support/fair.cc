/*
 * Collects per-run timings, reduces them to medians and spreads, and measures the raw cost of
 * reading bytes from a loopback socket. Samples keep insertion order, so index i in two sets means
 * the same run, and the ratio report relies on that pairing. Reports go to benchmark counters, and
 * to a tab-separated file when a positive target or limit is given. The bare receive loop builds a
 * feed, whose two threads serve the far end while the calling thread reads and is timed.
 */
#include "bench/support/fair.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace bench {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double thread_cpu_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sorts a copy, since sorting in place would break the pairing of runs by index. An even count
// averages the middle two: 3, 1, 2, 10 gives (2 + 3) / 2 = 2.5.
double Samples::median() const {
  if (values_.empty()) return 0;
  std::vector<double> sorted = values_;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Samples::low() const {
  return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end());
}

double Samples::high() const {
  return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end());
}

namespace {

void add_table_line(const std::string &name, double value, double low, double high,
                    const char *comparison, double target, bool met) {
  const char *path = getenv("QUARN_BENCH_TABLE");
  if (path == nullptr || *path == '\0') return;
  // Append mode lets successive reports add up in one table.
  FILE *f = fopen(path, "a");
  if (f == nullptr) return;
  fprintf(f, "%s\t%.3f\t%.3f-%.3f\t%s %.2f\t%s\n", name.c_str(), value, low, high, comparison,
          target, met ? "met" : "NOT met");
  fclose(f);
}

}  // namespace

double report_ratio(benchmark::State &state, const std::string &name, const Samples &measured,
                    const Samples &baseline, double target) {
  // Throughput is the inverse of time, so the baseline goes on top: 3 s against a measured 2 s
  // gives 1.5. A zero median yields 0 instead of a division by zero.
  const double ratio = measured.median() > 0 ? baseline.median() / measured.median() : 0;
  Samples paired;
  for (size_t i = 0; i < measured.size() && i < baseline.size(); ++i)
    if (measured.at(i) > 0) paired.add(baseline.at(i) / measured.at(i));
  if (getenv("QUARN_BENCH_VERBOSE") != nullptr)
    for (size_t i = 0; i < measured.size() && i < baseline.size(); ++i)
      fprintf(stderr, "%s run %zu: %.3f ms against %.3f ms\n", name.c_str(), i,
              measured.at(i) * 1e3, baseline.at(i) * 1e3);
  state.counters[name] = ratio;
  state.counters[name + "_low"] = paired.low();
  state.counters[name + "_high"] = paired.high();
  if (target > 0)
    add_table_line(name, ratio, paired.low(), paired.high(), ">=", target, ratio >= target);
  return ratio;
}

void report_figure(benchmark::State &state, const std::string &name, const Samples &values,
                   double at_most) {
  state.counters[name] = values.median();
  state.counters[name + "_low"] = values.low();
  state.counters[name + "_high"] = values.high();
  if (at_most > 0)
    add_table_line(name, values.median(), values.low(), values.high(), "<=", at_most,
                   values.median() <= at_most);
}

Feed::Feed(const std::string &bytes) {
  xo_socket pair[2];
  if (pf::socket_loopback_pair(pair) != 0) return;
  client_ = pair[0];
  server_ = pair[1];
  const xo_socket server = server_;
  // The socket is captured by value but the bytes by reference, so no copy of a large reply is
  // made.
  writer_ = std::thread([server, &bytes] {
    size_t offset = 0;
    while (offset < bytes.size()) {
      ptrdiff_t sent = pf::socket_send(server, bytes.data() + offset, bytes.size() - offset);
      if (sent <= 0) break;
      offset += static_cast<size_t>(sent);
    }
  });
  drain_ = std::thread([server] {
    char sink[4096];
    while (pf::socket_recv(server, sink, sizeof sink) > 0) {
    }
  });
}

Feed::~Feed() {
  // The near end goes first: a writer still sending, and the drain, then see the end.
  if (client_ != XO_INVALID_SOCKET) pf::socket_close(client_);
  pf::socket_shutdown(server_);
  if (writer_.joinable()) writer_.join();
  if (drain_.joinable()) drain_.join();
  // Closed only after both joins, because the threads still use their own copies of this handle.
  if (server_ != XO_INVALID_SOCKET) pf::socket_close(server_);
}

double bare_recv_seconds(const std::string &bytes, size_t untimed, double *cpu) {
  Feed feed(bytes);
  static char buffer[VIO_READ_BUFFER_SIZE];
  size_t total = 0;
  while (total < untimed) {
    // The cap keeps the warm-up from swallowing timed bytes: with 100 untimed and 60 read, at most
    // 40 are requested.
    ptrdiff_t got =
        pf::socket_recv(feed.client(), buffer, std::min(sizeof buffer, untimed - total));
    if (got <= 0) return 0;
    total += static_cast<size_t>(got);
  }
  const double cpu_start = thread_cpu_seconds();
  const double start = seconds_now();
  while (total < bytes.size()) {
    ptrdiff_t got = pf::socket_recv(feed.client(), buffer, sizeof buffer);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  const double elapsed = seconds_now() - start;
  if (cpu != nullptr) *cpu = thread_cpu_seconds() - cpu_start;
  benchmark::DoNotOptimize(total);
  return elapsed;
}

}  // namespace bench
