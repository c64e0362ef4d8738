// Pipelined queries against one at a time: 10,000 single-row queries ("select 1", each result
// stored and freed) against quarn-testd over loopback TCP, once with 1 ms of link latency
// (--latency-ms 1: every reply reaches the client 1 ms after the server wrote it) and once
// without. Each run of the pipeline (quarn_pipeline_enter, 10,000 quarn_send_query, then 10,000
// quarn_read_query_result with store and free, quarn_pipeline_exit) is paired with a run of the
// same queries one at a time (quarn_real_query, store, free) on the same connection, the order
// alternating. Figures: the ratio of the medians with the spread of the paired ratios.
// Targets: >= 20 with the latency, >= 3 without.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/support/fair.h"

namespace {

constexpr int kQueries = 10000;

std::string bin_dir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string p = path;
  return p.substr(0, p.find_last_of('/'));
}

// A quarn-testd of its own, stopped when the benchmark ends.
struct Server {
  pid_t pid = -1;
  unsigned port = 0;
  explicit Server(const char *latency_ms) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      execl((bin_dir() + "/quarn-testd").c_str(), "quarn-testd", "--port", "0", "--quiet",
            "--exit-with-parent", "--latency-ms", latency_ms, static_cast<char *>(nullptr));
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

bool store_and_free(QUARN *h) {
  QUARN_RES *r = quarn_store_result(h);
  if (r == nullptr) return false;
  quarn_free_result(r);
  return true;
}

double one_at_a_time(QUARN *h) {
  const double start = bench::seconds_now();
  for (int i = 0; i < kQueries; ++i)
    if (quarn_real_query(h, "select 1", 8) != 0 || !store_and_free(h)) return -1;
  return bench::seconds_now() - start;
}

double pipelined(QUARN *h) {
  const double start = bench::seconds_now();
  if (quarn_pipeline_enter(h) != 0) return -1;
  for (int i = 0; i < kQueries; ++i)
    if (quarn_send_query(h, "select 1", 8) != 0) return -1;
  for (int i = 0; i < kQueries; ++i)
    if (quarn_read_query_result(h) != 0 || !store_and_free(h)) return -1;
  if (quarn_pipeline_exit(h) != 0) return -1;
  return bench::seconds_now() - start;
}

void run(benchmark::State &state, const char *latency, const std::string &name, double target) {
  Server server(latency);
  QUARN *h = quarn_init(nullptr);
  if (server.port == 0 ||
      quarn_real_connect(h, "127.0.0.1", "root", "", "test", server.port, nullptr, 0) == nullptr) {
    state.SkipWithError("no server");
    quarn_close(h);
    return;
  }
  bench::Samples measured, baseline;
  for (auto _ : state) {
    const bool pipeline_first = measured.size() % 2 == 0;
    double p = pipeline_first ? pipelined(h) : 0;
    const double s = one_at_a_time(h);
    if (!pipeline_first) p = pipelined(h);
    if (p < 0 || s < 0) {
      state.SkipWithError(quarn_error(h));
      break;
    }
    measured.add(p);
    baseline.add(s);
  }
  quarn_close(h);
  if (measured.size() > 0) bench::report_ratio(state, name, measured, baseline, target);
}

void BM_PipelinedWithLatency(benchmark::State &state) {
  run(state, "1", "pipelined_vs_serial_1ms", 20);
}
void BM_PipelinedWithoutLatency(benchmark::State &state) {
  run(state, "0", "pipelined_vs_serial", 3);
}

BENCHMARK(BM_PipelinedWithLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipelinedWithoutLatency)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
