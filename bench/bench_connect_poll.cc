// Connections established from one thread with the polled connect against blocking connects made
// from 16 threads, both to the same quarn-testd over loopback: each run makes 1,000
// connections (every one authenticated, then closed: the closing is part of the cost) one way,
// then the other, so that both see the same machine. The figure is the rate of the polled
// connect over that of the threads (target >= 0.9).
#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/fair.h"
#include "quarn.h"
#include "tests/support/testd.h"

namespace {

constexpr int kConnections = 1000;
constexpr int kThreads = 16;
constexpr size_t kInFlight = 128;  // the server's listen queue holds as many

quarn_test::TestServer &server() {
  static quarn_test::TestServer s;
  return s;
}

xo_socket socket_of(QUARN *h) { return quarn_get_socket(h); }

// 1,000 connections from this thread with at most kInFlight connecting at once; false on any
// failure.
bool polled_run() {
  std::vector<QUARN *> done;
  done.reserve(kConnections);
  struct Connecting {
    QUARN *handle;
    int state;
  };
  std::vector<Connecting> connecting;
  std::vector<pollfd> fds;
  int started = 0;
  bool ok = true;
  while (ok && (started < kConnections || !connecting.empty())) {
    while (started < kConnections && connecting.size() < kInFlight) {
      QUARN *h = quarn_init(nullptr);
      const int state =
          quarn_connect_start(h, server().host(), "root", "", nullptr, server().port(), nullptr, 0);
      ++started;
      if (state == QUARN_POLL_FAILED) ok = false;
      if (state == QUARN_POLL_OK) done.push_back(h);
      if (state == QUARN_POLL_FAILED || state == QUARN_POLL_OK) {
        if (!ok) quarn_close(h);
        continue;
      }
      connecting.push_back({h, state});
    }
    fds.clear();
    for (const Connecting &c : connecting)
      fds.push_back({static_cast<int>(socket_of(c.handle)),
                     static_cast<short>(c.state == QUARN_POLL_READ ? POLLIN : POLLOUT), 0});
    if (!fds.empty()) poll(fds.data(), fds.size(), 1000);
    size_t kept = 0;
    for (size_t i = 0; i < connecting.size(); ++i) {
      Connecting c = connecting[i];
      if (fds[i].revents != 0) c.state = quarn_connect_poll(c.handle);
      if (c.state == QUARN_POLL_OK) {
        done.push_back(c.handle);
      } else if (c.state == QUARN_POLL_FAILED) {
        ok = false;
        quarn_close(c.handle);
      } else {
        connecting[kept++] = c;
      }
    }
    connecting.resize(kept);
  }
  for (const Connecting &c : connecting) quarn_close(c.handle);
  for (QUARN *h : done) quarn_close(h);
  return ok && done.size() == size_t(kConnections);
}

// 1,000 blocking connects shared by 16 threads, each keeping its connections open until it has
// made all of its share, as the polled run does.
bool threaded_run() {
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    const int share = kConnections / kThreads + (t < kConnections % kThreads ? 1 : 0);
    threads.emplace_back([share, &ok] {
      std::vector<QUARN *> mine;
      for (int i = 0; i < share; ++i) {
        QUARN *h = quarn_init(nullptr);
        if (quarn_real_connect(h, server().host(), "root", "", nullptr, server().port(), nullptr,
                               0) == nullptr)
          ok = false;
        mine.push_back(h);
      }
      for (QUARN *h : mine) quarn_close(h);
      quarn_thread_end();
    });
  }
  for (std::thread &t : threads) t.join();
  return ok;
}

void BM_PolledConnectVsThreads(benchmark::State &state) {
  if (!server().ok()) {
    state.SkipWithError(server().error().c_str());
    return;
  }
  bench::Samples polled, threaded;
  for (auto _ : state) {
    double start = bench::seconds_now();
    if (!polled_run()) {
      state.SkipWithError("a polled connect failed");
      return;
    }
    polled.add(bench::seconds_now() - start);
    start = bench::seconds_now();
    if (!threaded_run()) {
      state.SkipWithError("a blocking connect failed");
      return;
    }
    threaded.add(bench::seconds_now() - start);
  }
  bench::report_ratio(state, "poll_connect_vs_16_threads", polled, threaded, 0.9);
  state.counters["polled_per_s"] = kConnections / polled.median();
  state.counters["threads_per_s"] = kConnections / threaded.median();
}
BENCHMARK(BM_PolledConnectVsThreads)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // The test server built with the benchmarks, unless the environment names another.
  setenv("QUARN_TESTD", QUARN_TESTD_PATH, 0);
  quarn_server_init(0, nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
