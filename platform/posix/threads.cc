// POSIX backend of the thread primitives: pthread keys and recursive mutexes. Events have no
// pthread counterpart that can wait for one of several, so every event of the process is a flag
// guarded by one process-wide mutex, and waiters sleep on one process-wide condition that any
// change of an event wakes. Events serve the runtime's condition variables, where waits are
// rare, so the shared wake-up costs little. A run-once guard is an atomic state word (not run,
// running, done); threads that find it running sleep on one process-wide condition until the
// runner stores the outcome, so a runner that fails lets the next caller try again.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>

#include "platform/threads.h"

namespace quarn::platform {

// Builds the runtime's locks and events inside storage the caller owns, by overlaying native
// records on the public structures' opaque bytes. A lock maps to a mutex of its own, while an
// event is just two flags, and waiters re-check those flags after each wake-up of the shared
// condition. An init or create call must therefore come before other use of the same object. These
// two checks stop the build where a pthread mutex would overrun or misalign that storage.
static_assert(sizeof(pthread_mutex_t) <= sizeof(XO_CRITICAL_SECTION));
static_assert(alignof(pthread_mutex_t) <= alignof(XO_CRITICAL_SECTION));

namespace {

pthread_mutex_t *native(XO_CRITICAL_SECTION *section) {
  return reinterpret_cast<pthread_mutex_t *>(section->opaque);
}

struct EventState {
  int32_t manual_reset;
  int32_t set;
};
static_assert(sizeof(EventState) <= sizeof(XO_EVENT));

EventState *state_of(XO_EVENT *event) { return reinterpret_cast<EventState *>(event->opaque); }

enum RunOnceState : uint32_t { kNotRun = 0, kRunning = 1, kDone = 2 };
static_assert(sizeof(uint32_t) <= sizeof(RunOnce));

std::atomic_ref<uint32_t> state_of(RunOnce *once) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(once->opaque));
}

pthread_mutex_t run_once_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t run_once_finished = PTHREAD_COND_INITIALIZER;

// Held by waiters from testing the flags until they sleep, so a set cannot slip in between and be
// lost.
pthread_mutex_t event_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t event_changed;
// The condition needs a clock attribute, which a static initialiser cannot carry, so it is built
// once at run time.
pthread_once_t event_changed_once = PTHREAD_ONCE_INIT;

void init_event_changed() {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Must match the clock of deadline_after; the default is the realtime clock, whose readings are
  // unrelated to a monotonic deadline.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&event_changed, &attributes);
  pthread_condattr_destroy(&attributes);
}

timespec deadline_after(uint32_t milliseconds) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Carries whole seconds out of the nanoseconds, since a timed wait rejects tv_nsec of 10^9 or
  // more. With tv_nsec 700000000 and 1500 ms the sum is 1200000000, so tv_sec grows by 2 and
  // tv_nsec becomes 200000000.
  int64_t nanoseconds = now.tv_nsec + static_cast<int64_t>(milliseconds % 1000) * 1000000;
  now.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
  now.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return now;
}

}  // namespace

bool tls_alloc(TlsKey *key) {
  pthread_key_t native_key;
  // With a null destructor, a thread's value is not released when the thread ends; its owner must
  // do that.
  if (pthread_key_create(&native_key, nullptr) != 0) return false;
  *key = static_cast<TlsKey>(native_key);
  return true;
}

void tls_free(TlsKey key) { pthread_key_delete(static_cast<pthread_key_t>(key)); }

void *tls_get(TlsKey key) { return pthread_getspecific(static_cast<pthread_key_t>(key)); }

bool tls_set(TlsKey key, void *value) {
  return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

void critical_section_init(XO_CRITICAL_SECTION *section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A default mutex would not let the holder enter again; each enter needs its own leave.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(native(section), &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void critical_section_delete(XO_CRITICAL_SECTION *section) {
  pthread_mutex_destroy(native(section));
}

void critical_section_enter(XO_CRITICAL_SECTION *section) { pthread_mutex_lock(native(section)); }

void critical_section_leave(XO_CRITICAL_SECTION *section) { pthread_mutex_unlock(native(section)); }

bool critical_section_try_enter(XO_CRITICAL_SECTION *section) {
  return pthread_mutex_trylock(native(section)) == 0;
}

bool event_create(XO_EVENT *event, bool manual_reset, bool initially_set) {
  pthread_once(&event_changed_once, init_event_changed);
  EventState *state = state_of(event);
  state->manual_reset = manual_reset ? 1 : 0;
  state->set = initially_set ? 1 : 0;
  return true;
}

bool event_close(XO_EVENT *event) {
  state_of(event)->set = 0;
  return true;
}

void event_set(XO_EVENT *event) {
  pthread_mutex_lock(&event_mutex);
  state_of(event)->set = 1;
  // Waiters for different events share the condition, so waking just one could pick a thread that
  // waits for something else.
  pthread_cond_broadcast(&event_changed);
  pthread_mutex_unlock(&event_mutex);
}

void event_reset(XO_EVENT *event) {
  pthread_mutex_lock(&event_mutex);
  state_of(event)->set = 0;
  pthread_mutex_unlock(&event_mutex);
}

int event_wait_any(XO_EVENT *const *events, int count, uint32_t timeout_ms) {
  pthread_once(&event_changed_once, init_event_changed);
  const timespec deadline = deadline_after(timeout_ms == kWaitForever ? 0 : timeout_ms);
  // Runs with event_mutex held. The lowest index wins: if both events are set, 0 is returned and
  // event 1 stays set for a later wait.
  auto take_set_event = [&]() {
    for (int i = 0; i < count; ++i) {
      EventState *state = state_of(events[i]);
      if (state->set) {
        if (!state->manual_reset) state->set = 0;
        return i;
      }
    }
    return -1;
  };
  pthread_mutex_lock(&event_mutex);
  // Tested before sleeping, so an event already set is taken at once, even with a time-out of 0.
  int released = take_set_event();
  while (released < 0) {
    // The deadline is absolute, so wake-ups meant for other events do not lengthen the wait.
    int rc = timeout_ms == kWaitForever
                 ? pthread_cond_wait(&event_changed, &event_mutex)
                 : pthread_cond_timedwait(&event_changed, &event_mutex, &deadline);
    released = take_set_event();  // a set that raced with the time-out still counts
    if (rc == ETIMEDOUT) break;
  }
  pthread_mutex_unlock(&event_mutex);
  return released;
}

bool run_once(RunOnce *once, bool (*function)(void *context), void *context) {
  std::atomic_ref<uint32_t> state = state_of(once);
  for (;;) {
    uint32_t seen = kNotRun;
    if (state.compare_exchange_strong(seen, kRunning, std::memory_order_acquire)) {
      const bool succeeded = function(context);
      pthread_mutex_lock(&run_once_mutex);
      state.store(succeeded ? kDone : kNotRun, std::memory_order_release);
      pthread_cond_broadcast(&run_once_finished);
      pthread_mutex_unlock(&run_once_mutex);
      return succeeded;
    }
    if (seen == kDone) return true;  // the failed exchange read it with acquire order
    pthread_mutex_lock(&run_once_mutex);
    while (state.load(std::memory_order_acquire) == kRunning) {
      pthread_cond_wait(&run_once_finished, &run_once_mutex);
    }
    pthread_mutex_unlock(&run_once_mutex);
    // Done, or the runner failed and this caller tries in its turn.
  }
}

void run_once_reset(RunOnce *once) { state_of(once).store(kNotRun, std::memory_order_release); }

uint64_t current_thread_id() { return static_cast<uint64_t>(pthread_self()); }

void sleep_ms(uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000};
  // On a signal, nanosleep stores the time left in wait, so the loop sleeps just the remainder.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace quarn::platform
