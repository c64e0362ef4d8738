// What every benchmark here shares to measure fairly: per-run samples interleaved with their
// baseline, medians with their spread, a loopback connection fed by a writer thread, and the
// line each figure adds to the summary table of scripts/bench.sh.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "quarn.h"

namespace bench {

double seconds_now();
// CPU time of the calling thread.
double thread_cpu_seconds();

// One figure per run.
class Samples {
 public:
  void add(double value) { values_.push_back(value); }
  size_t size() const { return values_.size(); }
  double median() const;
  double low() const;
  double high() const;
  double at(size_t i) const { return values_[i]; }

 private:
  std::vector<double> values_;
};

// The throughput of `measured` against `baseline` (each the seconds of one run over the same
// bytes, run i of each made side by side): the ratio of the medians, with the lowest and
// highest ratio of paired runs as its spread. Sets the counters <name>, <name>_low, <name>_high
// and adds a line to the summary table (QUARN_BENCH_TABLE names its file) when target > 0.
double report_ratio(benchmark::State &state, const std::string &name, const Samples &measured,
                    const Samples &baseline, double target);
// A figure that is not a ratio of times (peak memory against the least): its median and spread;
// met when at most `at_most`.
void report_figure(benchmark::State &state, const std::string &name, const Samples &values,
                   double at_most);

// A connected loopback pair whose far end sends `bytes` from a writer thread; what the near end
// writes is read and dropped, so that a client may send its requests. The bytes must outlive
// the feed.
class Feed {
 public:
  explicit Feed(const std::string &bytes);
  ~Feed();
  Feed(const Feed &) = delete;
  Feed &operator=(const Feed &) = delete;
  xo_socket client() const { return client_; }
  // The near end, now owned by the caller (a transport that closes it).
  xo_socket take_client() {
    const xo_socket s = client_;
    client_ = XO_INVALID_SOCKET;
    return s;
  }

 private:
  xo_socket client_ = XO_INVALID_SOCKET;
  xo_socket server_ = XO_INVALID_SOCKET;
  std::thread writer_;
  std::thread drain_;
};

// A bare recv loop over a fresh Feed of `bytes`, into one read-ahead-sized buffer: the seconds
// it took to read all after the first `untimed` bytes (and its thread's CPU seconds in *cpu
// when given).
double bare_recv_seconds(const std::string &bytes, size_t untimed = 0, double *cpu = nullptr);

}  // namespace bench
