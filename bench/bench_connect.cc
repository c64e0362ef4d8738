// Connecting from one thread with the poll functions against blocking connects from 16 threads:
// 1,000 connections to quarn-testd over loopback TCP each way, every handle closed again inside
// the timed run (closing is a cost the user pays). The poll side keeps 16 connects in flight,
// as many as the threads have, and waits with poll(2); the threads side splits the 1,000
// connects between 16 threads. Runs alternate which goes first. Figure: the rate of the poll
// side against the threads' (the ratio of the medians, with the spread of paired runs).
// Target: >= 0.9.
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/support/fair.h"

namespace {

constexpr int kConnections = 1000;
constexpr int kInFlight = 16;

std::string bin_dir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string p = path;
  return p.substr(0, p.find_last_of('/'));
}

struct Server {
  pid_t pid = -1;
  unsigned port = 0;
  Server() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      execl((bin_dir() + "/quarn-testd").c_str(), "quarn-testd", "--port", "0", "--quiet", "--exit-with-parent",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char line[64] = {0};
    ssize_t got = read(fds[0], line, sizeof line - 1);
    close(fds[0]);
    if (got <= 0 || sscanf(line, "port %u", &port) != 1) port = 0;
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Seconds for kConnections polled connects (kInFlight at a time) and their closes; -1 on failure.
double polled(unsigned port) {
  const double start = bench::seconds_now();
  std::vector<QUARN *> done;
  struct Slot {
    QUARN *h = nullptr;
    int state = QUARN_POLL_OK;
  };
  std::vector<Slot> slots(kInFlight);
  int started = 0, finished = 0;
  bool failed = false;
  auto start_one = [&](Slot &s) {
    s.h = quarn_init(nullptr);
    s.state = quarn_connect_start(s.h, "127.0.0.1", "root", "", "test", port, nullptr, 0);
    ++started;
  };
  for (Slot &s : slots) start_one(s);
  while (finished < kConnections && !failed) {
    std::vector<pollfd> fds;
    std::vector<Slot *> waiting;
    for (Slot &s : slots) {
      while (s.h != nullptr && (s.state == QUARN_POLL_OK || s.state == QUARN_POLL_FAILED)) {
        if (s.state == QUARN_POLL_FAILED) failed = true;
        done.push_back(s.h);
        s.h = nullptr;
        ++finished;
        if (started < kConnections) start_one(s);
      }
      if (s.h == nullptr) continue;
      fds.push_back({static_cast<int>(quarn_get_socket(s.h)), static_cast<short>(s.state == QUARN_POLL_WRITE ? POLLOUT : POLLIN), 0});
      waiting.push_back(&s);
    }
    if (fds.empty()) break;
    if (poll(fds.data(), fds.size(), 5000) <= 0) failed = true;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents != 0) waiting[i]->state = quarn_connect_poll(waiting[i]->h);
  }
  for (Slot &s : slots)
    if (s.h != nullptr) done.push_back(s.h);
  for (QUARN *h : done) quarn_close(h);
  return failed ? -1 : bench::seconds_now() - start;
}

// Seconds for kConnections blocking connects split between kInFlight threads, and their closes.
double threaded(unsigned port) {
  const double start = bench::seconds_now();
  std::vector<std::thread> threads;
  std::vector<int> failures(kInFlight, 0);
  for (int t = 0; t < kInFlight; ++t) {
    threads.emplace_back([t, port, &failures] {
      quarn_thread_init();
      std::vector<QUARN *> mine;
      for (int i = t; i < kConnections; i += kInFlight) {
        QUARN *h = quarn_init(nullptr);
        if (quarn_real_connect(h, "127.0.0.1", "root", "", "test", port, nullptr, 0) == nullptr) ++failures[t];
        mine.push_back(h);
      }
      for (QUARN *h : mine) quarn_close(h);
      quarn_thread_end();
    });
  }
  for (auto &t : threads) t.join();
  for (int f : failures)
    if (f) return -1;
  return bench::seconds_now() - start;
}

void BM_PolledConnects(benchmark::State &state) {
  Server server;
  if (server.port == 0) {
    state.SkipWithError("no server");
    return;
  }
  bench::Samples measured, baseline;
  for (auto _ : state) {
    const bool polled_first = measured.size() % 2 == 0;
    double p = polled_first ? polled(server.port) : 0;
    const double t = threaded(server.port);
    if (!polled_first) p = polled(server.port);
    if (p < 0 || t < 0) {
      state.SkipWithError("a connect failed");
      break;
    }
    measured.add(p);
    baseline.add(t);
  }
  if (measured.size() > 0) bench::report_ratio(state, "polled_vs_threaded_connect_rate", measured, baseline, 0.9);
}

BENCHMARK(BM_PolledConnects)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
