// Condition variables and run-once guards across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "quarn.h"
#include "runtime/runtime.h"

namespace {

namespace qp = quarn::platform;

// Gives each test a fresh condition together with the mutex that guards whatever the waiters are
// waiting for. Threads that use the pair must be joined before the test body ends, since TearDown
// destroys both.
class Condition : public ::testing::Test {
 protected:
  void SetUp() override {
    qp::critical_section_init(&mutex_);
    ASSERT_EQ(xo_cond_init(&cond_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(xo_cond_destroy(&cond_), 0);
    qp::critical_section_delete(&mutex_);
  }
  // Waits until `count` threads are inside the wait.
  void wait_for_waiters(int count) {
    for (;;) {
      // Waiting threads change the count under this lock, so it is read under it too. The lock is
      // released before sleeping, or no thread could get in to be counted.
      qp::critical_section_enter(&cond_.waiting_lock);
      const int waiting = cond_.waiting;
      qp::critical_section_leave(&cond_.waiting_lock);
      if (waiting >= count) return;
      qp::sleep_ms(1);
    }
  }
  XO_CRITICAL_SECTION mutex_;
  XO_COND cond_;
};

TEST_F(Condition, DeadlineInThePastTimesOutAtOnce) {
  qp::critical_section_enter(&mutex_);
  // 10,000,000 units of 100 ns put the deadline one second into the past.
  XO_TIMESPEC past{quarn::time_100ns() - 10000000, 1000};
  EXPECT_EQ(xo_cond_timedwait(&cond_, &mutex_, &past), XO_COND_TIMED_OUT);
  XO_TIMESPEC short_wait = quarn::deadline_after_ms(1);
  EXPECT_EQ(xo_cond_timedwait(&cond_, &mutex_, &short_wait), XO_COND_TIMED_OUT);
  // The mutex is held again on return: a recursive enter and two leaves balance.
  EXPECT_TRUE(qp::critical_section_try_enter(&mutex_));
  qp::critical_section_leave(&mutex_);
  qp::critical_section_leave(&mutex_);
  // A waiter that times out must take itself off the count.
  EXPECT_EQ(cond_.waiting, 0);
}

TEST_F(Condition, SignalWithoutWaitersIsNotRemembered) {
  EXPECT_EQ(xo_cond_signal(&cond_), 0);
  EXPECT_EQ(xo_cond_broadcast(&cond_), 0);
  qp::critical_section_enter(&mutex_);
  // With a deadline long gone the call cannot block, and a remembered signal would show as a
  // result other than the timeout.
  XO_TIMESPEC past{0, 0};
  EXPECT_EQ(xo_cond_timedwait(&cond_, &mutex_, &past), XO_COND_TIMED_OUT);
  qp::critical_section_leave(&mutex_);
}

TEST_F(Condition, SignalWakesAWaiterThatSeesTheChange) {
  bool ready = false;
  std::thread waiter([&] {
    qp::critical_section_enter(&mutex_);
    while (!ready) EXPECT_EQ(xo_cond_wait(&cond_, &mutex_), 0);
    qp::critical_section_leave(&mutex_);
  });
  // A signal sent before the thread is waiting would be lost, and the wake-up itself would go
  // untested.
  wait_for_waiters(1);
  // The waiter checks ready under the same mutex, so the change cannot slip in between its check
  // and its wait.
  qp::critical_section_enter(&mutex_);
  ready = true;
  xo_cond_signal(&cond_);
  qp::critical_section_leave(&mutex_);
  waiter.join();
  EXPECT_EQ(cond_.waiting, 0);
}

TEST_F(Condition, BroadcastWakesEveryWaiter) {
  constexpr int kWaiters = 4;
  // A plain int is enough because it is read and written only with mutex_ held.
  int generation = 0;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      qp::critical_section_enter(&mutex_);
      while (generation == 0) xo_cond_wait(&cond_, &mutex_);
      ++woken;
      qp::critical_section_leave(&mutex_);
    });
  }
  // All four must be inside the wait before the broadcast, or a late one would see generation 1
  // and never wait.
  wait_for_waiters(kWaiters);
  qp::critical_section_enter(&mutex_);
  generation = 1;
  xo_cond_broadcast(&cond_);
  qp::critical_section_leave(&mutex_);
  for (std::thread &t : waiters) t.join();
  EXPECT_EQ(woken, kWaiters);
  // The last waiter to leave re-armed the condition for new waiters.
  qp::critical_section_enter(&mutex_);
  XO_TIMESPEC past{0, 0};
  EXPECT_EQ(xo_cond_timedwait(&cond_, &mutex_, &past), XO_COND_TIMED_OUT);
  qp::critical_section_leave(&mutex_);
}

// These are globals because xo_once is given a plain function, which cannot capture variables of
// the test.
std::atomic<int> once_calls{0};
std::atomic<bool> once_finished{false};

void slow_once_function() {
  ++once_calls;
  qp::sleep_ms(50);  // gives the other threads time to find the guard running
  once_finished = true;
}

TEST(RunOnce, RunsOnceAndEveryCallerReturnsAfterIt) {
  XO_ONCE guard = XO_ONCE_INIT;
  constexpr int kThreads = 6;
  std::atomic<int> finished_on_return{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      EXPECT_EQ(xo_once(&guard, slow_once_function), 0);
      // The flag is set at the very end of the function, so a caller that returned while it was
      // still running would find it false and the total would stay below 6.
      if (once_finished) ++finished_on_return;
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(once_calls, 1);
  EXPECT_EQ(finished_on_return, kThreads);
  EXPECT_EQ(guard, XO_ONCE_DONE);
  // On a finished guard the call still returns 0, but the function does not run again.
  EXPECT_EQ(xo_once(&guard, slow_once_function), 0);
  EXPECT_EQ(once_calls, 1);
}

}  // namespace
