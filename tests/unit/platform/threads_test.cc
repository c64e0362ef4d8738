// The platform's thread primitives: thread-local slots, critical sections, events and run-once
// guards.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

namespace qp = quarn::platform;

// Checks the thread primitives by making real threads compete for them and counting what they
// observed. Each test joins its threads before it reads the final counts or releases the primitive
// they used. Where a result depends on overlap, short sleeps or a spin gate make the threads meet.
// The last test holds the clocks against the calendar and against a sleep of known length.
TEST(ThreadLocalSlots, EachThreadSeesItsOwnValue) {
  qp::TlsKey key;
  ASSERT_TRUE(qp::tls_alloc(&key));
  int mine = 1;
  EXPECT_EQ(qp::tls_get(key), nullptr);
  ASSERT_TRUE(qp::tls_set(key, &mine));
  std::thread other([&] {
    // The main thread has already stored its pointer, so null here proves that the slot is
    // separate for each thread.
    EXPECT_EQ(qp::tls_get(key), nullptr);
    int theirs = 2;
    EXPECT_TRUE(qp::tls_set(key, &theirs));
    EXPECT_EQ(qp::tls_get(key), &theirs);
    // Clears the slot before the local it points to goes out of scope.
    qp::tls_set(key, nullptr);
  });
  other.join();
  EXPECT_EQ(qp::tls_get(key), &mine);
  qp::tls_set(key, nullptr);
  qp::tls_free(key);
}

// Callers arriving together: the function runs once, everyone returns after it; a function
// that fails leaves the guard for the next caller; a reset guard runs again.
TEST(RunOnce, RunsOnceForConcurrentCallersAndAgainAfterAFailureOrReset) {
  // The same guard serves both rounds of the loop, which is why each round ends with a reset.
  static qp::RunOnce guard;  // zero-initialised, as the library's guards are
  struct Count {
    std::atomic<int> calls{0};
    std::atomic<int> finished{0};
    bool fail_first = false;
  };
  auto function = [](void *context) {
    Count *count = static_cast<Count *>(context);
    const int call = ++count->calls;
    qp::sleep_ms(20);  // long enough for the others to arrive and wait
    ++count->finished;
    // Reports failure only for call 1 of a round that asks for it, so the retry, call 2, succeeds.
    return !(count->fail_first && call == 1);
  };
  for (bool fail_first : {false, true}) {
    Count count;
    count.fail_first = fail_first;
    constexpr int kThreads = 8;
    // A start gate: each thread counts itself in and spins until all eight have arrived, so that
    // they reach the guard together.
    std::atomic<int> waiting{kThreads};
    std::atomic<int> succeeded{0};
    std::atomic<int> returned_early{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        --waiting;
        while (waiting.load() > 0) {
        }
        const bool ok = qp::run_once(&guard, function, &count);
        if (ok) ++succeeded;
        // A caller told that the function succeeded must not be back before any call of it has
        // finished.
        if (ok && count.finished.load() == 0) ++returned_early;
      });
    }
    for (std::thread &t : threads) t.join();
    // When the first call fails, its caller gets false and one of the others runs the function
    // again: 2 calls and 7 successes out of 8. Without a failure it is 1 call and 8 successes.
    EXPECT_EQ(count.calls.load(), fail_first ? 2 : 1);
    EXPECT_EQ(succeeded.load(), fail_first ? kThreads - 1 : kThreads);
    EXPECT_EQ(returned_early.load(), 0);
    EXPECT_TRUE(qp::run_once(&guard, function, &count));  // done: not called again
    EXPECT_EQ(count.calls.load(), fail_first ? 2 : 1);
    qp::run_once_reset(&guard);
  }
}

TEST(CriticalSections, ExcludeOtherThreadsAndAreRecursive) {
  XO_CRITICAL_SECTION section;
  qp::critical_section_init(&section);
  qp::critical_section_enter(&section);
  EXPECT_TRUE(qp::critical_section_try_enter(&section));  // the owner may enter again
  // Starts at -1 so that a thread that never stored a result is not mistaken for one that was
  // refused.
  std::atomic<int> other_got_it{-1};
  // The attempt has to come from another thread, since the owner would be let in again.
  std::thread other([&] { other_got_it = qp::critical_section_try_enter(&section) ? 1 : 0; });
  other.join();
  EXPECT_EQ(other_got_it, 0);
  // Two leaves balance the enter and the try-enter above; with only one the section would stay
  // owned and the threads below would block for good.
  qp::critical_section_leave(&section);
  qp::critical_section_leave(&section);

  // Deliberately not atomic: only the section keeps the 4 * 10000 increments from losing updates.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        qp::critical_section_enter(&section);
        ++counter;
        qp::critical_section_leave(&section);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  qp::critical_section_delete(&section);
}

TEST(Events, AutoResetReleasesOnceManualResetStaysSet) {
  XO_EVENT automatic;
  XO_EVENT manual;
  // The automatic event starts clear and the manual one starts set, as the first two waits
  // confirm.
  ASSERT_TRUE(qp::event_create(&automatic, false, false));
  ASSERT_TRUE(qp::event_create(&manual, true, true));
  XO_EVENT *both[] = {&automatic, &manual};
  XO_EVENT *only_auto[] = {&automatic};
  XO_EVENT *only_manual[] = {&manual};

  // A wait returns the index of the event that released it, or -1 when the time runs out; a limit
  // of 0 only polls.
  EXPECT_EQ(qp::event_wait_any(only_auto, 1, 0), -1);
  EXPECT_EQ(qp::event_wait_any(only_manual, 1, 0), 0);
  EXPECT_EQ(qp::event_wait_any(only_manual, 1, 0), 0);  // still set
  qp::event_reset(&manual);
  EXPECT_EQ(qp::event_wait_any(both, 2, 0), -1);
  // A limit of 5 ms makes the call really wait before it gives up, where the line above only
  // polls.
  EXPECT_EQ(qp::event_wait_any(both, 2, 5), -1);

  qp::event_set(&automatic);
  EXPECT_EQ(qp::event_wait_any(both, 2, 0), 0);
  EXPECT_EQ(qp::event_wait_any(both, 2, 0), -1);  // cleared by the wait

  qp::event_set(&manual);
  // The event is set beforehand, so even a wait without a limit returns at once; 1 is its position
  // in the array.
  EXPECT_EQ(qp::event_wait_any(both, 2, qp::kWaitForever), 1);

  // A set from another thread releases a waiter without a limit.
  qp::event_reset(&manual);
  std::thread setter([&] {
    qp::sleep_ms(20);
    qp::event_set(&automatic);
  });
  EXPECT_EQ(qp::event_wait_any(both, 2, qp::kWaitForever), 0);
  // The setter uses the event, so it must be finished before the event is closed.
  setter.join();
  EXPECT_TRUE(qp::event_close(&automatic));
  EXPECT_TRUE(qp::event_close(&manual));
}

TEST(Clocks, AdvanceAndAgreeWithTheCalendar) {
  const uint64_t first = qp::system_time_100ns();
  // The clock counts 100 ns units from 1970: this bound is 1.6e9 seconds, in September 2020, and
  // the next is 4.1e9, late in 2099.
  EXPECT_GT(first, 16000000000000000ull);  // after 2020
  EXPECT_LT(first, 41000000000000000ull);  // before 2100
  const uint64_t counter = qp::performance_counter();
  qp::sleep_ms(20);
  EXPECT_GT(qp::system_time_100ns(), first);
  EXPECT_GT(qp::performance_frequency(), 0u);
  const uint64_t elapsed = qp::performance_counter() - counter;
  // Ticks * 1000 / frequency gives milliseconds. Asking for 10 after a sleep of 20 leaves room for
  // coarse timers.
  EXPECT_GE(elapsed * 1000 / qp::performance_frequency(), 10u);
  EXPECT_NE(qp::current_thread_id(), 0u);
}

}  // namespace
