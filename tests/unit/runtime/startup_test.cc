// Library and runtime start-up: thread state, defaults from the environment and the registry,
// the default port and pipe name, and shut-down.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/startup.h"
#include "platform/platform.h"
#include "quarn.h"
#include "runtime/alloc_failure.h"
#include "runtime/file.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "test_environment.h"
#include "tests/support/test_paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using runtime_test::ScopedEnv;

// Leaves the library as an application finds it: nothing started, no defaults chosen.
void reset_library() {
  // quarn_server_end leaves the runtime running if the application had started it, so xo_end
  // follows; on a stopped runtime it does nothing. The port and socket survive a shut-down and
  // have to be cleared by hand, or the next start-up would keep them.
  quarn_server_end();
  xo_end(0);
  default_port = 0;
  default_socket = nullptr;
}

// The state under test is process-wide, so it is reset before each test as well as after, whatever
// an earlier test left behind.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override { reset_library(); }
  void TearDown() override { reset_library(); }
};

TEST_F(Startup, ServerInitStartsTheRuntimeAndEndUndoesIt) {
  EXPECT_EQ(quarn_server_init(0, nullptr, nullptr), 0);
  EXPECT_TRUE(xo_init_done);
  EXPECT_TRUE(client_init_done);
  EXPECT_FALSE(runtime_was_ready);
  ASSERT_NE(xo_thread_state(), nullptr);
  EXPECT_TRUE(xo_thread_state()->initialised);
  EXPECT_EQ(thread_count, 1u);
  // The client range is registered: a second registration of it fails.
  static const char *other_messages[CERR_MAX_ERROR - CERR_MIN_ERROR + 1] = {};
  EXPECT_EQ(xo_register_errors(other_messages, CERR_MIN_ERROR, CERR_MAX_ERROR), 1);

  const uint32_t id = xo_thread_state()->thread_id;
  EXPECT_EQ(quarn_server_init(0, nullptr, nullptr), 0);  // again: nothing changes
  EXPECT_EQ(xo_thread_state()->thread_id, id);
  EXPECT_EQ(thread_count, 1u);

  quarn_server_end();
  EXPECT_FALSE(xo_init_done);
  EXPECT_FALSE(client_init_done);
  EXPECT_EQ(xo_thread_state(), nullptr);
  EXPECT_EQ(thread_count, 0u);
}

TEST_F(Startup, ServerEndKeepsARuntimeTheApplicationStarted) {
  ASSERT_FALSE(xo_init());
  EXPECT_FALSE(xo_init());  // idempotent
  EXPECT_EQ(quarn_server_init(0, nullptr, nullptr), 0);
  // Set because xo_init ran first; quarn_server_end then undoes only the client part and this
  // thread's state.
  EXPECT_TRUE(runtime_was_ready);
  quarn_server_end();
  EXPECT_TRUE(xo_init_done);
  EXPECT_FALSE(client_init_done);
  EXPECT_EQ(xo_thread_state(), nullptr);  // the caller's state went with it
  EXPECT_EQ(quarn_thread_init(), 0);
  xo_end(0);
  EXPECT_FALSE(xo_init_done);
  xo_end(0);  // nothing to do
}

TEST_F(Startup, EveryThreadGetsItsOwnStateAndId) {
  ASSERT_EQ(quarn_server_init(0, nullptr, nullptr), 0);
  const uint32_t main_id = xo_thread_state()->thread_id;
  constexpr int kThreads = 8;
  std::vector<uint32_t> ids(kThreads);
  std::vector<int> results(kThreads, -1);
  // Workers report through ready and then hold their state until finish, so the count read in
  // between covers 8 workers and the main thread, 9 in all.
  std::atomic<int> ready{0};
  std::atomic<bool> finish{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_EQ(xo_thread_state(), nullptr);
      // Each worker writes its own element, so the vectors need no lock; join makes the values
      // visible to the main thread.
      results[i] = quarn_server_init(0, nullptr, nullptr);  // a later call sets up this thread
      ids[i] = xo_thread_state()->thread_id;
      xo_thread_state()->error_code = 100 + i;  // error slots never leak between threads
      ++ready;
      while (!finish) quarn::platform::sleep_ms(1);
      EXPECT_EQ(xo_thread_state()->error_code, 100 + i);
      quarn_thread_end();
      EXPECT_EQ(xo_thread_state(), nullptr);
    });
  }
  while (ready < kThreads) quarn::platform::sleep_ms(1);
  EXPECT_EQ(thread_count, static_cast<uint32_t>(kThreads + 1));
  finish = true;
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(thread_count, 1u);
  std::vector<uint32_t> all = ids;
  all.push_back(main_id);
  std::sort(all.begin(), all.end());
  // std::unique finds no neighbour to drop in the sorted list only if all nine ids differ.
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
  for (int result : results) EXPECT_EQ(result, 0);
  EXPECT_NE(xo_thread_state()->error_code, 100);
}

// Threads whose first call is quarn_init, all at once: start-up runs once, and every thread
// returns after it finished, with a handle and a state of its own.
TEST_F(Startup, ThreadsArrivingTogetherAllFindTheLibraryStarted) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> waiting{kThreads};
    // An int per thread and not a vector<bool>, whose packed bits would make the threads' writes a
    // data race.
    std::vector<int> got_handle(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        --waiting;
        // Spinning without a sleep lets the threads leave the loop almost together, which gives a
        // race in the first quarn_init a chance to show. The 50 rounds repeat it.
        while (waiting.load() > 0) {
        }
        QUARN *handle = quarn_init(nullptr);
        got_handle[i] = handle != nullptr && xo_thread_state() != nullptr;
        quarn_close(handle);
        quarn_thread_end();
      });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(std::count(got_handle.begin(), got_handle.end(), 1), kThreads) << "round " << round;
    EXPECT_TRUE(client_init_done);
    // The main thread never started the library here, so no state remains once the workers have
    // ended theirs.
    EXPECT_EQ(thread_count, 0u);
    // The client range was registered exactly once: one removal finds it, a second does not.
    EXPECT_NE(xo_unregister_errors(CERR_MIN_ERROR, CERR_MAX_ERROR), nullptr);
    EXPECT_EQ(xo_unregister_errors(CERR_MIN_ERROR, CERR_MAX_ERROR), nullptr);
    reset_library();
    if (HasFailure()) break;
  }
}

TEST_F(Startup, EndWaitsForOtherThreadsToEndTheirState) {
  ASSERT_FALSE(xo_init());
  std::atomic<bool> started{false};
  std::thread other([&] {
    quarn_thread_init();
    // Set after quarn_thread_init, so that xo_end is sure to find this thread counted.
    started = true;
    quarn::platform::sleep_ms(200);  // whenever it ends, xo_end must see the count drop
    quarn_thread_end();
  });
  while (!started) quarn::platform::sleep_ms(1);
  xo_end(0);
  // Read before join, so the zero comes from xo_end having waited for the other thread and not
  // from the join.
  EXPECT_EQ(thread_count, 0u);
  other.join();
  EXPECT_EQ(thread_count, 0u);
}

TEST_F(Startup, EndGivesUpAfterFiveSecondsAndTheLateThreadStillCleansUp) {
  ASSERT_FALSE(xo_init());
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::thread other([&] {
    quarn_thread_init();
    started = true;
    while (!release) quarn::platform::sleep_ms(1);
    quarn_thread_end();  // after the runtime ended: frees its state under the kept lock
  });
  while (!started) quarn::platform::sleep_ms(1);
  const uint64_t before = quarn::time_100ns();
  xo_end(0);
  // The clock counts units of 100 ns: 10000 of them make 1 ms, so five seconds are 50,000,000
  // units or 5000 ms. The bound of 4500 allows for timer slack.
  const uint64_t waited_ms = (quarn::time_100ns() - before) / 10000;
  EXPECT_GE(waited_ms, 4500u);
  // xo_end dropped the caller's own state; the one left is the late thread, still held by release.
  EXPECT_EQ(thread_count, 1u);
  release = true;
  other.join();
  EXPECT_EQ(thread_count, 0u);
  // The runtime starts again on the kept slot and locks.
  ASSERT_FALSE(xo_init());
  EXPECT_EQ(thread_count, 1u);
}

TEST_F(Startup, NoMemoryForTheThreadStateFailsAndCanBeRetried) {
  // With 0 the very first allocation fails. The reset must come before the second start-up, which
  // is expected to succeed.
  quarn::alloc_fail_after(0);
  EXPECT_EQ(quarn_server_init(0, nullptr, nullptr), 1);
  quarn::alloc_failure_reset();
  EXPECT_FALSE(xo_init_done);
  EXPECT_FALSE(client_init_done);
  EXPECT_EQ(quarn_server_init(0, nullptr, nullptr), 0);
  EXPECT_NE(xo_thread_state(), nullptr);
}

TEST_F(Startup, DefaultPortAndPipeName) {
  const unsigned int services_port = quarn::platform::lookup_service_port("quarn", "tcp");
  // The services entry is used where there is one, so the expected port depends on the machine; 0
  // means no entry.
  const uint32_t port_without_env = services_port != 0 ? services_port : 3306;
  // A port already set wins, then QUARN_TCP_PORT, then the services entry, then 3306. Leading
  // blanks are accepted, while text without a number and values above 65535, such as 70000, count
  // as unset.
  struct Case {
    const char *tcp_port;
    const char *unix_port;
    uint32_t preset_port;
    uint32_t want_port;
    const char *want_socket;
  } cases[] = {
      {nullptr, nullptr, 0, port_without_env, "Quarn"},
      {"3307", nullptr, 0, 3307, "Quarn"},
      {" 4000", "other_pipe", 0, 4000, "other_pipe"},
      {"not a port", nullptr, 0, port_without_env, "Quarn"},
      {"70000", nullptr, 0, port_without_env, "Quarn"},
      {"3307", nullptr, 5555, 5555, "Quarn"},  // a port set before start-up stays
  };
  for (const Case &c : cases) {
    ScopedEnv tcp("QUARN_TCP_PORT", c.tcp_port);
    ScopedEnv pipe("QUARN_UNIX_PORT", c.unix_port);
    reset_library();
    default_port = c.preset_port;
    ASSERT_EQ(quarn_server_init(0, nullptr, nullptr), 0);
    EXPECT_EQ(default_port, c.want_port) << (c.tcp_port ? c.tcp_port : "(unset)");
    ASSERT_NE(default_socket, nullptr);
    EXPECT_STREQ(default_socket, c.want_socket);
    // Later start-ups keep what the first one chose.
    quarn_server_end();
    // default_port is already nonzero from the first start, so 1234 has no effect: 3307 stays
    // 3307.
    ScopedEnv changed("QUARN_TCP_PORT", "1234");
    ASSERT_EQ(quarn_server_init(0, nullptr, nullptr), 0);
    EXPECT_EQ(default_port, c.want_port);
  }
}

TEST_F(Startup, UmaskVariablesAreReadAsOctalOrDecimal) {
  // A leading 0 means octal, otherwise decimal, and the owner bits 0600 or 0700 are added. "022"
  // gives 022 | 0600 = 0622; "22" is 026 in octal and gives 0626; "8" is 010 and gives 0710 for
  // directories. Text without digits counts as 0, hence 0600, and a value too large is capped at
  // INT32_MAX.
  struct Case {
    const char *umask;
    const char *umask_dir;
    int32_t want_umask;
    int32_t want_umask_dir;
  } cases[] = {
      {nullptr, nullptr, 0660, 0700}, {"022", nullptr, 0622, 0700},
      {"22", nullptr, 0626, 0700},    {"  077", "0755", 0677, 0755},
      {"x", "8", 0600, 0710},         {"99999999999", nullptr, INT32_MAX, 0700},
  };
  for (const Case &c : cases) {
    ScopedEnv umask("UMASK", c.umask);
    ScopedEnv umask_dir("UMASK_DIR", c.umask_dir);
    reset_library();
    // The environment is read once and the values are kept across restarts, so each case has to
    // drop them first.
    runtime_test::forget_environment_defaults();
    ASSERT_FALSE(xo_init());
    EXPECT_EQ(xo_umask, c.want_umask) << (c.umask ? c.umask : "(unset)");
    EXPECT_EQ(xo_umask_dir, c.want_umask_dir) << (c.umask_dir ? c.umask_dir : "(unset)");
  }
}

TEST_F(Startup, HomeDirectoryIsKeptInInternalForm) {
  ScopedEnv home("HOME", "/home/someone/");
  runtime_test::forget_environment_defaults();
  ASSERT_FALSE(xo_init());
  ASSERT_NE(home_dir, nullptr);
  EXPECT_STREQ(home_dir, "\\home\\someone\\");
  xo_end(0);
  // A later start keeps the first value.
  ScopedEnv changed("HOME", "/elsewhere/");
  ASSERT_FALSE(xo_init());
  EXPECT_STREQ(home_dir, "\\home\\someone\\");
}

// Writes string values (and one number and one oversized value) under SOFTWARE\Quarn.
void put_registry_values(const std::vector<std::pair<std::string, std::string>> &values) {
#ifdef _WIN32
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarn", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto &[name, data] : values) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
  }
  const DWORD number = 7;
  RegSetValueExA(key, "QUARN_TEST_NUMBER", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                 sizeof number);
  RegCloseKey(key);
#else
  // Elsewhere a text file named by QUARN_REGISTRY_FILE stands in for the registry.
  const std::string file = quarn_test::binary_dir() + "/runtime_registry_test.txt";
  std::ofstream out(file);
  out << "# test registry\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nQUARN_TEST_WRONG_KEY=1\n";
  // The section above is a different key, whose value must not be picked up. This one is written
  // with the short root name and in lower case, and must still match.
  out << "[hklm\\software\\quarn]\n";
  for (const auto &[name, data] : values) out << name << "=" << data << "\n";
  out << "QUARN_TEST_NUMBER:dword=7\n";
  // Closed first, so that the contents are flushed before xo_init reads them.
  out.close();
  runtime_test::set_env("QUARN_REGISTRY_FILE", file.c_str());
#endif
}

void remove_registry_values() {
#ifdef _WIN32
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarn");
#else
  if (const char *file = getenv("QUARN_REGISTRY_FILE")) remove(file);
  runtime_test::set_env("QUARN_REGISTRY_FILE", nullptr);
#endif
}

TEST_F(Startup, RegistryStringValuesBecomeEnvironmentDefaults) {
  // Cleared first, so that a value found later can only have come from the registry.
  runtime_test::set_env("QUARN_TEST_FROM_REGISTRY", nullptr);
  runtime_test::set_env("QUARN_TEST_TOO_LONG", nullptr);
  runtime_test::set_env("QUARN_TEST_NUMBER", nullptr);
  runtime_test::set_env("QUARN_TEST_WRONG_KEY", nullptr);
  put_registry_values({{"QUARN_TEST_FROM_REGISTRY", "from the registry"},
                       {"QUARN_TEST_TOO_LONG", std::string(1500, 'x')},
                       {"UMASK", "022"}});
  runtime_test::forget_environment_defaults();
  ScopedEnv umask("UMASK", nullptr);
  ASSERT_FALSE(xo_init());
  // Removed ahead of the checks on the values, so a failed one leaves nothing for later tests. The
  // values found below are copies in the process environment.
  remove_registry_values();
  const char *value = getenv("QUARN_TEST_FROM_REGISTRY");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "from the registry");
  EXPECT_EQ(getenv("QUARN_TEST_TOO_LONG"), nullptr);  // more than 1023 bytes: skipped
  EXPECT_EQ(getenv("QUARN_TEST_NUMBER"), nullptr);    // not a string
  EXPECT_EQ(getenv("QUARN_TEST_WRONG_KEY"), nullptr);
  EXPECT_EQ(xo_umask, 0622);  // registry values feed the environment defaults read after them
  runtime_test::set_env("QUARN_TEST_FROM_REGISTRY", nullptr);
}

TEST_F(Startup, EndWarnsAboutFilesLeftOpen) {
  ASSERT_FALSE(xo_init());
  // No files are really open; the counters alone drive the warning. The second shut-down passes no
  // flag, to show that the warning depends on XO_CHECK_ERROR.
  xo_file_opened = 2;
  xo_stream_opened = 1;
  testing::internal::CaptureStderr();
  xo_end(XO_CHECK_ERROR);
  const std::string warned = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(xo_init());
  testing::internal::CaptureStderr();
  xo_end(0);
  const std::string quiet = testing::internal::GetCapturedStderr();
  xo_file_opened = 0;
  xo_stream_opened = 0;
  EXPECT_EQ(warned, "\007Warning: 2 files and 1 streams is left open\n\n");
  EXPECT_EQ(quiet, "");
}

TEST_F(Startup, EndFreesTheLifetimePoolAndRegisteredRanges) {
  static const char *range[] = {"mine"};
  ASSERT_FALSE(xo_init());
  ASSERT_NE(lifetime_alloc(100, 0), nullptr);
  ASSERT_EQ(xo_register_errors(range, 4000, 4000), 0);
  xo_end(0);
  EXPECT_EQ(quarn::lifetime_blocks(), nullptr);
  runtime_test::RecordMessages recorder;
  // The message "mine" was registered for 4000; the fallback text shows that the range is gone.
  xo_raise_error(4000, 0);
  EXPECT_EQ(runtime_test::RecordMessages::messages().at(0).text, "Unknown error 4000");
}

}  // namespace

namespace {

TEST_F(Startup, SurvivesEveryAllocationFailure) {
  runtime_test::RecordMessages quiet;
  const uint64_t allocations = quarn::torture_allocations([] {
    // Kept defaults would skip the reading of the environment in later runs, so each run drops
    // them and does the same work.
    runtime_test::forget_environment_defaults();
    const int result = quarn_server_init(0, nullptr, nullptr);
    if (result == 0) {
      EXPECT_NE(xo_thread_state(), nullptr);
      lifetime_alloc(64, 0);  // released by the shut-down, or null when that allocation fails
    } else {
      // Start-up may fail only because of an injected failure, and a failed one must leave the
      // runtime stopped.
      EXPECT_TRUE(quarn::alloc_failure_injected());
      EXPECT_FALSE(xo_init_done);
    }
    // Called after a failure too, so each run starts from a stopped library.
    quarn_server_end();
    EXPECT_FALSE(xo_init_done);
  });
  EXPECT_GE(allocations, 2u);  // at least the thread state and the client range
}

}  // namespace
