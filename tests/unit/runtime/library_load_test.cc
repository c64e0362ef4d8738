// What the library does when it is loaded into and unloaded from a process. Each case runs in
// a child process, since the load decision is taken once per process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "quarn.h"
#include "runtime/library_load.h"
#include "runtime/runtime.h"
#include "test_environment.h"

namespace {

using runtime_test::set_env;

TEST(LibraryLoadDeathTest, WithoutTheVariableLoadingDoesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_env("LIBQUARN_DLLINIT", nullptr);
        quarn::library_process_attach();
        const bool started = xo_init_done;
        set_env("LIBQUARN_DLLINIT", "1");  // read once, at the first attach only
        quarn::library_process_attach();
        quarn::library_thread_attach();
        quarn::library_process_detach();
        exit(!started && !xo_init_done && xo_thread_state() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LibraryLoadDeathTest, WithTheVariableLoadStartsAndLastUnloadEndsTheRuntime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_env("LIBQUARN_DLLINIT", "1");
        quarn::library_process_attach();
        if (!xo_init_done || xo_thread_state() == nullptr) exit(2);
        quarn::library_process_attach();  // a second attach only counts
        bool thread_ok = false;
        std::thread other([&] {
          quarn::library_thread_attach();
          const bool attached = xo_thread_state() != nullptr;
          quarn::library_thread_detach();
          thread_ok = attached && xo_thread_state() == nullptr;
        });
        other.join();
        if (!thread_ok) exit(3);
        quarn::library_thread_detach();  // the loading thread keeps its state
        if (xo_thread_state() == nullptr) exit(4);
        quarn::library_process_detach();
        if (!xo_init_done) exit(5);
        quarn::library_process_detach();
        exit(xo_init_done ? 6 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
