// The quarn shell streaming a large result: `quarn --batch` against examples/stream_rows (the
// library's own streaming loop, quarn_use_result and quarn_fetch_row), both as processes reading
// the same 1,000,000-row reply of the test server's stream mode over loopback TCP, their output
// going to /dev/null. Runs alternate between the two; each figure is the median of the runs with
// its spread (lowest to highest). Targets: time within 1.5 times the example's, peak memory
// (the process's resident high-water mark) under 16 MB.
//
// Not a Google Benchmark program: what is measured is a whole process, from start to exit.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct Run {
  double seconds;
  double peak_mb;
};

std::string bin_dir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string p = path;
  return p.substr(0, p.find_last_of('/'));
}

// Runs the program with stdout on /dev/null; false when it fails.
bool run(const std::vector<std::string> &args, Run *out) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out->peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Summary {
  double median, low, high;
};

Summary summarize(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 7;
  long rows = argc > 2 ? atol(argv[2]) : 1000000;
  std::string dir = bin_dir();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  pid_t server = fork();
  if (server == 0) {
    dup2(pipe_fds[1], 1);
    execl((dir + "/quarn-testd").c_str(), "quarn-testd", "--port", "0", "--quiet",
          "--exit-with-parent", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  char line[64] = {0};
  ssize_t got = read(pipe_fds[0], line, sizeof line - 1);
  unsigned port = 0;
  if (got <= 0 || sscanf(line, "port %u", &port) != 1) {
    fprintf(stderr, "bench_cli: quarn-testd did not start (%s/quarn-testd)\n", dir.c_str());
    return 1;
  }
  std::string query = "QUARN_TESTD STREAM rows=" + std::to_string(rows) + " cols=4 width=16";
  std::string p = std::to_string(port);
  std::vector<std::string> shell = {dir + "/quarn",
                                    "--no-defaults",
                                    "--host=127.0.0.1",
                                    "--port=" + p,
                                    "--user=root",
                                    "--batch",
                                    "-e",
                                    query};
  std::vector<std::string> example = {
      dir + "/stream_rows", "-h", "127.0.0.1", "-P", p, "-u", "root", query};

  std::vector<double> shell_s, shell_mb, example_s, example_mb;
  for (int r = 0; r < rounds + 1; r++) {
    // The first round warms the caches and is not counted; the order alternates.
    Run a{}, b{};
    bool ok;
    if (r % 2)
      ok = run(shell, &a) && run(example, &b);
    else
      ok = run(example, &b) && run(shell, &a);
    if (!ok) {
      fprintf(stderr, "bench_cli: a run failed\n");
      kill(server, SIGTERM);
      return 1;
    }
    if (r == 0) continue;
    shell_s.push_back(a.seconds), shell_mb.push_back(a.peak_mb);
    example_s.push_back(b.seconds), example_mb.push_back(b.peak_mb);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  Summary st = summarize(shell_s), sm = summarize(shell_mb), et = summarize(example_s),
          em = summarize(example_mb);
  printf("%ld rows of 4 columns of 16 bytes, %d runs each, median [lowest .. highest]\n", rows,
         rounds);
  printf("  stream_rows     %.3f s [%.3f .. %.3f]   peak %.1f MB [%.1f .. %.1f]\n", et.median,
         et.low, et.high, em.median, em.low, em.high);
  printf("  quarn --batch   %.3f s [%.3f .. %.3f]   peak %.1f MB [%.1f .. %.1f]\n", st.median,
         st.low, st.high, sm.median, sm.low, sm.high);
  double ratio = st.median / et.median;
  printf("  time ratio %.2f (target 1.5 or less), peak memory %.1f MB (target under 16)\n", ratio,
         sm.median);
  return 0;
}
