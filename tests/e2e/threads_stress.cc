// Many threads using the library at once, each with handles of its own: every thread's first
// call is quarn_init, then cycles of connect, query, prepare and execute, escape and close
// against one quarn-testd; half of the threads give their handles a charsets directory of
// their own. No row may come back wrong, no call may fail, and under ThreadSanitizer no race
// may be reported (the suite runs with halt_on_error).
//
// QUARN_STRESS_CYCLES sets the cycles per thread (default 1000); the sanitizer scripts set
// fewer, as each cycle there costs many times more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quarn.h"
#include "tests/support/test_paths.h"
#include "tests/support/testd.h"

namespace {

constexpr int kThreads = 64;
constexpr int kDefaultCycles = 1000;

int cycles_per_thread() {
  const char *text = std::getenv("QUARN_STRESS_CYCLES");
  const int cycles = text != nullptr ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : kDefaultCycles;
}

// The first failure of each kind, with the count of all failures.
struct Failures {
  std::mutex mutex;
  std::vector<std::string> first;
  std::atomic<int> count{0};
  std::atomic<int> connect_retries{0};  // connects tried again after a passing shortage
  void add(const std::string &what) {
    if (count++ < 10) {
      std::lock_guard<std::mutex> lock(mutex);
      first.push_back(what);
    }
  }
};

// One cycle of thread t; false (with a failure recorded) when anything went wrong.
bool run_cycle(const quarn_test::TestServer &server, int t, int cycle, const char *own_directory,
               Failures &failures) {
  const std::string where = "thread " + std::to_string(t) + " cycle " + std::to_string(cycle);
  QUARN *h = quarn_init(nullptr);
  if (h == nullptr) {
    failures.add(where + ": quarn_init gave no handle");
    return false;
  }
  bool ok = true;
  auto fail = [&](const std::string &what) {
    failures.add(where + ": " + what);
    ok = false;
  };
  if (own_directory != nullptr) {
    quarn_options(h, QUARN_OPT_SET_CHARSET_DIR, own_directory);
    if (cycle % 2 == 1) quarn_options(h, QUARN_OPT_SET_CHARSET_NAME, "utf8");
  }
  // Tens of thousands of loopback connections in a few seconds can run a loaded machine out of
  // ports or accept room for a moment (2003, 2013 at the greeting): such a connect is tried again
  // and counted, and only a share beyond 1% of the cycles is a failure. Any other error is one.
  for (int attempt = 0;; ++attempt) {
    if (quarn_real_connect(h, server.host(), "root", "", "test", server.port(), nullptr, 0) !=
        nullptr)
      break;
    const unsigned int code = quarn_errno(h);
    if ((code != 2003 && code != 2013) || attempt == 3) {
      fail(std::string("connect: ") + quarn_error(h));
      quarn_close(h);
      return false;
    }
    failures.connect_retries++;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // A text query whose row names the thread and the cycle.
  const std::string sql =
      "SELECT " + std::to_string(t) + ", " + std::to_string(cycle) + ", 'it''s'";
  if (quarn_real_query(h, sql.data(), static_cast<uint32_t>(sql.size())) != 0) {
    fail(std::string("query: ") + quarn_error(h));
  } else if (QUARN_RES *result = quarn_store_result(h)) {
    QUARN_ROW row = quarn_fetch_row(result);
    if (row == nullptr || quarn_num_fields(result) != 3 || row[0] == nullptr || row[1] == nullptr ||
        row[2] == nullptr || std::to_string(t) != row[0] || std::to_string(cycle) != row[1] ||
        std::strcmp(row[2], "it's") != 0 || quarn_fetch_row(result) != nullptr) {
      fail("wrong row for " + sql);
    }
    quarn_free_result(result);
  } else {
    fail(std::string("store: ") + quarn_error(h));
  }

  // A prepared statement with one parameter, its value checked on the way back.
  if (QUARN_STMT *stmt = quarn_stmt_init(h)) {
    const char *text = "SELECT ? + 1";
    int64_t in = static_cast<int64_t>(t) * 100000 + cycle;
    int64_t out = -1;
    QUARN_BIND param;
    QUARN_BIND column;
    std::memset(&param, 0, sizeof param);
    std::memset(&column, 0, sizeof column);
    param.buffer_type = column.buffer_type = TYPE_BIGINT;
    param.buffer = &in;
    column.buffer = &out;
    if (quarn_stmt_prepare(stmt, text, static_cast<uint32_t>(std::strlen(text))) != 0 ||
        quarn_stmt_bind_param(stmt, &param) != 0 || quarn_stmt_execute(stmt) != 0 ||
        quarn_stmt_bind_result(stmt, &column) != 0 || quarn_stmt_fetch(stmt) != 0) {
      fail(std::string("statement: ") + quarn_stmt_error(stmt));
    } else if (out != in + 1) {
      fail("statement gave " + std::to_string(out) + " for " + std::to_string(in));
    }
    quarn_stmt_close(stmt);
  } else {
    fail("no statement handle");
  }

  // Escaping in the connection's character set.
  const char from[] = "it's \"x\"\n\\";
  char to[2 * sizeof from + 1];
  const uint32_t written = quarn_real_escape_string(h, to, from, sizeof from - 1);
  const char want[] = "it\\'s \\\"x\\\"\\n\\\\";
  if (written != sizeof want - 1 || std::strcmp(to, want) != 0) fail(std::string("escaped ") + to);

  quarn_close(h);
  return ok;
}

TEST(Threads, ManyThreadsWithTheirOwnHandlesAndDirectories) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  const int cycles = cycles_per_thread();

  // The directories exist, empty: the compiled sets need no file, and each lookup of a
  // thread with its own directory goes through it.
  const std::filesystem::path root =
      std::filesystem::path(quarn_test::binary_dir()) / "threads_stress";
  std::vector<std::string> directories(kThreads);
  for (int t = 1; t < kThreads; t += 2) {
    const std::filesystem::path dir = root / ("own" + std::to_string(t));
    std::filesystem::create_directories(dir);
    directories[t] = dir.string() + "/";
  }

  Failures failures;
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();  // all start together
      const char *own = t % 2 == 1 ? directories[t].c_str() : nullptr;
      for (int cycle = 0; cycle < cycles; ++cycle) {
        if (!run_cycle(server, t, cycle, own, failures) && failures.count.load() > 100) break;
      }
      quarn_thread_end();
    });
  }
  for (std::thread &thread : threads) thread.join();

  EXPECT_EQ(failures.count.load(), 0);
  EXPECT_LE(failures.connect_retries.load(), kThreads * cycles / 100)
      << "connects tried again: " << failures.connect_retries.load();
  for (const std::string &what : failures.first) ADD_FAILURE() << what;
  quarn_server_end();
}

}  // namespace
